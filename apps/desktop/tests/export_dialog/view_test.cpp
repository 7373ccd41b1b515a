// The export dialog's widget offscreen: what each format shows, Copy and
// Enter, remembered options, and Reveal after a save.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <fstream>
#include <sstream>

#include "app/desktop.hpp"
#include "export_dialog/export_dialog.hpp"
#include "fixtures.hpp"
#include "keys/dispatch.hpp"
#include "test_support.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/save_file.hpp"
#include "widgets/ticks.hpp"
#include "widgets/toast.hpp"
#include "widgets/widgets.hpp"

namespace tavix::grid::export_dialog {
namespace {

using namespace export_fixtures;

// Opens the real dialog widget and drives it through object names such as "fmt-2" or "ex-copy",
// then checks labels, model and files. A close shows up as a MenuCancel action, which closed_
// counts. Each test has its own temporary home, so preferences written by one do not reach the
// next.
class ExportView : public testing::Test {
 protected:
  void SetUp() override {
    keys::dispatcher().on_app_action(keys::Action::MenuCancel, [this] { ++closed_; });
  }
  // The handler set in SetUp captures this fixture, so it must be gone before the fixture is
  // destroyed.
  void TearDown() override { keys::dispatcher().clear(); }

  std::unique_ptr<ExportDialogView> open(ExportRequest r) {
    std::unique_ptr<ExportDialogView> v(make_export_dialog(std::move(r)));
    v->show();
    return v;
  }
  // Gives null when no child has both that name and that type. The tests rely on this to show that
  // a control is absent.
  template <class T = QWidget>
  static T* find(QWidget* v, const char* id) {
    return v->findChild<T*>(id);
  }
  static void click(QWidget* v, const char* id) {
    auto* w = find(v, id);
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_TRUE(w) << id;
    // Buttons go through click(), which needs no position and ignores a disabled button. Other
    // widgets get a mouse click at their centre.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->click();
    else
      QTest::mouseClick(w, Qt::LeftButton);
  }
  // Without a toast the result is an empty string, so a comparison fails with a readable message
  // instead of reading through null.
  static std::string toast_text(QWidget* v) {
    auto* t = widgets::current_toast(v->window());
    return t ? t->text().toStdString() : std::string();
  }

  tavix_test::TempHome home_;
  int closed_ = 0;
};

TEST_F(ExportView, ExcelHasNoCopyButtonAndEnterRefuses) {
  auto v = open(request(people(3)));
  click(v.get(), "fmt-2");
  EXPECT_TRUE(find(v.get(), "ex-copy")->isHidden());
  // The action is dispatched directly with the preview as its widget, so the outcome does not
  // depend on key bindings or window focus.
  keys::dispatcher().dispatch(keys::Action::ExportConfirm, find(v.get(), "ex-preview"));
  EXPECT_EQ(toast_text(v.get()), "Excel can't go on the clipboard — use Save…");
  EXPECT_EQ(closed_, 0) << "the dialog stays open";
}

TEST_F(ExportView, CopyAsSqlOffersSixStatementsAndNoColumns) {
  auto r = request(people(3));
  // Has to be set before open(), which moves the request into the view.
  r.sql_only = true;
  auto v = open(std::move(r));
  EXPECT_EQ(find<QLabel>(v.get(), "ex-title")->text(), "Copy as SQL");
  EXPECT_EQ(v->modal_width(), 860);
  EXPECT_EQ(v->height(), 520);
  // The names run from st-0 to st-5. The temporary std::string lives until the end of the full
  // expression, so the c_str() pointer is still valid inside find().
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(find(v.get(), widgets::element_id("st", i).toStdString().c_str())) << i;
  EXPECT_FALSE(find(v.get(), "st-6"));
  EXPECT_FALSE(find(v.get(), "fmt-0"));
  EXPECT_FALSE(find(v.get(), "cols"));
  EXPECT_FALSE(find(v.get(), "im-0")) << "the statement row already offers the insert modes";
  // One statement chip sets two preferences together, the format and the insert mode.
  click(v.get(), "st-1");
  EXPECT_EQ(v->model().prefs.format, Format::Insert);
  EXPECT_EQ(v->model().prefs.sql.mode, InsertMode::InsertIgnore);
  EXPECT_NE(find<widgets::CodeEditor>(v.get(), "ex-preview")->text().indexOf("INSERT IGNORE"), -1);
}

TEST_F(ExportView, FormatClicksSwitchHighlightingAndAreRemembered) {
  auto v = open(request(people(3)));
  auto* preview = find<widgets::CodeEditor>(v.get(), "ex-preview");
  EXPECT_EQ(preview->language(), "");
  click(v.get(), "fmt-3");  // JSON
  EXPECT_EQ(find<widgets::CodeEditor>(v.get(), "ex-preview"), preview) << "one editor, its language switched";
  EXPECT_EQ(preview->language(), "json");
  EXPECT_EQ(preview->text().left(1), "[");
  click(v.get(), "fmt-7");  // SQL INSERT
  EXPECT_EQ(preview->language(), "sql");
  // load() is called right after the click with no event processing between, so the click must
  // have saved before it returned.
  EXPECT_EQ(ExportPrefs::load().format, Format::Insert) << "export.json rewritten";
  click(v.get(), "fmt-5");  // Markdown
  EXPECT_EQ(preview->language(), "");
  EXPECT_EQ(ExportPrefs::load().format, Format::Markdown);
  EXPECT_EQ(find<QLabel>(v.get(), "ex-hint")->text(), "Markdown · options are remembered");
}

TEST_F(ExportView, CopyFillsTheClipboardToastsAndCloses) {
  auto v = open(request(people(2)));
  click(v.get(), "ex-copy");
  // A header line, then rows 0 and 1, with a line feed after the last row too.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "id,name\n0,p0\n1,p1\n");
  // rfind with position 0 is a prefix test; what follows the row count is left open.
  EXPECT_EQ(toast_text(v.get()).rfind("Copied CSV · 2 rows · ", 0), 0u) << toast_text(v.get());
  EXPECT_EQ(closed_, 1);
}

TEST_F(ExportView, SaveThenRevealReachesTheDesktopWithThePath) {
  widgets::ScriptedSavePrompt prompt;
  widgets::set_save_prompt(&prompt);
  const auto path = home_.path() / "out.csv";
  // The scripted answer is queued before the click, so the save has a path as soon as it asks for
  // one.
  prompt.answers.push_back({path, {}});
  auto v = open(request(people(4)));
  click(v.get(), "ex-save");
  // The job part is needed: before the save has started there is no job and saving() could not
  // tell that from a finished one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->model().job && !v->model().saving(); }, 10000));
  // The prompt is a local registered by pointer, so it is taken out again once the save is over.
  widgets::set_save_prompt(nullptr);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].name, "people.csv");
  EXPECT_EQ(prompt.asked[0].folder, home_.path());
  auto* text = find<QLabel>(v.get(), "job-text");
  // "Saved 4 rows " is exactly 13 characters, trailing space included.
  EXPECT_EQ(text->text().left(13), "Saved 4 rows ");
  EXPECT_TRUE(find(v.get(), "job-stop")->isHidden());

  app::RecordingDesktop desktop;
  // The recorder stands in just for this click, so the path is captured and no file manager opens.
  app::set_desktop(&desktop);
  click(v.get(), "job-reveal");
  app::set_desktop(nullptr);
  EXPECT_EQ(desktop.revealed, std::vector<std::filesystem::path>{path});
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "id,name\n0,p0\n1,p1\n2,p2\n3,p3\n");
}

TEST_F(ExportView, TypingTheRowLimitRefreshesThePreview) {
  auto v = open(request(people(5)));
  auto* limit = find(v.get(), "ex-limit");
  limit->setFocus();
  QTest::keyClicks(limit, "2");
  EXPECT_TRUE(find<QLabel>(v.get(), "ex-status")->text().startsWith("2 rows · 2 columns · "));
  EXPECT_EQ(find<widgets::CodeEditor>(v.get(), "ex-preview")->text(), "id,name\n0,p0\n1,p1\n");
  // The digit is appended to the 2 already typed, giving 20. That is above the five rows there
  // are, so the status goes back to 5 rows.
  QTest::keyClicks(limit, "0");
  EXPECT_TRUE(limit->isVisible()) << "the input stays in its row while typed in";
  EXPECT_EQ(v->model().limit, 20u);
  EXPECT_TRUE(find<QLabel>(v.get(), "ex-status")->text().startsWith("5 rows · "));
  QTest::keyClicks(find(v.get(), "ex-null"), "-");
  EXPECT_EQ(v->model().prefs.csv.null_text, "-");
}

TEST_F(ExportView, SaveWhileAJobRunsDoesNothing) {
  widgets::ScriptedSavePrompt prompt;
  widgets::set_save_prompt(&prompt);
  auto v = open(request(people(2)));
  // An empty job is put straight into the model, so the dialog counts as saving without any write
  // going on. sync() then brings the widgets in line with the model.
  v->model().job.emplace();
  v->sync();
  EXPECT_NE(find(v.get(), "ex-save")->graphicsEffect(), nullptr) << "dimmed while writing";
  EXPECT_FALSE(find(v.get(), "job-stop")->isHidden());
  click(v.get(), "ex-save");
  // Gives a prompt opened through the event loop time to appear before the list is checked for
  // being empty.
  QTest::qWait(20);
  EXPECT_TRUE(prompt.asked.empty());
  // Ends the job with a count of 2 rows. No sync() follows, so the next click has to go by the
  // job's state in the model.
  v->model().job->finish(std::uint64_t{2}, Clock::now());
  click(v.get(), "ex-save");
  QTest::qWait(20);
  EXPECT_EQ(prompt.asked.size(), 1u) << "after the job ended a new save is accepted";
  widgets::set_save_prompt(nullptr);
}

TEST_F(ExportView, SelectedChipWithNothingSelectedWritesNothing) {
  auto v = open(request(people(2)));
  const auto prefs = home_.path();
  // With no selected rows the chip has nothing to switch to, and the scope stays at Loaded.
  click(v.get(), "sc-sel");
  EXPECT_EQ(v->model().scope, ExportScope::Loaded);
  EXPECT_FALSE(find(v.get(), "sc-whole")) << "no session: no All rows";
  // The first column cannot go further up nor the last one further down, so the order stays 0, 1.
  click(v.get(), "col-up-0");
  click(v.get(), "col-dn-1");
  EXPECT_EQ(v->model().cols(), (std::vector<std::size_t>{0, 1}));
  bool written = false;
  // Walks the whole temporary home, so the check does not depend on which folder the file would be
  // in.
  for (auto& e : std::filesystem::recursive_directory_iterator(prefs))
    written = written || e.path().filename() == "export.json";
  EXPECT_FALSE(written) << "clicks that change nothing write no preferences";
  // This click does change the columns, so it has to come after the check that no file was
  // written.
  click(v.get(), "col-on-0");
  EXPECT_EQ(find<QLabel>(v.get(), "cols-count")->text(), "Columns · 1 of 2");
}

}  // namespace
}  // namespace tavix::grid::export_dialog
