// Dialogs: their plain rules, showing one at a time, OK, Cancel, the
// backdrop, and a closed tab's dialog.

#include <gtest/gtest.h>

#include <QLabel>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "app_keys.hpp"
#include "dump_dialog/dump_dialog.hpp"
#include "export_dialog/export_dialog.hpp"
#include "keys/dispatch.hpp"
#include "query/query_tab_view.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/conn.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/session.hpp"
#include "widgets/code_editor.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace/modal_rules.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using Kind = Modal::Kind;
using workspace_test::offline_conn;
using workspace_test::settle;

// Checks the dialogs on three levels: plain functions without a window, a workspace driven through
// show_modal, confirm_modal and clicks, and Save As prompts above a hosted dialog. The shared
// state is ws.modal, which holds the open dialog and is empty once it has closed. The tests follow
// it together with counters in the OK callbacks, which tell a dialog that was confirmed from one
// that was merely closed. Events are settled before geometry, focus or visibility is read.
TEST(ModalRules, BodyLinesSplitAtLineFeeds) {
  struct Case {
    const char* body;
    std::vector<std::string> lines;
  };
  // A line feed ends a line rather than starting another, so "one\n" is one line, "\n" is one
  // empty line and an empty body has none. A carriage return is dropped only in front of a line
  // feed; alone it stays in the text.
  const Case kCases[] = {
      {"DELETE FROM t\n\nWHERE id = 1", {"DELETE FROM t", "", "WHERE id = 1"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"one\n", {"one"}},
      {"\n", {""}},
      {"", {}},
      {"x\ry", {"x\ry"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(body_lines(c.body), c.lines) << c.body;
}

TEST(ModalRules, BenchRowsFallBackToOneMillion) {
  struct Case {
    const char* text;
    std::uint64_t rows;
  };
  // Commas and underscores are skipped wherever they stand, so "2,5_0" is 250, and a leading plus
  // is accepted. A sign without digits, a minus, a letter or a space gives the fallback.
  // 18446744073709551615 is the largest 64-bit value and is kept, while one more overflows and
  // falls back. Zero is a valid count, not a missing one.
  const Case kCases[] = {
      {"1,000,000", 1000000},
      {"1_000_000", 1000000},
      {"2,5_0", 250},
      {"+500", 500},
      {"-1", 1000000},
      {"12a", 1000000},
      {"", 1000000},
      {"+", 1000000},
      {"-", 1000000},
      {"18446744073709551616", 1000000},
      {"18446744073709551615", 18446744073709551615ull},
      {" 5", 1000000},
      {"0", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(bench_rows(c.text), c.rows) << c.text;
}

TEST(ModalRules, BenchDefaultTableIsTheLargestBaseTableLaterWinningTies) {
  auto table = [](std::string name, std::uint64_t rows, bool view = false) {
    tavix_core::TableInfo t;
    t.name = std::move(name);
    t.rows = rows;
    t.is_view = view;
    return t;
  };
  tavix_core::SchemaObjects objects;
  objects.database = "shop";
  // The view has the most rows but does not count. "big" and "tie" both have 2^40 rows, so the
  // later one is chosen, and the answer carries the database name in front.
  objects.tables = {table("a", 10), table("big", 1ull << 40), table("v", 1ull << 50, true), table("tie", 1ull << 40)};
  EXPECT_EQ(bench_default_table(objects), "shop.tie");
  // With views alone there is no candidate, and the answer is the same empty string as for no
  // tables or no objects at all.
  objects.tables = {table("v1", 5, true), table("v2", 9, true)};
  EXPECT_EQ(bench_default_table(objects), "");
  objects.tables.clear();
  EXPECT_EQ(bench_default_table(objects), "");
  EXPECT_EQ(bench_default_table(std::nullopt), "");
}

TEST(ModalRules, RenameTrimsAndRefusesBlank) {
  EXPECT_EQ(rename_text("  Orders  "), "Orders");
  EXPECT_EQ(rename_text("\tA b\n"), "A b");
  // A blank name gives nullopt rather than an empty string, so the caller can tell "keep the old
  // title" from a new one.
  EXPECT_EQ(rename_text("   "), std::nullopt);
  EXPECT_EQ(rename_text(""), std::nullopt);
}

class Modals : public testing::Test {
 protected:
  Modals() : ws(nullptr, workspace_test::options(home)) {
    ws.resize(1200, 800);
    ws.show();
    // Keyboard focus belongs to the active window, and some tests compare
    // QApplication::focusWidget.
    ws.activateWindow();
    settle();
  }
  QWidget* find(const char* id) { return ws.findChild<QWidget*>(id); }
  void click(const char* id) {
    QWidget* w = find(id);
    // A failed ASSERT leaves only this helper, not the test that called it; it does keep the click
    // from getting a null widget.
    ASSERT_TRUE(w) << id;
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
  }
  // Declared before the workspace, whose options are made from it.
  tavix_test::TempHome home;
  Workspace ws;
};

TEST_F(Modals, ParamsEnterInTheSecondInputRunsWithAllValuesAndToggledRaw) {
  std::vector<Param> got;
  int runs = 0;
  ws.show_modal(
      Modal::ask_params({{"id", "1", false}, {"name", "x", true}, {"at", "", false}}, [&](std::vector<Param> p) {
        got = std::move(p);
        ++runs;
      }));
  settle();
  ASSERT_TRUE(ws.modal);
  ASSERT_EQ(ws.modal->inputs.size(), 3u);
  EXPECT_EQ(QApplication::focusWidget(), ws.modal->inputs[0].data());
  // Flips the flag of the first row, "id", from false to true.
  ws.toggle_raw(0);
  ws.toggle_raw(7);  // no such row: nothing changes
  ws.modal->inputs[1]->setText(" bob ");
  ws.modal->inputs[2]->setText("now()");
  ws.modal->inputs[1]->setFocus();
  // Enter reaches the dialog as the Overlay's confirm.
  ws.confirm_modal();
  settle();
  EXPECT_EQ(runs, 1);
  // The values arrive as typed, spaces around "bob" included, and all three rows are passed on,
  // not just the one with the focus.
  std::vector<Param> want = {{"id", "1", true}, {"name", " bob ", true}, {"at", "now()", false}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(ws.modal);
}

TEST_F(Modals, TextModalShowsJsonReindentedAndOtherTextAsIs) {
  ws.show_modal(Modal::text_view("Value", R"({"b":1.0,"a":[1e2]})", true));
  settle();
  // The layout changes but the tokens do not: 1.0 and 1e2 keep their spelling and "b" stays ahead
  // of "a". Parsing into numbers and printing them again could lose that.
  EXPECT_EQ(ws.text_viewer->text_utf8(), "{\n  \"b\": 1.0,\n  \"a\": [\n    1e2\n  ]\n}");
  EXPECT_TRUE(ws.text_viewer->isVisible());
  click("m-cancel");
  EXPECT_FALSE(ws.modal);
  ws.show_modal(Modal::text_view("SQL", R"({"a":1})", false));
  // The same kind of text without the JSON flag is left untouched, even though it would parse.
  EXPECT_EQ(ws.text_viewer->text_utf8(), R"({"a":1})");
}

TEST_F(Modals, ViewModalStaysOpenOnOk) {
  auto* view = new QLineEdit;
  ws.show_modal(Modal::hosted(view, view, 340));
  settle();
  ws.confirm_modal();
  settle();
  // Confirming a hosted view does not close it, unlike the params and rename dialogs.
  ASSERT_TRUE(ws.modal);
  EXPECT_EQ(ws.modal->modal.kind, Kind::View);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(ws.modal_layer()->box()->width(), 340);
}

TEST_F(Modals, ANewModalReplacesTheOldOneWithoutItsOk) {
  int first = 0, second = 0;
  ws.show_modal(Modal::confirm(
      "Drop", "DROP TABLE t", "Drop", [&] { ++first; }, true));
  ws.show_modal(Modal::confirm("Run", "SELECT 1", "Run", [&] { ++second; }));
  settle();
  click("m-ok");
  // The replaced dialog's callback is dropped, neither run at the replacement nor by the later OK.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(ws.modal);
}

TEST_F(Modals, EscapeCancelAndBackdropCloseWithoutOkButAPressInsideDoesNot) {
  int oks = 0;
  // Opens a fresh dialog for each way of closing, as the one before is gone by then.
  auto confirm = [&] {
    ws.show_modal(Modal::confirm("Kill", "KILL 7", "Kill", [&] { ++oks; }));
    settle();
  };
  confirm();
  // A press on the box's padding stops at the box.
  QTest::mousePress(ws.modal_layer()->box(), Qt::LeftButton, {}, QPoint(3, 3));
  settle();
  EXPECT_TRUE(ws.modal);
  // The dimmed area closes.
  QTest::mousePress(ws.modal_layer(), Qt::LeftButton, {}, QPoint(4, 4));
  settle();
  EXPECT_FALSE(ws.modal);
  // The layer has to hide as well: left visible, it would go on covering the window.
  EXPECT_FALSE(ws.modal_layer()->isVisible());
  confirm();
  click("m-cancel");
  EXPECT_FALSE(ws.modal);
  confirm();
  // The cancel action is dispatched directly, so the result does not depend on which key is bound
  // to it.
  keys::dispatcher().dispatch(keys::Action::MenuCancel, QApplication::focusWidget());
  settle();
  EXPECT_FALSE(ws.modal);
  // One counter spans all the dialogs above, so a single stray OK would show here.
  EXPECT_EQ(oks, 0);
}

// A long title and a long server message wrap inside the box: nothing of
// either is drawn past its right edge.
TEST_F(Modals, LongTitlesAndMessagesWrapInsideTheBox) {
  const std::string words =
      "ERROR 1452 (23000): Cannot add or update a child row: a foreign key constraint fails (`shop`.`orders`, "
      "CONSTRAINT `fk_orders_customer` FOREIGN KEY (`customer_id`) REFERENCES `customers` (`id`))";
  ws.show_modal(Modal::confirm(
      "Run this statement on the production connection billing-prod of the accounts team?", "x", "Run Anyway", [] {},
      true));
  settle();
  QWidget* box = ws.modal_layer()->box();
  auto* title = box->findChild<QLabel*>("modal-title");
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->wordWrap());
  // Maps the label's right edge into box coordinates, so nested layouts in between do not matter.
  EXPECT_LE(title->mapTo(box, QPoint(title->width(), 0)).x(), box->width());
  // Wrapping alone could be met by a very narrow label, so the title must be at least a third as
  // wide as its text on one line.
  EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()) / 3) << "not squeezed away";
  ws.show_modal(Modal::message("Commit failed", words));
  settle();
  // The box is fetched again because the first dialog has been replaced.
  box = ws.modal_layer()->box();
  bool found = false;
  for (auto* l : box->findChildren<QLabel*>()) {
    // The message label is found by its full text; the flag set below keeps the loop from passing
    // when no label matches.
    if (l->text() != QString::fromStdString(words)) continue;
    found = true;
    EXPECT_TRUE(l->wordWrap());
    EXPECT_LE(l->mapTo(box, QPoint(l->width(), 0)).x(), box->width());
    EXPECT_GT(l->height(), l->fontMetrics().height() * 2) << "the message takes several lines";
  }
  EXPECT_TRUE(found);
}

TEST_F(Modals, FootersAndTheDangerLook) {
  struct Case {
    Modal modal;
    std::vector<QString> buttons;
    bool stripe;
  };
  // The danger flag of the last case adds the stripe and leaves the buttons as they are. A message
  // and a text view have one button, since there is nothing to confirm.
  Case kCases[] = {
      {Modal::message("Count failed", "timeout"), {"Close"}, false},
      {Modal::text_view("SQL", "x", false), {"Close"}, false},
      {Modal::confirm("Run", "x", "Run Anyway", [] {}), {"Cancel", "Run Anyway"}, false},
      {Modal::confirm(
           "Run", "x", "Run Anyway", [] {}, true),
       {"Cancel", "Run Anyway"},
       true},
  };
  for (auto& c : kCases) {
    ws.show_modal(c.modal);
    settle();
    // Looked up in a fixed order, cancel before OK; a button that does not exist is left out, so
    // the list also proves its absence.
    std::vector<QString> labels;
    for (const char* id : {"m-cancel", "m-ok"})
      if (auto* b = ws.modal_layer()->box()->findChild<QAbstractButton*>(id)) labels.push_back(b->text());
    EXPECT_EQ(labels, c.buttons) << c.modal.title;
    EXPECT_EQ(ws.modal_layer()->box()->findChild<QWidget*>("danger-stripe") != nullptr, c.stripe);
  }
}

TEST_F(Modals, RenameTrimsAndABlankNameKeepsTheTitle) {
  ws.add_conn(offline_conn("one"));
  query::QueryTabView* q = ws.new_query("");
  Modal m = Modal::of_kind(Kind::Rename);
  // The dialog carries the id of the tab it renames.
  m.tab = ws.conns[0].tabs[0].view.id;
  ws.show_modal(m);
  ASSERT_EQ(ws.modal->inputs[0]->text(), "Query 1");
  ws.modal->inputs[0]->setText("  Orders ");
  ws.confirm_modal();
  EXPECT_EQ(q->title(), "Orders");
  // m was passed as a copy the first time, so the same description can open a second dialog.
  ws.show_modal(m);
  ws.modal->inputs[0]->setText("   ");
  ws.confirm_modal();
  EXPECT_EQ(q->title(), "Orders");
  // A blank name still closes the dialog; only the title is left alone.
  EXPECT_FALSE(ws.modal);
}

TEST_F(Modals, BenchFormTakesTheDefaultTableAndTheRowsText) {
  Conn c = offline_conn("one");
  tavix_core::SchemaObjects objects;
  objects.database = "app";
  tavix_core::TableInfo t;
  t.name = "events";
  t.rows = 9;
  objects.tables = {t};
  // The objects must be in the connection before it is moved in, because the form takes its
  // default table from them.
  c.objects = objects;
  ws.add_conn(std::move(c));
  ws.show_modal(Modal::of_kind(Kind::RunBench));
  ASSERT_TRUE(ws.bench_form);
  // Database and table are joined as in bench_default_table: "app" and "events" give "app.events".
  EXPECT_EQ(ws.bench_form->first->text(), "app.events");
  EXPECT_EQ(ws.bench_form->second->text(), "1000000");
  click("m-cancel");
  // The form goes with its dialog, so no old input is left for the next one.
  EXPECT_FALSE(ws.bench_form);
}

// A dialog a tab asked for does nothing on OK once that tab is closed.
TEST_F(Modals, OkBehindAClosedTabRunsNothing) {
  ws.add_conn(offline_conn("one"));
  query::QueryTabView* q = ws.new_query("");
  int oks = 0;
  // Sent as the tab's own event rather than through show_modal, so the workspace can tie the
  // dialog to the tab that asked.
  Q_EMIT q->tab_event(tab_event::ShowModal{Modal::confirm("Run", "DELETE FROM t", "Run", [&] { ++oks; })});
  settle();
  ASSERT_TRUE(ws.modal);
  ws.close_tab(0);
  settle();
  // Closing the tab does not take the dialog away; the click on OK below closes it without running
  // the callback.
  ASSERT_TRUE(ws.modal);
  click("m-ok");
  EXPECT_EQ(oks, 0);
  EXPECT_FALSE(ws.modal);
  // While the tab lives, OK acts.
  q = ws.new_query("");
  // q now points to a new view, since the first one's tab was closed above. The same dialog from
  // an open tab shows that the zero above came from the closing.
  Q_EMIT q->tab_event(tab_event::ShowModal{Modal::confirm("Run", "DELETE FROM t", "Run", [&] { ++oks; })});
  settle();
  click("m-ok");
  EXPECT_EQ(oks, 1);
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

TEST_F(Modals, BackdropDimsTheWindowWhileShown) {
  // The point lies near the left edge, where the backdrop shows and not the dialog's box.
  QColor before = ws.grab().toImage().pixelColor(10, 300);
  ws.show_modal(Modal::message("Count failed", "timeout"));
  settle();
  QWidget* layer = ws.modal_layer();
  EXPECT_EQ(layer->geometry(), ws.rect());
  QColor after = ws.grab().toImage().pixelColor(10, 300);
  EXPECT_LT(after.lightness(), before.lightness());
  ws.close_modal();
  settle();
  // Exact equality, not just a lighter pixel: no trace of the dimming may remain.
  EXPECT_EQ(ws.grab().toImage().pixelColor(10, 300), before);
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

TEST_F(Modals, AboutHostedAt340AndClosedFromInside) {
  ws.show_about();
  settle();
  ASSERT_TRUE(ws.modal);
  EXPECT_EQ(ws.modal->modal.kind, Modal::Kind::View);
  EXPECT_EQ(ws.modal_layer()->box()->width(), 340);
  // A narrow window: 94 % of its width. (An explicit minimum lets the
  // window go below what the connection list would ask of it.)
  ws.setMinimumSize(0, 0);
  ws.resize(300, 700);
  settle();
  // Below 360 pixels the 94 % rule is what limits the box, since 0.94 * 360 is 338.4 and so less
  // than 340. A width of 300 gives 282.
  ASSERT_LT(ws.width(), 360);
  // Reads the real width, as the window may not have become exactly 300 wide.
  EXPECT_EQ(ws.modal_layer()->box()->width(), static_cast<int>(0.94f * static_cast<float>(ws.width())));
  // The view's Close dispatches the cancel action from inside the box.
  auto* view = qobject_cast<QWidget*>(ws.modal->modal.view.data());
  ASSERT_TRUE(view);
  keys::dispatcher().dispatch(keys::Action::MenuCancel, view);
  settle();
  EXPECT_FALSE(ws.modal);
}

}  // namespace
}  // namespace tavix::app

namespace tavix::app {
namespace {

// Save As over a hosted dialog, through the real file dialog and key map:
// Escape and Enter belong to the file dialog alone; the dialog below stays.
class SaveAs : public Modals {
 protected:
  // Runs once before the first test of this suite, so key presses go through the installed
  // bindings.
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }

  // A file dialog is a top-level window and not a child of the workspace. Hidden ones are skipped,
  // because a closed dialog may still exist until it is deleted.
  static std::vector<QFileDialog*> file_dialogs() {
    std::vector<QFileDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) out.push_back(d);
    return out;
  }
  // The file dialog's name input, focused in its active window.
  static QLineEdit* name_input() {
    EXPECT_TRUE(QTest::qWaitFor([] { return !file_dialogs().empty(); }, 5000));
    // The EXPECT above records a failure but does not return, so the empty list has to be caught
    // before front().
    if (file_dialogs().empty()) return nullptr;
    QFileDialog* d = file_dialogs().front();
    // This is the object name inside Qt's own file dialog. A native dialog has no such child, and
    // the result is then null.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) return nullptr;
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    edit->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), edit);
    return edit;
  }
  void host(QWidget* view) {
    ws.show_modal(Modal::hosted(view, view, 600));
    settle();
  }
  void save(const char* id) {
    auto* b = ws.modal_layer()->box()->findChild<QAbstractButton*>(id);
    ASSERT_TRUE(b) << id;
    // The test goes on only when click returns, so the prompt has to open without blocking in an
    // event loop of its own.
    b->click();
  }
};

std::shared_ptr<tavix_core::ResultSet> two_rows() {
  tavix_core::ColumnMeta id;
  id.name = "id";
  auto rs = tavix_core::ResultSet::create("SELECT id", {id});
  tavix_core::RowBatch batch(1);
  batch.add("1");
  batch.add("2");
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  return rs;
}

TEST_F(SaveAs, EscapeAndEnterStayInTheFileDialog) {
  tavix_core::export_::ExportRequest request;
  request.result = two_rows();
  // A QPointer becomes null when its widget is deleted, so the checks below can tell whether the
  // dialog outlived the prompt.
  QPointer<QWidget> view = grid::export_dialog::make_export_dialog(request);
  host(view);

  save("ex-save");
  QLineEdit* name = name_input();
  ASSERT_TRUE(name);
  QTest::keyClick(name, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(file_dialogs().empty()) << "Escape cancels the file dialog";
  ASSERT_TRUE(view) << "the export dialog outlives its prompt";
  ASSERT_TRUE(ws.modal);
  EXPECT_EQ(ws.modal->modal.view.data(), view.data());

  save("ex-save");
  // The first prompt is gone, so its input must not be used again; this is the one of the second
  // prompt.
  name = name_input();
  ASSERT_TRUE(name);
  const auto path = home.path() / "people.csv";
  name->setText(QString::fromStdString(path.string()));
  QTest::keyClick(name, Qt::Key_Return);
  settle();
  EXPECT_TRUE(file_dialogs().empty());
  // The file may be written after the prompt has closed, so its appearance is awaited for up to
  // five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(path); }, 5000)) << "Enter saves the file";
  ASSERT_TRUE(view);
  EXPECT_TRUE(ws.modal) << "and does not copy and close the export dialog";

  // The dump dialog: Enter in its Save As opens no second one.
  tavix_core::config::ConnectionConfig config;
  config.driver = tavix_core::Driver::Postgres;
  // The pools pointer is null; no file name is ever accepted below, so the dialog gets no target
  // for a dump.
  auto session =
      tavix_core::Session::create(config, "test", std::shared_ptr<tavix_core::driver::postgres::Pools>(), nullptr);
  QPointer<QWidget> dump = dump_dialog::make_dump_dialog(session, "shop", std::nullopt, nullptr);
  host(dump);
  save("dump-save");
  name = name_input();
  ASSERT_TRUE(name);
  // Any suggested name is removed, so Enter has nothing to accept.
  name->clear();
  QTest::keyClick(name, Qt::Key_Return);
  settle();
  // Leaves time for a second prompt that opens late, which the count below would then include.
  QTest::qWait(50);
  EXPECT_EQ(file_dialogs().size(), 1u) << "Enter without a name keeps the one prompt";
  // The prompt is still the same one, so its input can be used again to cancel it.
  QTest::keyClick(name, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(file_dialogs().empty());
  ASSERT_TRUE(dump);
  EXPECT_TRUE(ws.modal);
}

}  // namespace
}  // namespace tavix::app
