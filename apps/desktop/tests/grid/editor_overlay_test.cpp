// The grid's editors as widgets, offscreen through the real key map: the
// inline editor's Enter, Tab, Escape and focus loss, a press on its list not
// reaching the grid, and the value panel's size, keys and backdrop.

#include <gtest/gtest.h>

#include "app_keys.hpp"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "app/qt_foreground.hpp"
#include "grid/editor_overlay.hpp"
#include "grid/grid_view.hpp"
#include "grid/model/data_grid.hpp"
#include "grid/paint.hpp"
#include "keys/defaults.hpp"
#include "keys/dispatch.hpp"
#include "keys/keymap.hpp"
#include "keys/keymap_filter.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "widgets/code_editor.hpp"
#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::grid {
namespace {

void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

class EditorOverlays : public testing::Test {
 protected:
  static void SetUpTestSuite() { tavix_test::install_app_keys(); }
  EditorOverlays() {
    std::vector<tavix_core::ColumnMeta> metas(3);
    metas[0].name = "id";
    metas[1].name = "size";
    metas[2].name = "doc";
    auto r = tavix_core::ResultSet::create("SELECT", metas);
    tavix_core::RowBatch batch(3);
    for (int i = 0; i < 5; ++i) {
      batch.add(std::to_string(i));
      batch.add("small");
      batch.add("{\"a\":1}");
    }
    r->append(batch);
    r->complete(tavix_core::kStatusDone);
    grid = DataGrid::create(OwnerKind::Query, ui::foreground());
    grid->set_result(r);
    ColEdit integer, size, doc;
    integer.value_class = static_cast<std::uint8_t>(ValueClass::Integer);
    size.value_class = static_cast<std::uint8_t>(ValueClass::Enum);
    size.members = {"small", "medium", "large"};
    doc.value_class = static_cast<std::uint8_t>(ValueClass::Json);
    doc.nullable = false;
    grid->col_edits = {integer, size, doc};
    grid->edits = Edits{};
    grid->editable = true;
    parent.resize(600, 400);
    view = new GridView(grid, &parent);
    view->setGeometry(0, 0, 600, 400);
    parent.show();
    parent.activateWindow();
    view->setFocus();
    view->repaint();
    settle();
  }
  void open_at(std::uint64_t row, std::size_t col) {
    grid->select_cell(row, col, false, false);
    QTest::keyClick(view, Qt::Key_Return);
    settle();
  }
  QWidget parent;
  std::shared_ptr<DataGrid> grid;
  GridView* view = nullptr;
};

TEST_F(EditorOverlays, EnterTabEscapeAndFocusLoss) {
  open_at(0, 0);
  auto* input = view->cell_editor()->input();
  ASSERT_TRUE(view->cell_editor()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), input);
  input->selectAll();
  QTest::keyClicks(input, "x");
  QTest::keyClick(input, Qt::Key_Return);
  settle();
  // Invalid: the editor stays with its message, the cursor stays.
  ASSERT_TRUE(grid->cell_editor());
  EXPECT_EQ(*grid->cell_editor()->error, "Whole number expected");
  EXPECT_EQ(grid->sel.cursor.row, 0U);
  input->selectAll();
  QTest::keyClicks(input, "7");
  QTest::keyClick(input, Qt::Key_Return);
  settle();
  EXPECT_FALSE(grid->cell_editor());
  EXPECT_EQ(grid->cell_value(0, 0), "7");
  EXPECT_EQ(grid->sel.cursor.row, 1U);  // one row down
  EXPECT_EQ(QApplication::focusWidget(), view);
  // Tab commits and moves right; Escape drops without staging.
  open_at(2, 0);
  input->selectAll();
  QTest::keyClicks(input, "9");
  QTest::keyClick(input, Qt::Key_Tab);
  settle();
  EXPECT_EQ(grid->cell_value(2, 0), "9");
  EXPECT_EQ(grid->sel.cursor.col, 1U);
  open_at(3, 0);
  QTest::keyClicks(view->cell_editor()->input(), "5");
  QTest::keyClick(view->cell_editor()->input(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(grid->cell_editor());
  EXPECT_EQ(grid->cell_value(3, 0), "3");
  // Losing the focus commits; an invalid text keeps the editor open.
  open_at(4, 0);
  view->cell_editor()->input()->setText("oops");
  grid->editor_typed("oops", 4);
  view->setFocus();
  settle();
  ASSERT_TRUE(grid->cell_editor());
  EXPECT_TRUE(grid->cell_editor()->error);
}

TEST_F(EditorOverlays, EnumPickStaysInTheOverlay) {
  open_at(1, 1);
  auto* medium = view->cell_editor()->findChild<QWidget*>("enum-1");
  ASSERT_TRUE(medium);
  const auto before = grid->sel;
  QTest::mouseClick(medium, Qt::LeftButton);
  settle();
  EXPECT_EQ(grid->cell_value(1, 1), "medium");
  EXPECT_EQ(grid->sel, before);  // the press did not reach the grid
  EXPECT_FALSE(grid->cell_editor());
}

TEST_F(EditorOverlays, ValuePanelSizeKeysAndBackdrop) {
  open_at(0, 2);  // a JSON cell opens the panel
  auto* panel = view->value_editor();
  ASSERT_TRUE(panel->isVisible());
  auto* box = panel->findChild<QWidget*>("value-editor");
  EXPECT_EQ(box->width(), 516);  // 86 % of 600
  EXPECT_EQ(panel->editor()->text_utf8(), "{\n  \"a\": 1\n}");
  // The header's icon: braces for JSON, a pencil for any other value.
  auto header_icon = [&]() -> std::string {
    for (auto* icon : panel->findChildren<widgets::IconView*>())
      if (icon->objectName().startsWith("ve-icon") && icon->isVisibleTo(panel)) return icon->icon_name().toStdString();
    return "";
  };
  EXPECT_EQ(header_icon(), "icons/braces.svg");
  // Set NULL on a NOT NULL column: the message, still open.
  QTest::mouseClick(panel->findChild<QWidget*>("ve-null"), Qt::LeftButton);
  settle();
  EXPECT_EQ(*grid->value_editor()->error, "This column is NOT NULL");
  // A press inside the panel keeps it; Escape closes without staging.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  EXPECT_TRUE(grid->value_editor());
  panel->editor()->setFocus();
  QTest::keyClick(panel->editor(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(grid->value_editor());
  EXPECT_EQ(grid->edits->count(), 0U);
  // cmd-enter applies; the backdrop closes.
  open_at(1, 2);
  panel->editor()->set_text_utf8("{\"a\":2}");
  QTest::keyClick(panel->editor(), Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_EQ(grid->cell_value(1, 2), "{\"a\":2}");
  open_at(2, 2);
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, 2));
  settle();
  EXPECT_FALSE(grid->value_editor());
  grid->select_cell(3, 0, false, false);
  grid->open_value_editor();
  settle();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(header_icon(), "icons/pencil.svg");
}

TEST_F(EditorOverlays, ThePaintShowsTheHoveredLinkAndHidesTheEditedText) {
  grid->col_refs().resize(3);
  grid->col_refs()[0] = ColRef{"", "users", "id"};
  view->repaint();
  settle();
  const Geom& g = *grid->geom();
  auto cell = [&](std::uint64_t row, std::size_t col) {
    return QRectF(g.gutter_width + g.edges[col], g.header_height + g.row_height * static_cast<float>(row),
                  g.edges[col + 1] - g.edges[col], g.row_height)
        .toAlignedRect();
  };
  // The grid's own paint, without the editor widgets over it.
  auto frame = [&] {
    QImage image(view->size(), QImage::Format_ARGB32);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
  };
  const QColor accent = qcolor(widgets::palette_now().accent());
  auto accent_pixels = [&](const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                std::abs(c.blue() - accent.blue()) <
            60)
          ++n;
      }
    return n;
  };
  // The pointer on row 3's arrow: that arrow alone turns accent.
  const QRect linked = cell(3, 0);
  QTest::mouseMove(view, QPoint(linked.right() - 6, linked.center().y()));
  settle();
  EXPECT_EQ(grid->hover_link, (CellPos{3, 0}));
  QImage hovered = frame();
  EXPECT_GT(accent_pixels(hovered, linked), 0);
  EXPECT_EQ(accent_pixels(hovered, cell(2, 0)), 0);
  QTest::mouseMove(view, QPoint(linked.left() + 4, linked.center().y()));
  settle();
  EXPECT_FALSE(grid->hover_link);
  EXPECT_EQ(accent_pixels(frame(), linked), 0);

  // The open editor's cell paints no text of its own.
  auto inked = [&](const QImage& image, QRect r) {
    r.adjust(4, 4, -4, -4);  // inside the cursor's outline
    const QRgb ground = image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (image.pixel(x, y) != ground) return true;
    return false;
  };
  EXPECT_TRUE(inked(frame(), cell(1, 1)));
  open_at(1, 1);
  ASSERT_TRUE(grid->cell_editor());
  EXPECT_FALSE(inked(frame(), cell(1, 1)));
  EXPECT_TRUE(inked(frame(), cell(2, 1)));
}

}  // namespace
}  // namespace tavix::grid
