// The query tab's widget with a real QScintilla, offscreen: key actions
// through the key map, the statement box, the splitter, and the results pane
// for tab states built by hand.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "keys/defaults.hpp"
#include "keys/keymap.hpp"
#include "keys/keymap_filter.hpp"
#include "layout_check.hpp"
#include "query/messages_list.hpp"
#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "query/results_pane.hpp"
#include "query/statement_box.hpp"
#include "query/text_result.hpp"
#include "query/toolbar.hpp"
#include "scoped_hook.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/execution.hpp"
#include "widgets/elements.hpp"
#include "widgets/overflow_row.hpp"
#include "widgets/spinner.hpp"

namespace tavix::query {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::Execution;
using tavix_core::ResultSet;
using Sci = QsciScintillaBase;

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class QueryView : public testing::Test {
 protected:
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }
  explicit QueryView(std::string sql = {}) { make(std::move(sql)); }
  void make(std::string sql) {
    QueryTabInit init;
    init.title = "Query 1";
    init.sql = std::move(sql);
    init.grid = grid::desktop_services();
    init.grid.clipboard = [this](const std::string& t) { copied = t; };
    // The tab reaches the test's callbacks as they are when it calls them.
    init.env = [this](QueryTabView&) {
      model::QueryTabEnv env;
      env.library = [this] { on_library(); };
      env.ask_fix = [this](const std::string& s, const std::string& e) { on_ask_fix(s, e); };
      return env;
    };
    tab = std::make_unique<QueryTabView>(std::move(init));
    tab->resize(900, 700);
    tab->show();
    tab->activateWindow();
    settle();
  }
  void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
    w->setFocus();
    QTest::keyClick(w, key, mods);
    settle();
  }
  void cursor_at(std::size_t at) {
    tab->editor()->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(at));
    settle();
  }
  /// What the tab's grids and text results put on the clipboard.
  std::string copied;
  std::function<void()> on_library = [] {};
  std::function<void(const std::string&, const std::string&)> on_ask_fix = [](const std::string&, const std::string&) {
  };
  std::unique_ptr<QueryTabView> tab;
};

TEST_F(QueryView, ActionsReachTheirOperationsThroughTheKeymap) {
  tab->editor()->set_text_utf8("  select a,b from t");
  cursor_at(4);
  press(tab->editor(), Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(tab->editor()->text_utf8(), "--   select a,b from t");
  EXPECT_EQ(tab->model()->editor().cursor(), 7U);
  press(tab->editor(), Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(tab->editor()->text_utf8(), "  select a,b from t");
  press(tab->editor(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  const std::string formatted = tab->editor()->text_utf8();
  EXPECT_NE(formatted.find("SELECT"), std::string::npos) << formatted;
  // Format and toggle comment are one undo step each.
  press(tab->editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(tab->editor()->text_utf8(), "  select a,b from t");
  press(tab->editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(tab->editor()->text_utf8(), "--   select a,b from t");
  press(tab->editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  press(tab->editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(tab->editor()->text_utf8(), formatted);
  // Run All without a console waits for one with the editor's statements.
  tab->editor()->set_text_utf8("SELECT 1; SELECT 2");
  press(tab->editor(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(tab->last_run(), (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
}

TEST_F(QueryView, StatementBoxCoversTheStatementAtTheCursor) {
  tab->editor()->set_text_utf8("SELECT 1;\n\nSELECT\n  2\n  FROM t;");
  auto* box = tab->statement_box();
  cursor_at(tab->editor()->text_utf8().find("FROM"));
  const QRectF r = box->compute();
  ASSERT_FALSE(r.isEmpty());
  const double line = tab->editor()->SendScintilla(Sci::SCI_TEXTHEIGHT, 0);
  EXPECT_NEAR(r.top(), 2 * line - 3, 0.5);
  EXPECT_NEAR(r.bottom(), 5 * line + 3, 0.5);
  EXPECT_NEAR(r.right(), box->width() - 14, 0.5);
  // Asking again finds nothing new; a move of the cursor does.
  const auto runs = box->cache().computed;
  box->compute();
  EXPECT_EQ(box->cache().computed, runs);
  cursor_at(2);
  const QRectF first = box->compute();
  EXPECT_EQ(box->cache().computed, runs + 1);
  EXPECT_NEAR(first.top(), -3, 0.5);
  EXPECT_NEAR(first.bottom(), line + 3, 0.5);
  // No box while text is selected.
  tab->editor()->SendScintilla(Sci::SCI_SETSEL, 0UL, 5L);
  EXPECT_TRUE(box->compute().isEmpty());
}

TEST_F(QueryView, StatementBoxCoversEveryDisplayRowOfAWrappedLine) {
  tab->editor()->setWrapMode(QsciScintilla::WrapWord);
  std::string sql = "SELECT ";
  for (int i = 0; i < 60; ++i) sql += "column_" + std::to_string(i) + ", ";
  sql += "x FROM t;";
  tab->editor()->set_text_utf8(sql);
  settle();
  cursor_at(3);
  const long rows = tab->editor()->SendScintilla(Sci::SCI_WRAPCOUNT, 0UL);
  ASSERT_GT(rows, 1);
  const QRectF r = tab->statement_box()->compute();
  const double line = tab->editor()->SendScintilla(Sci::SCI_TEXTHEIGHT, 0);
  EXPECT_NEAR(r.height(), static_cast<double>(rows) * line + 6, 0.5);
}

// Counts the paints a widget gets.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The largest difference of one colour channel between two same-sized images.
int largest_difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most =
          std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return most;
}

TEST_F(QueryView, StatementBoxRepaintsOnlyWhereItsOutlineMoves) {
  auto* editor = tab->editor();
  editor->SendScintilla(Sci::SCI_SETCARETPERIOD, 0UL);
  editor->set_text_utf8("SELECT 1;\n\nSELECT a,\n  b\n  FROM t;\n\nSELECT 3;");
  cursor_at(editor->text_utf8().find("  b") + 3);
  QWidget* port = editor->viewport();
  QWidget* window = tab->window();
  auto shown = [&] {
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .copy(QRect(port->mapTo(window, QPoint()), port->size()))
        .convertToFormat(QImage::Format_RGB32);
  };
  auto fresh = [&] { return port->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  PaintCount count(port);
  // A keystroke inside the statement leaves the outline where it is: the
  // editor paints once, not again under the whole overlay.
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Space);
  settle();
  EXPECT_EQ(count.paints, 1);
  EXPECT_LE(largest_difference(shown(), fresh()), 2);
  // Moving to another statement, and a line added that grows it, leave no
  // outline behind (an outline left over differs by tens of levels; a
  // corner drawn under another clip by one).
  for (const char* step : {"first", "grow", "last"}) {
    const std::string text = editor->text_utf8();
    if (std::string_view(step) == "first") cursor_at(2);
    if (std::string_view(step) == "last") cursor_at(text.size());
    if (std::string_view(step) == "grow") {
      cursor_at(text.find("FROM t") + 6);
      QTest::keyClick(editor, Qt::Key_Return);
      settle();
    }
    EXPECT_LE(largest_difference(shown(), fresh()), 2) << step;
  }
}

TEST_F(QueryView, SplitterDragStopsAt12And85Percent) {
  QWidget* split = tab->splitter();
  const QPoint at = split->rect().center();
  auto drag = [&](int dy) {
    QTest::mousePress(split, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() + dy), split->mapToGlobal(QPointF(at.x(), at.y() + dy)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(split, &move);
    QTest::mouseRelease(split, Qt::LeftButton, Qt::NoModifier, QPoint(at.x(), at.y() + dy));
    settle();
  };
  drag(-5000);
  EXPECT_FLOAT_EQ(tab->model()->split, 0.12F);
  drag(5000);
  EXPECT_FLOAT_EQ(tab->model()->split, 0.85F);
  // A move without the button ends the drag and changes nothing.
  QTest::mousePress(split, Qt::LeftButton, Qt::NoModifier, at);
  QMouseEvent loose(QEvent::MouseMove, QPointF(at.x(), at.y() - 300), split->mapToGlobal(QPointF(at.x(), at.y() - 300)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(split, &loose);
  EXPECT_FLOAT_EQ(tab->model()->split, 0.85F);
  // The editor pane keeps 60 px in a small window.
  tab->model()->split = 0.12F;
  tab->resize(400, 200);
  settle();
  EXPECT_GE(tab->editor()->parentWidget()->height(), 60);
}

// A narrow tab keeps every toolbar button reachable: what the strip cuts off
// is listed by the overflow menu, whose entries act as the buttons do.
TEST_F(QueryView, ToolbarOverflowMenuReachesTheCutOffButtons) {
  auto* bar = tab->toolbar()->overflow();
  EXPECT_TRUE(bar->more()->isHidden()) << "everything fits at 900 px";
  EXPECT_TRUE(bar->cut_off().empty());
  tab->resize(420, 500);
  settle();
  ASSERT_FALSE(bar->more()->isHidden());
  std::vector<QString> cut;
  for (auto* b : bar->cut_off()) cut.push_back(b->objectName());
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.back(), "dbchip");
  EXPECT_NE(std::find(cut.begin(), cut.end(), "library"), cut.end());
  EXPECT_NE(std::find(cut.begin(), cut.end(), "limit"), cut.end());
  int opened = 0;
  on_library = [&] { ++opened; };
  QMenu* menu = bar->open_more_menu();
  ASSERT_EQ(menu->actions().size(), static_cast<qsizetype>(cut.size()));
  for (QAction* a : menu->actions())
    if (a->text() == "History") a->trigger();
  settle();
  EXPECT_EQ(opened, 1);
  menu->close();
  // The limit menu opens under the overflow button while Limit is cut off.
  tab->toolbar()->open_limit_menu();
  auto* limits = tab->toolbar()->findChild<QMenu*>("limit-menu");
  ASSERT_TRUE(limits);
  EXPECT_LE(std::abs(limits->pos().x() - bar->more()->mapToGlobal(QPoint(0, 0)).x()), 40);
  limits->close();
  tab->resize(900, 700);
  settle();
  EXPECT_TRUE(bar->more()->isHidden());
}

TEST_F(QueryView, ToolbarButtonsMenusAndTheRunningIndicator) {
  auto* bar = tab->toolbar();
  EXPECT_EQ(bar->limit()->text(), "Limit Off");  // no session: no auto limit
  EXPECT_EQ(bar->database()->text(), "No database");
  EXPECT_TRUE(bar->running()->isHidden());
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(bar->stop()->graphicsEffect());
  ASSERT_TRUE(dim);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
  bar->stop()->click();  // idle: clickable, nothing happens
  // The limit menu checks the current value and sets the chosen one.
  bar->open_limit_menu();
  auto* menu = bar->findChild<QMenu*>("limit-menu");
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  menu->actions()[2]->trigger();
  EXPECT_EQ(tab->model()->limit, 1000U);
  EXPECT_EQ(bar->limit()->text(), "Limit 1,000");
  menu->close();
  // A run in flight shows the indicator and a live Stop.
  auto exec = Execution::create();
  tab->model()->observe(exec, {{"SELECT pg_sleep(1)"}, {}});
  settle();
  EXPECT_FALSE(bar->running()->isHidden());
  EXPECT_TRUE(bar->running_text()->text().startsWith(QString::fromUtf8("Running… ")));
  EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect*>(bar->stop()->graphicsEffect())->opacity(), 1.0);
  // The Run button reaches the model like the key does.
  tab->editor()->set_text_utf8("SELECT 3");
  auto* run = bar->findChild<QAbstractButton*>("run");
  ASSERT_TRUE(run);
  exec->finish();
  tab->model()->sync();
  settle();
  EXPECT_TRUE(bar->running()->isHidden());
  run->click();
  EXPECT_EQ(tab->last_run(), std::vector<std::string>{"SELECT 3"});
}

std::shared_ptr<ResultSet> selecting(std::string sql, std::size_t rows);

TEST_F(QueryView, TextModeSelectsCopiesAndCopiesAll) {
  auto exec = Execution::create();
  auto r = selecting("SELECT a FROM t", 3);
  r->complete(tavix_core::kStatusDone);
  tab->model()->observe(exec, {{"SELECT a FROM t"}, {}});
  exec->push(r);
  exec->finish();
  tab->model()->sync();
  settle();
  auto* text_seg = tab->results()->findChild<QAbstractButton*>("mode-text");
  ASSERT_TRUE(text_seg);
  text_seg->click();
  settle();
  auto* text = tab->results()->text_result();
  ASSERT_EQ(tab->results()->current_body(), text);
  text->repaint();
  press(text, Qt::Key_A, Qt::ControlModifier);  // TextSelectAll
  press(text, Qt::Key_C, Qt::ControlModifier);  // TextCopy
  EXPECT_NE(copied.find("| a "), std::string::npos) << copied;
  EXPECT_NE(copied.find("3 rows in set"), std::string::npos) << copied;
  // A double-click selects one line.
  const int y = static_cast<int>(8 + text->line_height() * 3.5F);
  QTest::mouseDClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(30, y));
  press(text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 0) << copied;
  EXPECT_NE(copied.find('0'), std::string::npos);
  // Copy all writes the whole table in the background and says so.
  std::vector<std::string> toasts;
  auto conn = QObject::connect(tab.get(), &QueryTabView::tab_event, [&](const app::TabEvent& e) {
    if (auto* t = std::get_if<app::tab_event::Toast>(&e)) toasts.push_back(t->text);
  });
  auto* copy_all = tab->results()->findChild<QAbstractButton*>("copy-all");
  ASSERT_TRUE(copy_all);
  copy_all->click();
  for (int i = 0; i < 200 && toasts.empty(); ++i) QTest::qWait(5);
  QObject::disconnect(conn);
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].rfind("Copied 3 rows as text · ", 0), 0U) << toasts[0];
  EXPECT_NE(copied.find("3 rows in set"), std::string::npos);
}

std::shared_ptr<ResultSet> selecting(std::string sql, std::size_t rows) {
  ColumnMeta m;
  m.name = "a";
  auto r = ResultSet::create(std::move(sql), {m});
  tavix_core::RowBatch b(1);
  for (std::size_t i = 0; i < rows; ++i) b.add(std::to_string(i));
  if (rows) r->append(b);
  return r;
}

QString text_of(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

TEST_F(QueryView, ResultsPaneFollowsTheTabState) {
  auto* pane = tab->results();
  EXPECT_EQ(pane->current_body()->objectName(), "empty-hint");
  EXPECT_EQ(pane->footer()->text(), "Ready");
  ASSERT_EQ(pane->chips().size(), 1U);
  EXPECT_EQ(text_of(pane->chips()[0]), "Messages");

  auto exec = Execution::create();
  auto insert = ResultSet::finished("INSERT INTO t VALUES (1)", std::nullopt);
  auto failed = ResultSet::finished("SELECT nope", std::string("column \"nope\" does not exist"));
  auto first = selecting("SELECT a FROM t", 3);
  first->complete(tavix_core::kStatusDone);
  auto second = selecting("SELECT a FROM u", 2);
  tab->model()->observe(exec, {{"INSERT INTO t VALUES (1)", "SELECT nope", "SELECT a FROM t", "SELECT a FROM u"}, {}});
  for (auto& r : {insert, failed, first, second}) exec->push(r);
  tab->model()->sync();
  tab->results()->sync();  // the pane's own tick
  settle();
  auto chips = pane->chips();
  ASSERT_EQ(chips.size(), 3U);
  EXPECT_EQ(chips[0]->objectName(), "rtab-0");
  EXPECT_EQ(text_of(chips[0]), "Result 1");
  EXPECT_EQ(text_of(chips[1]), "Result 2");
  EXPECT_TRUE(chips[1]->findChild<widgets::Spinner*>());  // still running
  EXPECT_TRUE(chips[2]->findChild<QWidget*>("messages-error"));
  auto* view = qobject_cast<grid::GridView*>(pane->current_body());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->grid(), tab->model()->views()[0].grid);
  EXPECT_EQ(pane->footer()->text().left(9), "3 rows · ");
  EXPECT_TRUE(text_of(pane->badge()).startsWith("read-only result")) << text_of(pane->badge()).toStdString();
  // Find puts the focus into the results' search, shown with a result tab.
  press(tab->editor(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), tab->search());
  // The search box is 200 px where the strip has room, narrower but whole
  // where it has not.
  EXPECT_EQ(tab->search()->width(), 200);
  tab->resize(500, 700);
  settle();
  const QWidget* strip = tab->search()->parentWidget();
  EXPECT_LE(tab->search()->geometry().right(), strip->contentsRect().right());
  EXPECT_GE(tab->search()->width(), 120);
  tab->resize(900, 700);
  settle();

  // The search box filters the active grid and counts its matches.
  auto& grid = *tab->model()->views()[0].grid;
  auto search_for = [&](const char* text, std::size_t hits) {
    tab->search()->setText(text);
    for (int i = 0; i < 400 && !(grid.filter_rows && grid.filter_rows->size() == hits); ++i) QTest::qWait(5);
  };
  search_for("2", 1);
  ASSERT_TRUE(pane->matches());
  EXPECT_EQ(pane->matches()->text(), "1 matches");
  EXPECT_EQ(pane->matches()->look().text, theme::PaletteEntry::TextMuted);
  search_for("zzz", 0);
  EXPECT_EQ(pane->matches()->text(), "0 matches");
  EXPECT_EQ(pane->matches()->look().text, theme::PaletteEntry::Warning);
  tab->search()->clear();
  tab->results()->sync();
  EXPECT_FALSE(grid.filter_rows);
  EXPECT_TRUE(pane->matches()->isHidden());

  // Export opens the export dialog as a hosted modal, 980 wide for all rows.
  std::vector<app::Modal> modals;
  auto conn = QObject::connect(tab.get(), &QueryTabView::tab_event, [&](const app::TabEvent& e) {
    if (auto* m = std::get_if<app::tab_event::ShowModal>(&e)) modals.push_back(m->modal);
  });
  auto* export_button = pane->findChild<QAbstractButton*>("export");
  ASSERT_TRUE(export_button);
  export_button->click();
  QObject::disconnect(conn);
  ASSERT_EQ(modals.size(), 1U);
  EXPECT_EQ(modals[0].kind, app::Modal::Kind::View);
  EXPECT_EQ(modals[0].width, 980);
  ASSERT_TRUE(modals[0].view);
  delete modals[0].view.data();

  // Staged edits show the bar; Discard takes it away.
  grid.edits = grid::Edits{};
  grid.edits->set(0, 0, "x");
  grid.edits->deleted.set(1, true);
  tab->results()->sync();
  ASSERT_TRUE(pane->edit_bar());
  EXPECT_EQ(pane->edit_bar()->findChild<QLabel*>("edit-count")->text(), "2 changes");
  auto* discard = pane->edit_bar()->findChild<QAbstractButton*>("e-discard");
  ASSERT_TRUE(discard);
  discard->click();
  settle();
  EXPECT_FALSE(pane->edit_bar());

  // Messages: one painted list, entries in statement order.
  chips[2]->click();
  settle();
  EXPECT_EQ(pane->current_body(), pane->messages());
  EXPECT_EQ(pane->messages()->tops().size(), 5U);
  EXPECT_FALSE(pane->messages()->fix_button(0).isValid());
  EXPECT_TRUE(pane->messages()->fix_button(1).isValid());
  EXPECT_EQ(pane->footer()->text(), "Running…");
  // The fix button hands over the whole statement after the click.
  std::string asked;
  on_ask_fix = [&](const std::string& s, const std::string&) { asked = s; };
  pane->messages()->verticalScrollBar()->setValue(0);
  QTest::mouseClick(pane->messages()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    pane->messages()->fix_button(1).center());
  settle();
  EXPECT_EQ(asked, "SELECT nope");
  // Structure stays put while only texts change.
  const int rebuilds = pane->rebuilds();
  tab->results()->sync();
  tab->results()->sync();
  EXPECT_EQ(pane->rebuilds(), rebuilds);
}

// A stopped read-only result: the footer's text stays whole, the read-only
// reason yields, in the room the History panel leaves the tab.
TEST_F(QueryView, TheFooterKeepsItsTextWholeBesideTheReadOnlyReason) {
  const tavix_test::AppFont font;
  struct Case {
    const char* window;
    int width;
  };
  // The tab less the inspector (where it fits) and the History panel
  // (320 px, narrowed to leave 460).
  const Case cases[] = {{"1600x1000", 664}, {"1440x900", 504}, {"1024x700", 460}};
  auto exec = Execution::create();
  auto r = selecting("SELECT a FROM t", 3);
  r->complete(tavix_core::kStatusStopped);
  tab->model()->observe(exec, {{"SELECT a FROM t"}, {}});
  exec->push(r);
  exec->finish();
  tab->model()->sync();
  tab->results()->sync();
  settle();
  auto* pane = tab->results();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    tab->resize(c.width, 700);
    settle();
    ASSERT_EQ(tab->width(), c.width);
    auto* footer = qobject_cast<widgets::Chip*>(pane->footer());
    ASSERT_TRUE(footer);
    ASSERT_TRUE(footer->text().endsWith(" · stopped")) << footer->text().toStdString();
    widgets::Chip* reason = pane->badge();
    ASSERT_TRUE(reason);
    EXPECT_TRUE(text_of(reason).startsWith("read-only result"));
    for (const QWidget* w : {static_cast<const QWidget*>(footer), static_cast<const QWidget*>(reason),
                             static_cast<const QWidget*>(pane->findChild<QWidget*>("export"))}) {
      EXPECT_TRUE(tavix_test::shown_whole(w, tab.get())) << w->objectName().toStdString();
      EXPECT_EQ(tavix_test::covering_sibling(w, tab.get()), nullptr) << w->objectName().toStdString();
    }
    EXPECT_FALSE(footer->elided());
    tavix_test::expect_text_room(footer, widgets::look_font(footer->look(), footer), footer->text(),
                                 footer->look().pad_x);
  }
}

}  // namespace
}  // namespace tavix::query
