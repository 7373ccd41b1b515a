/*
 * A widget with an SQL editor above a search field that reports to its owner through the tab_event
 * signal. It opens a console on its session in the background, then takes over the console's
 * database name, or shows a dialog when opening fails.
 */
#include "query/query_tab.hpp"

#include <QVBoxLayout>

#include "app/env.hpp"
#include "app/spawn.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/session.hpp"

namespace tavix::query {

QueryTab::QueryTab(QueryTabInit init, QWidget* parent)
    : QWidget(parent),
      title_(std::move(init.title)),
      session_(std::move(init.session)),
      database_(std::move(init.database)),
      databases_(std::move(init.databases)),
      mode_(init.mode),
      editor_(new widgets::CodeEditor("sql", this)),
      search_(new QLineEdit(this)) {
  setObjectName("query-tab");
  editor_->setObjectName("query-editor");
  editor_->set_placeholder(QString::fromUtf8("SELECT …   (⌘↩ runs the statement at the cursor)"));
  editor_->set_text_utf8(init.sql);
  search_->setObjectName("query-search");
  search_->setPlaceholderText("Find in results");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(editor_, 1);
  layout->addWidget(search_);
  // Connected after the initial text is set, so filling the editor does not report a change.
  connect(editor_, &QsciScintilla::textChanged, this, [this] { Q_EMIT tab_event(app::tab_event::Changed{}); });
}

void QueryTab::set_title(std::string title) { title_ = std::move(title); }

void QueryTab::open_console() {
  if (!session_) return;
  std::optional<std::string> db;
  // An empty name is passed on as no database at all, not as a database with an empty name.
  if (!database_.empty()) db = database_;
  ui::spawn<tavix_core::Result<std::shared_ptr<tavix_core::Console>>>(
      this, session_->console(std::move(db)), [this](auto result) {
        // Two results are nested: the outer one tells whether the task ran, the inner one whether
        // the console opened. The inner one may be read only when the outer one is ok.
        if (result.ok() && result->ok()) {
          console_ = std::move(*result).value();
          // The console's own name replaces the requested one, which matters most when none was
          // requested.
          database_ = console_->database();
          Q_EMIT tab_event(app::tab_event::Changed{});
          return;
        }
        std::string text = result.ok() ? result->error().text() : result.error().text();
        app::Modal modal;
        modal.title = "Couldn't open a console";
        modal.text = std::move(text);
        Q_EMIT tab_event(app::tab_event::ShowModal{std::move(modal)});
      });
}

void QueryTab::use_database(std::string name) {
  database_ = std::move(name);
  Q_EMIT tab_event(app::tab_event::Changed{});
}

void QueryTab::run_all() { last_run_ = {editor_->text_utf8()}; }

void QueryTab::run(std::vector<std::string> statements) { last_run_ = std::move(statements); }

void QueryTab::refresh() {}

void QueryTab::cancel() {
  // There is no console until open_console has succeeded, and cancelling before that does nothing.
  if (console_) console_->cancel();
}

ResultMode result_mode_from_env() {
  // Only the exact value "text" selects the text table; any other value gives the grid.
  return app::env_text("TAVIX_DEV_RESULT_MODE") == "text" ? ResultMode::Text : ResultMode::Grid;
}

}  // namespace tavix::query
