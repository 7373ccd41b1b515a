// The grid widget offscreen through the real key map and Qt events: keys,
// Escape reaching the parent, clicks, the wheel and the clipboard copy.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include "app/qt_foreground.hpp"
#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/keymap.hpp"
#include "keys/keymap_filter.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::grid {
namespace {

// Sends Qt key, mouse and wheel events to a GridView in a shown window and reads the effect from
// the shared DataGrid, the clipboard, the menus and the tooltip. The fixture installs the key map
// once for the suite and gives each test a fresh grid of 50 rows and two columns with the focus on
// the view. settle() runs the event loop several times, because handling one event can post
// another. Each step starts from the selection and scroll position left by the one before, so
// their order matters.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class GridViewKeys : public testing::Test {
 protected:
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }
  GridViewKeys() {
    tavix_core::ColumnMeta a, b;
    a.name = "a";
    b.name = "b";
    auto r = tavix_core::ResultSet::create("SELECT", {a, b});
    tavix_core::RowBatch batch(2);
    for (int i = 0; i < 50; ++i) {
      batch.add("v" + std::to_string(i));
      // The only NULL in the grid, at row 1 of column b; the copy test double-clicks it.
      if (i == 1) {
        batch.add_null();
      } else {
        batch.add("w" + std::to_string(i));
      }
    }
    r->append(batch);
    r->complete(tavix_core::kStatusDone);
    grid = DataGrid::create(OwnerKind::Query, ui::foreground(), desktop_services());
    grid->set_result(r);
    parent.resize(600, 400);
    view = new GridView(grid, &parent);
    view->setGeometry(0, 0, 600, 400);
    parent.show();
    // The window must be shown and active for the view to take the keyboard focus.
    parent.activateWindow();
    view->setFocus();
    view->repaint();
    settle();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(view, k, m);
    settle();
  }
  QWidget parent;
  std::shared_ptr<DataGrid> grid;
  // Owned by parent, which deletes it as its child widget.
  GridView* view = nullptr;
};

TEST_F(GridViewKeys, KeySequencesAndEscapeToTheParent) {
  bool parent_escape = false;
  keys::declare_context(&parent, "Workspace");
  // Escape may resolve to either action once it gets past the grid, so both set the same flag.
  keys::on_action(&parent, keys::Action::GridEscape, [&] { parent_escape = true; });
  keys::on_action(&parent, keys::Action::MenuCancel, [&] { parent_escape = true; });
  key(Qt::Key_Down);
  EXPECT_EQ(grid->sel.cursor, (CellPos{1, 0}));
  key(Qt::Key_Down, Qt::ShiftModifier);
  key(Qt::Key_Right, Qt::ShiftModifier);
  // The anchor stays at (1, 0) while the cursor goes to (2, 1), which selects rows 1 to 2 and
  // columns 0 to 1.
  EXPECT_EQ(grid->sel.rows(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(grid->sel.cols(), (std::vector<std::size_t>{0, 1}));
  key(Qt::Key_Tab);  // the grid's own Tab, not focus traversal
  EXPECT_EQ(QApplication::focusWidget(), view);
  // The cursor is already in the last column and stays there.
  EXPECT_EQ(grid->sel.cursor, (CellPos{2, 1}));
  key(Qt::Key_Down, Qt::ShiftModifier);
  key(Qt::Key_Escape);
  // The first Escape only collapses the selection onto the cursor. The next one has nothing to
  // collapse and goes on to the parent.
  EXPECT_EQ(grid->sel.anchor, grid->sel.cursor);
  EXPECT_FALSE(parent_escape);
  key(Qt::Key_Escape);
  EXPECT_TRUE(parent_escape);
  key(Qt::Key_PageDown);
  // Shift+Down had left the cursor on row 3, so the page is counted from there.
  EXPECT_EQ(grid->sel.cursor.row, 3U + static_cast<std::uint64_t>(grid->page_step()));
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid->sel.rects(), (std::vector<SelRect>{{{0, 0}, {49, 1}}}));
}

TEST_F(GridViewKeys, ClicksWheelAndCopy) {
  const Geom& g = *grid->geom();
  // One and a half rows below the header is the middle of row 1, and edges[1] is the left edge of
  // column b.
  const QPoint cell(static_cast<int>(g.gutter_width + g.edges[1] + 5),
                    static_cast<int>(g.header_height + g.row_height * 1.5F));
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, cell);
  EXPECT_EQ(grid->sel.cursor, (CellPos{1, 1}));
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, cell);
  settle();
  // A double click copies the cell, and a NULL is copied as the word NULL.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "NULL");
  // A wheel at the top going up is left to the parent; going down scrolls.
  QWheelEvent up(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(0, 0), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &up);
  EXPECT_FALSE(up.isAccepted());
  // An angle delta of 120 is one wheel notch in Qt, and a negative one scrolls down.
  QWheelEvent down(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(0, 0), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &down);
  EXPECT_TRUE(down.isAccepted());
  EXPECT_GT(grid->scroll.second, 0);
  // Resting on a header shows its tooltip after 450 ms; a cell hides it.
  QTest::mouseMove(view, QPoint(static_cast<int>(g.gutter_width + g.edges[1] + 20), 10));
  // The two waits bracket the delay: 300 ms is too early, and 300 + 350 = 650 ms is well past it.
  QTest::qWait(300);
  EXPECT_TRUE(view->tooltip()->isHidden());
  QTest::qWait(350);
  view->repaint();
  EXPECT_FALSE(view->tooltip()->isHidden());
  QTest::mouseMove(view, cell);
  view->repaint();
  EXPECT_TRUE(view->tooltip()->isHidden());
  // A right-click on a header opens the header menu; its items reach the grid.
  QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(static_cast<int>(g.gutter_width + 20), 10));
  // The press tells the view what was hit, and open_menu then returns the menu so that the test
  // can read and trigger its items.
  QMenu* header = view->open_menu(view->mapToGlobal(QPoint(50, 10)));
  ASSERT_GE(header->minimumWidth(), 250);
  QAction* desc = nullptr;
  for (QAction* a : header->actions())
    if (a->text() == "Sort Descending") desc = a;
  ASSERT_TRUE(desc);
  desc->trigger();
  EXPECT_EQ(grid->sort_asc, false);
  header->close();
  // Passing no direction drops the descending sort, so the header click further down starts from
  // unsorted and gives ascending.
  grid->sort_by(0, std::nullopt);
  // The cell menu's Copy goes through the key map like cmd-c.
  QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, cell);
  QMenu* menu = view->open_menu(view->mapToGlobal(cell));
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions()[0]->text(), "Copy");
  menu->actions()[0]->trigger();
  // The same point now lies over another row, so the expected text is read through the cursor and
  // not assumed to be NULL.
  const auto under = grid->cell_value(grid->sel.cursor.row, grid->sel.cursor.col);  // scrolled by the wheel above
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), under.value_or("NULL"));
  menu->close();
  // A header click sorts (in the background, applied on the UI thread).
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(static_cast<int>(g.gutter_width + 20), 10));
  EXPECT_EQ(grid->sort_asc, true);
  // Waits up to 200 * 5 ms, about a second. qWait keeps the event loop running, without which the
  // finished sort could not be applied on this thread.
  for (int i = 0; i < 200 && !grid->sort_perm; ++i) {
    QTest::qWait(5);
  }
  ASSERT_TRUE(grid->sort_perm);
  // The permutation has one entry for each of the 50 rows.
  EXPECT_EQ(grid->sort_perm->size(), 50U);
}

}  // namespace
}  // namespace tavix::grid
