// The saved-query glue's handle of the application's query tab.

#include "query/query_tab_view.hpp"
#include "saved/tab_ref.hpp"
#include "tavix/session/session.hpp"
#include "widgets/toast.hpp"

namespace tavix::saved {

namespace {

// Reaches the tab through a QPointer, which Qt clears when the widget is destroyed. Calls that
// need the widget test it first: afterwards getters return an empty value, 0 or null, and setters
// do nothing. Timers and callbacks can therefore keep a reference to a tab that may close. A new
// method needs the same test.
class QueryTabRef final : public TabRef {
 public:
  // The id is copied now so that it can still be read once the tab is gone; a null tab gets 0.
  explicit QueryTabRef(query::QueryTabView* tab) : tab_(tab), id_(tab ? tab->entity_id() : 0) {}

  bool alive() const override { return !tab_.isNull(); }
  std::uint64_t id() const override { return id_; }
  std::string title() const override { return tab_ ? tab_->title() : std::string(); }
  void set_title(std::string title) override {
    if (tab_) tab_->set_title(std::move(title));
  }
  void set_modified(bool modified) override {
    if (tab_) tab_->set_modified(modified);
  }
  std::string text() const override { return tab_ ? tab_->editor()->text_utf8() : std::string(); }
  void set_text(std::string text) override {
    if (tab_) tab_->editor()->set_text_utf8(text);
  }
  std::uint64_t edits() const override { return tab_ ? tab_->edits() : 0; }
  std::size_t cursor() const override {
    if (!tab_) return 0;
    // The caret end of the first selection, as a byte offset into the document. The typed zeros
    // select the SendScintilla overload.
    const long caret = tab_->editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNCARET, 0UL, 0L);
    // A negative answer would turn into a huge offset in the cast.
    return caret < 0 ? 0 : static_cast<std::size_t>(caret);
  }
  // Takes a byte offset and drops any selection; Scintilla doesn't scroll the caret into view for
  // this message.
  void set_cursor(std::size_t offset) override {
    if (tab_)
      tab_->editor()->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(offset));
  }
  // The text goes over as a C string, so it ends at the first NUL byte. The caret isn't placed
  // behind the inserted text; a caller that wants it there calls set_cursor.
  void insert_at(std::size_t offset, const std::string& text) override {
    if (tab_)
      tab_->editor()->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(offset),
                                    text.c_str());
  }
  void focus_editor() override {
    if (tab_) tab_->editor()->setFocus();
  }
  std::string database() const override { return tab_ ? tab_->database() : std::string(); }
  void use_database(std::string name) override {
    if (tab_) tab_->use_database(std::move(name));
  }
  void run_all() override {
    if (tab_) tab_->run_all();
  }
  void run_statements(std::vector<std::string> statements) override {
    if (tab_) tab_->run(std::move(statements));
  }
  void redraw() override {
    // Returns early because both steps below need the tab: one repaints the widget, the other
    // tells the listeners of tab_event that it changed.
    if (!tab_) return;
    tab_->update();
    Q_EMIT tab_->tab_event(app::tab_event::Changed{});
  }
  std::string connection_id() const override {
    // A tab can be without a session, which reads as an empty id.
    return tab_ && tab_->session() ? tab_->session()->config().id : std::string();
  }
  std::string connection_name() const override {
    return tab_ && tab_->session() ? tab_->session()->config().name : std::string();
  }
  void toast(std::string text) override {
    if (tab_) widgets::toast(tab_->window(), QString::fromStdString(text));
  }
  QWidget* window() const override { return tab_ ? tab_->window() : nullptr; }

 private:
  QPointer<query::QueryTabView> tab_;
  std::uint64_t id_;
};

}  // namespace

// Never returns a null pointer: a null tab gives a reference whose alive() is false.
std::shared_ptr<TabRef> ref_of(query::QueryTabView* tab) { return std::make_shared<QueryTabRef>(tab); }

}  // namespace tavix::saved
