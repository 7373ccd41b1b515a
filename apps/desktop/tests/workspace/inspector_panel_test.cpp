// The inspector panel in a workspace: it follows the active tab's grid,
// shows the row number and fields, and its buttons copy, set NULL and apply.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "app/foreground.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/model/grid_owner.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "theme/appearance.hpp"
#include "theme/registry.hpp"
#include "theme/ui.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"
#include "workspace/inspector_panel.hpp"
#include "workspace_support.hpp"

namespace workspace_test {
namespace {

using tavix::app::TabKind;
using tavix::app::TabView;

// A tab view that shows one grid.
class GridView : public QWidget, public tavix::grid::GridOwner {
 public:
  explicit GridView(std::shared_ptr<tavix::grid::DataGrid> g) : grid(std::move(g)) {}
  // The workspace reaches the grid through this interface, so the plain widget needs no grid
  // drawing of its own.
  std::shared_ptr<tavix::grid::DataGrid> shown_grid() const override { return grid; }
  void commit() override {}
  std::shared_ptr<tavix::grid::DataGrid> grid;
};

// Builds a finished result of n rows in which the id equals the zero-based row index. The note is
// NULL in row 0 and holds a tab and a line feed in the other rows, so a test picks its case by row
// number.
std::shared_ptr<tavix_core::ResultSet> rows_of(std::uint64_t n) {
  std::vector<tavix_core::ColumnMeta> metas(2);
  metas[0].name = "id";
  metas[0].type_name = "INT";
  metas[1].name = "note";
  metas[1].type_name = "TEXT";
  auto rs = tavix_core::ResultSet::create("SELECT", metas);
  tavix_core::RowBatch batch(2);
  for (std::uint64_t i = 0; i < n; ++i) {
    batch.add(std::to_string(i));
    if (i == 0) {
      batch.add_null();
    } else {
      batch.add("line\tone\ntwo");
    }
  }
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  return rs;
}

QString label_text(QWidget* root, const char* name) {
  // Gives an empty string for a label that is missing as well as for one that is hidden.
  // isVisibleTo asks about visibility relative to root, so the answer does not depend on root
  // itself being on screen.
  auto* l = root->findChild<QLabel*>(name);
  return l && l->isVisibleTo(root) ? l->text() : QString();
}

class InspectorPanelTest : public testing::Test {
 protected:
  tavix_test::TempHome home;
  tavix::app::Workspace ws{nullptr, options(home)};
  // Declared before the grid, whose initializer uses it; members are initialized in declaration
  // order.
  tavix::ui::ManualForeground fg;
  std::shared_ptr<tavix::grid::DataGrid> grid = tavix::grid::DataGrid::create(tavix::grid::OwnerKind::Query, fg);

  void SetUp() override {
    ws.resize(1200, 800);
    ws.show();
    ws.add_conn(offline_conn("one"));
    ws.show_connections = false;
    grid->set_result(rows_of(12345));
    // The fixture and the view share the grid, so the tests can change its selection and edits
    // directly and the panel sees the same object.
    ws.add_tab(TabView{TabKind::Query, tavix::app::next_tab_id(), new GridView(grid)});
    settle();
  }
  void select(std::uint64_t row, std::size_t col) {
    grid->sel.has_cursor = true;
    // Cursor and anchor on the same cell make a selection of one cell.
    grid->sel.cursor = grid->sel.anchor = {row, col};
    // The selection is written directly into the grid, so the workspace is told to follow it by
    // hand.
    ws.sync_inspector();
    ws.sync();
  }
};

TEST_F(InspectorPanelTest, EmptyStateThenTheCursorRow) {
  auto* panel = ws.inspector_panel();
  ASSERT_TRUE(panel);
  // Nothing has set a cursor yet, so the hint stands in place of a row.
  EXPECT_EQ(label_text(panel, "insp-empty-text"), "Select a row to inspect");
  EXPECT_TRUE(label_text(panel, "insp-row").isEmpty());
  select(12344, 1);
  // The index counts from 0 and the label from 1, with grouped digits: index 12344 is shown as
  // 12,345, the last row.
  EXPECT_EQ(label_text(panel, "insp-row"), "row 12,345");
  ASSERT_EQ(panel->row().fields.size(), 2U);
  EXPECT_EQ(ws.inspector_editor->text_utf8(), "line\tone\ntwo");
  EXPECT_TRUE(ws.inspector_editor->isReadOnly());  // the grid takes no edits
  EXPECT_FALSE(panel->findChild<QWidget*>("insp-apply")->isVisibleTo(panel));
  // Row 0 is the one whose note is NULL, shown as a label rather than as an empty string.
  select(0, 1);
  auto* null_label = panel->findChild<QLabel*>("insp-null");
  ASSERT_TRUE(null_label);
  EXPECT_EQ(null_label->text(), "NULL");
}

TEST_F(InspectorPanelTest, CopyNullAndApplyReachTheGrid) {
  grid->edits = tavix::grid::Edits{};
  // Both the edits and the flag are set before select, because its sync decides whether the panel
  // offers the apply button and a writable editor.
  grid->editable = true;
  select(1, 1);
  auto* panel = ws.inspector_panel();
  ASSERT_TRUE(panel->findChild<QWidget*>("insp-apply")->isVisibleTo(panel));
  EXPECT_FALSE(ws.inspector_editor->isReadOnly());
  ws.inspector_editor->set_text_utf8("typed");
  QTest::mouseClick(panel->findChild<QWidget*>("insp-copy"), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "typed");  // the edited text, not the stored one
  QTest::mouseClick(panel->findChild<QWidget*>("insp-apply"), Qt::LeftButton);
  EXPECT_EQ(grid->cell_value(1, 1), "typed");
  QTest::mouseClick(panel->findChild<QWidget*>("insp-null"), Qt::LeftButton);
  // A NULL cell reads as nullopt, which keeps it apart from an empty text.
  EXPECT_EQ(grid->cell_value(1, 1), std::nullopt);
  // A picked field sticks: field 0 of the next row.
  settle();
  auto* field = panel->findChild<QWidget*>("insp-0");
  ASSERT_TRUE(field);
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_EQ(ws.inspector_field, 0U);
  select(2, 1);
  // select asked for column 1, but the picked field 0 wins: row 2 has the id "2", while following
  // the column would have given the note.
  EXPECT_EQ(ws.inspector_editor->text_utf8(), "2");
}

// A theme change repaints the open panel: its field rows and title take the
// new palette at once (no stale dark list on a light theme).
TEST_F(InspectorPanelTest, AThemeChangeRepaintsTheFields) {
  // Sets a known starting theme, so the first pixel is not left to whatever an earlier test
  // installed.
  tavix::theme::install_ui(tavix::theme::Ui{});
  tavix::theme::apply();
  select(3, 1);
  settle();
  auto* panel = ws.inspector_panel();
  auto* field = panel->findChild<QWidget*>("insp-0");
  ASSERT_TRUE(field);
  const auto panel_pixel = [&] {
    QImage shot = panel->grab().toImage();
    // The sample lies 4 pixels inside the field's right edge at half height, mapped to panel
    // coordinates because the picture is of the whole panel. Each call grabs anew, so it shows the
    // current painting.
    const QPoint at = field->mapTo(panel, QPoint(field->width() - 4, field->height() / 2));
    return shot.pixelColor(at);
  };
  // Resolves against the palette in force at the time of the call, so after a switch it gives the
  // new theme's color.
  const auto now = [](tavix::theme::PaletteEntry e) {
    return tavix::widgets::Paint(e).resolve(tavix::widgets::palette_now()).name();
  };
  const auto title_color = [&] {
    return panel->findChild<QLabel*>("insp-title")->palette().color(QPalette::WindowText);
  };
  const QColor dark_bg = panel_pixel();
  tavix::theme::set_pref(tavix::theme::Mode::Light, false);
  settle();
  // A difference alone would also pass with a wrong color, so the next check compares with the
  // exact palette entry.
  EXPECT_NE(panel_pixel(), dark_bg);
  EXPECT_EQ(panel_pixel().name(), now(tavix::theme::PaletteEntry::BgPanel));
  EXPECT_EQ(title_color().name(), now(tavix::theme::PaletteEntry::Text));
  tavix::theme::set_pref(tavix::theme::Mode::Dark, true);
  settle();
  // Going back has to restore the very same color, and it leaves the dark theme set for what runs
  // after.
  EXPECT_EQ(panel_pixel(), dark_bg);
}

}  // namespace
}  // namespace workspace_test
