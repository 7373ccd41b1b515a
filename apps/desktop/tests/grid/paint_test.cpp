// The grid painter on a QImage: the metrics it writes to Geom, and sampled
// pixels of fills, selection, cursor, cell styles, header markers and thumbs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

#include "grid/paint.hpp"
#include "grid_results.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "theme/themes.hpp"

namespace tavix::grid {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::ResultSet;

// Defaults let a test name just what it cares about: {"a"} is a text column with no type name and
// no key.
struct Col {
  const char* name;
  std::uint8_t kind = tavix_core::kKindText;
  const char* type = "";
  bool pk = false;
};

// Builds a result from plain literals, where a null pointer is SQL NULL. With finish false the
// rows argument is ignored and the result stays incomplete.
std::shared_ptr<ResultSet> result_of(const std::vector<Col>& cols, const std::vector<std::vector<const char*>>& rows,
                                     bool finish = true) {
  std::vector<ColumnMeta> metas;
  for (const auto& c : cols) {
    ColumnMeta m = test::column_meta(c.name, c.kind);
    m.type_name = c.type;
    m.primary_key = c.pk;
    metas.push_back(m);
  }
  if (!finish) return ResultSet::create("SELECT", metas);  // still loading, no rows
  return test::finished_result(std::move(metas), rows);
}

// The common starting snapshot, which tests then adjust. The painter takes it as const but reports
// its metrics through the shared Geom, so a snapshot needs one of its own. Widths may cover fewer
// columns than the result has.
Snapshot base(std::shared_ptr<ResultSet> result, std::vector<float> widths = {}) {
  Snapshot s;
  s.palette = theme::THEMES[theme::kTavixDark].palette();
  s.result = std::move(result);
  s.widths = std::move(widths);
  s.geom = std::make_shared<Geom>();
  s.empty_text = std::make_shared<const std::string>("No results");
  s.focused = true;
  return s;
}

// The painted image with a copy of the metrics, so that tests can compute sample points from what
// the painter reported. Coordinates are truncated to whole pixels.
struct Frame {
  QImage image;
  Geom geom;
  QRgb at(float x, float y) const { return image.pixel(static_cast<int>(x), static_cast<int>(y)); }
};

Frame paint(const Snapshot& s, int w = 600, int h = 300) {
  Frame f{QImage(w, h, QImage::Format_ARGB32_Premultiplied), {}};
  // An area the painter leaves untouched stays magenta and cannot pass for the background colour.
  f.image.fill(Qt::magenta);
  QPainter p(&f.image);
  paint_grid(p, QRectF(0, 0, w, h), s);
  // Painting has to end before the image is handed to the caller.
  p.end();
  // Copied after painting, because paint_grid is what fills in the metrics.
  f.geom = *s.geom;
  return f;
}

// The colour a fill of `top` over `under` gives, as the painter composes it.
QRgb over(const QColor& under, const QColor& top) {
  // Blending goes through QPainter in the same premultiplied format as the frame, so rounding
  // agrees and tests can compare colours for equality instead of with a tolerance.
  QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
  one.fill(under);
  QPainter p(&one);
  p.fillRect(QRect(0, 0, 1, 1), top);
  p.end();
  return one.pixel(0, 0);
}

// Sum of the red, green and blue differences, from 0 to 765; alpha is ignored. A tolerance of 60
// thus allows 20 on each channel, enough to catch antialiased text.
int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Columns (x range) of the pixels close to `color` inside a box.
struct Ink {
  // Both bounds are inclusive and stay -1 while nothing matched, so check count before relying on
  // them.
  int left = -1, right = -1, count = 0;
};
// Scans the box from its top left up to, but not including, its right and bottom. The box is not
// clipped, so it has to lie inside the image.
Ink ink(const Frame& f, QRectF box, QRgb color, int tolerance = 24) {
  Ink out;
  for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y)
    for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x)
      if (distance(f.image.pixel(x, y), color) <= tolerance) {
        if (out.left < 0 || x < out.left) out.left = x;
        out.right = std::max(out.right, x);
        ++out.count;
      }
  return out;
}

TEST(GridPaintMetrics, RowsHeaderGutterAndEdgesFollowTheZoom) {
  struct Case {
    float zoom;
    float row, header;
    std::vector<float> edges;
  };
  // Widths are given at zoom 1 and edges come out scaled, starting at 0 rather than at the gutter.
  // At 1.5 the widths 100, 50 and the default 100 become 150, 75 and 150, so the edges are 0, 150,
  // 225 and 375.
  const Case cases[] = {
      {1.0F, 26, 30, {0, 100, 150, 250}},
      {2.0F, 52, 60, {0, 200, 300, 500}},
      {1.5F, 39, 45, {0, 150, 75 + 150, 150 + 75 + 150}},
  };
  for (const auto& c : cases) {
    auto s = base(result_of({{"a"}, {"b"}, {"c"}}, {{"1", "2", "3"}}), {100, 50});  // the third has no width
    s.zoom = c.zoom;
    const Frame f = paint(s);
    EXPECT_EQ(f.geom.row_height, c.row) << c.zoom;
    EXPECT_EQ(f.geom.header_height, c.header) << c.zoom;
    EXPECT_EQ(f.geom.edges, c.edges) << c.zoom;
    EXPECT_EQ(f.geom.width, 600);
    // Only a lower bound, since the real advance depends on the font installed.
    EXPECT_GT(f.geom.char_advance, 3 * c.zoom);
  }
}

TEST(GridPaintMetrics, GutterGrowsWithTheDigitsOfTheRowCount) {
  struct Case {
    std::uint64_t rows;
    float advance, zoom, width;
  };
  const Case cases[] = {
      {5, 7.2F, 1, 40},       // two digits at least, 40 at zoom 1
      {0, 7.2F, 1, 40},       // no rows counts as one
      {100000, 7.2F, 1, 56},  // six digits
      {5, 7.2F, 2, 80},       // the minimum scales
      {5, NAN, 1, 40},        // NaN is ignored by the maximum
  };
  // NaN never compares equal to anything, so the last case would fail if the bad advance reached
  // the result.
  for (const auto& c : cases) EXPECT_EQ(gutter_width(c.rows, c.advance, c.zoom), c.width) << c.rows;
}

TEST(GridPaintStates, NoResultShowsTheEmptyTextCentredAndStillWritesTheHeader) {
  auto s = base(nullptr);
  const Frame f = paint(s);
  EXPECT_EQ(f.geom.header_height, 30);
  EXPECT_EQ(f.geom.row_height, 26);
  const QRgb bg = qcolor(s.palette.bg_app()).rgb();
  // Two opposite corners, far from the centred text, show that the background covers the whole
  // frame.
  EXPECT_EQ(f.at(3, 3), bg);
  EXPECT_EQ(f.at(590, 290), bg);
  // A band across the full width around the middle height of 150, so text that is off centre is
  // still found and measured.
  const Ink text = ink(f, QRectF(0, 130, 600, 40), qcolor(s.palette.text_dim()).rgb(), 60);
  ASSERT_GT(text.count, 0);
  EXPECT_NEAR((text.left + text.right) / 2.0, 300, 4);
}

TEST(GridPaintStates, EmptyResultMessagesWaitForTheEnd) {
  struct Case {
    const char* name;
    std::vector<Col> cols;
    bool finished;
    bool message;
  };
  // An unfinished result may still receive rows, so calling it empty would be premature; the last
  // case expects a blank body.
  const Case cases[] = {
      {"done, columns, no rows", {{"a"}}, true, true},
      {"done, no columns", {}, true, true},
      {"still loading", {{"a"}}, false, false},
  };
  for (const auto& c : cases) {
    auto s = base(result_of(c.cols, {}, c.finished));
    const Frame f = paint(s);
    const float cl = f.geom.gutter_width, ct = f.geom.header_height;
    // The message is looked for at the top left of the body, just below the header and right of
    // the gutter.
    const Ink text = ink(f, QRectF(cl + 16, ct + 12, 120, 20), qcolor(s.palette.text_dim()).rgb(), 60);
    EXPECT_EQ(text.count > 0, c.message) << c.name;
  }
}

TEST(GridPaintCells, RowFillsForZebraStagedRowsAndModifiedCells) {
  auto s = base(result_of({{"a"}, {"b"}}, {{"x", "y"}, {"x", "y"}, {"x", "y"}, {"x", "y"}}), {100, 100});
  Edits edits;
  // Row 2 is both deleted and modified to check how the two fills stack; row 3 is modified on a
  // zebra stripe.
  edits.deleted.set(2, true);
  edits.set(2, 1, "z");  // a deleted row keeps its modified cell
  edits.set(3, 0, "w");
  // The inserted row appears after the four loaded ones, as row 4. Its first cell is unset and its
  // second is explicitly NULL.
  edits.inserted.push_back({InsertCell{}, InsertCell{true, std::nullopt}});
  // The snapshot holds a plain pointer, so edits must outlive the paint call.
  s.edits = &edits;
  const Frame f = paint(s);
  const auto& p = s.palette;
  const float cl = f.geom.gutter_width, ct = f.geom.header_height, rh = f.geom.row_height;
  // Samples 90 px into a 100 px column and 3 px below the row's top, clear of the short text at
  // the left and of the lines between cells.
  auto sample = [&](int row, int col) { return f.at(cl + 100 * col + 90, ct + rh * row + 3); };
  struct Case {
    int row, col;
    QRgb color;
  };
  const Case cases[] = {
      {0, 0, qcolor(p.bg_app()).rgb()},
      {1, 0, over(qcolor(p.bg_app()), qcolor(p.grid_zebra()))},
      {2, 0, over(qcolor(p.bg_app()), qcolor(p.edit_deleted()))},
      {2, 1, over(over(qcolor(p.bg_app()), qcolor(p.edit_deleted())), qcolor(p.edit_modified()))},
      {3, 0, over(over(qcolor(p.bg_app()), qcolor(p.grid_zebra())), qcolor(p.edit_modified()))},
      {3, 1, over(qcolor(p.bg_app()), qcolor(p.grid_zebra()))},
      {4, 0, over(qcolor(p.bg_app()), qcolor(p.edit_inserted()))},
  };
  // The expected colours are layered in painting order: background, then the row fill, then the
  // modified cell. With translucent fills another order would give another colour.
  for (const auto& c : cases) EXPECT_EQ(sample(c.row, c.col), c.color) << c.row << "," << c.col;
  // The deleted row's text is struck through in danger.
  const Ink strike = ink(f, QRectF(cl, ct + rh * 2 + rh / 2 - 1, 100, 3), qcolor(p.danger()).rgb(), 30);
  EXPECT_GT(strike.count, 3);
  // Gutter labels: "−" in danger for the deleted row, "+" in success for the inserted one.
  EXPECT_GT(ink(f, QRectF(0, ct + rh * 2, cl, rh), qcolor(p.danger()).rgb(), 150).count, 0);
  // An ordinary row is the control: it shows that the wide tolerance of 150 does not pick up a
  // normal row number.
  EXPECT_EQ(ink(f, QRectF(0, ct + rh * 1, cl, rh), qcolor(p.danger()).rgb(), 150).count, 0);
  EXPECT_GT(ink(f, QRectF(0, ct + rh * 4, cl, rh), qcolor(p.success()).rgb(), 60).count, 0);
}

TEST(GridPaintCells, SelectionAndCursorInBothFocusStates) {
  for (bool focused : {true, false}) {
    auto s = base(result_of({{"a"}, {"b"}, {"c"}}, {{"", "", ""}, {"", "", ""}, {"", "", ""}}), {100, 100, 100});
    s.focused = focused;
    // Anchor and cursor span rows 0 and 1 of columns 0 and 1; the added rectangle is the single
    // cell (2, 2).
    s.sel.has_cursor = true;
    s.sel.anchor = {0, 0};
    s.sel.cursor = {1, 1};
    s.sel.added.push_back({{2, 2}, {2, 2}});
    const Frame f = paint(s);
    const auto& p = s.palette;
    const float cl = f.geom.gutter_width, ct = f.geom.header_height, rh = f.geom.row_height;
    const QColor sel = focused ? qcolor(p.selection()) : qcolor(p.selection(), 0.6F);
    EXPECT_EQ(f.at(cl + 50, ct + 4), over(qcolor(p.bg_app()), sel)) << focused;
    EXPECT_EQ(f.at(cl + 250, ct + 2 * rh + 4), over(qcolor(p.bg_app()), sel)) << focused;
    // Cell (0, 2) has a selected row and a selected column but lies in neither rectangle, so it
    // must stay plain.
    EXPECT_EQ(f.at(cl + 250, ct + 4), qcolor(p.bg_app()).rgb()) << focused;
    // The cursor's border at the left of cell (1, 1).
    const QRgb border = (focused ? qcolor(p.selection_border()) : qcolor(p.border_strong())).rgb();
    // The border reaches one pixel left of the column edge, into the neighbouring cell.
    EXPECT_EQ(f.at(cl + 100 - 1, ct + rh + rh / 2), border) << focused;
    // Header cells of selected columns are tinted; the gutter of selected rows too.
    EXPECT_NE(f.at(cl + 95, 3), f.at(cl + 295 + 100, 3)) << focused;
    EXPECT_NE(f.at(3, ct + 3), qcolor(p.bg_panel()).rgb()) << focused;
  }
}

TEST(GridPaintCells, ValueStylesAndAlignment) {
  // The numeric column holds a number, a NULL and another number; the text column a NULL, an empty
  // string and ordinary text.
  auto s = base(result_of({{"n", tavix_core::kKindInteger}, {"t"}}, {{"12345", nullptr}, {nullptr, ""}, {"7", "text"}}),
                {120, 120});
  Edits edits;
  // This becomes row 3, after the three loaded rows, with its first cell unset.
  edits.inserted.push_back({InsertCell{}, InsertCell{true, std::string("v")}});
  s.edits = &edits;
  const Frame f = paint(s);
  const auto& p = s.palette;
  const float cl = f.geom.gutter_width, ct = f.geom.header_height, rh = f.geom.row_height;
  // One pixel short at the right and bottom to keep the lines between cells out of the
  // measurement.
  auto cell = [&](int row, int col) { return QRectF(cl + 120 * col, ct + rh * row, 119, rh - 1); };
  // A number ends 8 px before the right edge in the number colour.
  const Ink num = ink(f, cell(0, 0), qcolor(p.cell_number()).rgb(), 60);
  ASSERT_GT(num.count, 0);
  // Numbers are right-aligned. The 2 px of slack cover the blank space a font leaves beside a
  // digit.
  EXPECT_NEAR(num.right, cl + 120 - 8, 2);
  // NULL: left-aligned, also in a numeric column.
  const Ink null_num = ink(f, cell(1, 0), qcolor(p.cell_null()).rgb(), 60);
  ASSERT_GT(null_num.count, 0);
  EXPECT_NEAR(null_num.left, cl + 8, 2);
  EXPECT_GT(ink(f, cell(0, 1), qcolor(p.cell_null()).rgb(), 60).count, 0);
  // '' in the dim colour, left-aligned.
  const Ink empty = ink(f, cell(1, 1), qcolor(p.text_dim()).rgb(), 60);
  ASSERT_GT(empty.count, 0);
  EXPECT_NEAR(empty.left, cl + 120 + 8, 4);
  // DEFAULT of an unset inserted cell in the dim colour.
  EXPECT_GT(ink(f, cell(3, 0), qcolor(p.text_dim()).rgb(), 60).count, 0);
  EXPECT_GT(ink(f, cell(2, 1), qcolor(p.text()).rgb(), 60).count, 0);
}

TEST(GridPaintCells, BadgeCheckboxArrowAndTheEditedCell) {
  auto s = base(result_of({{"j", tavix_core::kKindJson}, {"b"}, {"l"}}, {{"{\"a\":1}", "1", "9"}, {"[]", "0", "8"}}),
                {150, 150, 150});
  // Both lists are indexed by column: column 1 draws checkboxes and column 2 link arrows.
  s.check_cols = {false, true, false};
  s.link_cols = {false, false, true};
  s.hover_link = CellPos{1, 2};
  // The edited cell and the hovered link share column 2 but not a row, so each state can be
  // checked apart from the other.
  s.editing = CellPos{0, 2};
  const Frame f = paint(s, 700, 200);
  const auto& p = s.palette;
  const float cl = f.geom.gutter_width, ct = f.geom.header_height, rh = f.geom.row_height;
  // Badge: sql.function at 0.18 behind "{}", starting 8 px into the cell.
  const float by = ct + (rh - 14) / 2;
  EXPECT_EQ(f.at(cl + 8 + 1, by + 7), over(qcolor(p.bg_app()), qcolor(p.sql_function(), 0.18F)));
  // Checked box filled with accent; unchecked has no fill inside its border.
  EXPECT_EQ(f.at(cl + 150 + 8 + 2, ct + (rh - 13) / 2 + 2), qcolor(p.accent()).rgb());
  // Row 1 is a zebra row, so an unchecked box with no fill shows the stripe and not the plain
  // background.
  const QRgb zebra = over(qcolor(p.bg_app()), qcolor(p.grid_zebra()));
  EXPECT_EQ(f.at(cl + 150 + 8 + 6, ct + rh + (rh - 13) / 2 + 3), zebra);
  // Link arrow: ends near 6 px left of the edge; hovered in accent with its pill.
  const Ink arrow = ink(f, QRectF(cl + 300, ct + rh, 150, rh), qcolor(p.accent()).rgb(), 60);
  ASSERT_GT(arrow.count, 0);
  EXPECT_LE(arrow.right, cl + 450 - 5);
  EXPECT_GE(arrow.left, cl + 450 - 40);
  // The edited cell shows no text (no arrow either).
  EXPECT_EQ(ink(f, QRectF(cl + 300, ct, 149, rh - 1), qcolor(p.text_dim()).rgb(), 60).count, 0);
}

TEST(GridPaintHeader, SortMarkersTypeNamesAndKeyColumns) {
  const auto& pal = theme::THEMES[theme::kTavixDark].palette();
  // Paints a two-column grid with the given sort list and measures the accent pixels in one header
  // cell. The 199 px box stops short of the next column.
  auto accent_left = [&](std::vector<std::pair<std::size_t, bool>> sort, std::size_t col) {
    auto s = base(result_of({{"id", 0, "INT", true}, {"name", 3, "VARCHAR"}}, {{"1", "a"}}), {200, 200});
    s.sort = std::move(sort);
    const Frame f = paint(s);
    return ink(f, QRectF(f.geom.gutter_width + 200 * col, 0, 199, f.geom.header_height), qcolor(pal.accent()).rgb(),
               60);
  };
  EXPECT_EQ(accent_left({}, 0).count, 0);
  const Ink single = accent_left({{0, true}}, 0);
  const Ink numbered = accent_left({{0, true}, {1, false}}, 0);
  ASSERT_GT(single.count, 0);
  // The marker is anchored at its right end, so the order number added for a multi-column sort
  // makes it grow to the left.
  EXPECT_NEAR(single.right, numbered.right, 1);
  EXPECT_LT(numbered.left, single.left);  // "▲1" is wider than "▲"
  EXPECT_GT(accent_left({{0, true}, {1, false}}, 1).count, 0);

  // The key column's name in warning; the type name only when it fits with 40 to spare.
  for (float w : {200.0F, 60.0F}) {
    auto s = base(result_of({{"id", 0, "VARCHAR", true}}, {{"1"}}), {w});
    const Frame f = paint(s);
    const float cl = f.geom.gutter_width;
    EXPECT_GT(ink(f, QRectF(cl, 0, 40, 30), qcolor(pal.warning()).rgb(), 60).count, 0);
    // The type name sits at the right of the header, so searching the right half keeps the column
    // name out of the result.
    const Ink type = ink(f, QRectF(cl + w / 2, 0, w / 2 - 1, 30), qcolor(pal.text_dim()).rgb(), 40);
    // At 60 px, keeping 40 free leaves 20 for "id" and "VARCHAR" together, too little, so the type
    // is dropped; at 200 px both fit.
    EXPECT_EQ(type.count > 0, w > 100) << w;
  }
}

TEST(GridPaintThumbs, VerticalThumbKeepsItsMinimumAndFollowsTheScroll) {
  // Enough rows that a proportional thumb would be a fraction of a pixel: 260 * 260 / 260000 =
  // 0.26. That forces the minimum length of 28.
  std::vector<std::vector<const char*>> rows(10000, {"x"});
  for (float scroll : {0.0F, -1.0F}) {
    auto s = base(result_of({{"a"}}, rows), {2000});
    const float content = 10000 * 26.0F, view = 300 - 30 - 10;
    // -1 marks the pass at the end of the scroll range, whose value depends on the content height:
    // 260000 - 260 = 259740.
    if (scroll < 0) scroll = content - view;
    s.scroll = {0, scroll};
    const Frame f = paint(s);
    const QRgb thumb = over(qcolor(s.palette.bg_app()), qcolor(s.palette.text_dim(), 0.45F));
    // The thumb is inset by 2 px. Its top is 32 at the start and 30 + (260 - 28) + 2 = 264 at the
    // end.
    const float top = 30 + (scroll == 0 ? 0 : view - 28) + 2;
    EXPECT_EQ(f.at(600 - 10 + 5, top + 12), thumb) << scroll;
    // A second probe just outside the thumb, at y 72 or 254, shows that it is short and has moved
    // with the scroll.
    EXPECT_NE(f.at(600 - 10 + 5, scroll == 0 ? top + 40 : top - 10), thumb) << scroll;
    // The horizontal thumb of a 2000 px column.
    EXPECT_EQ(f.at(f.geom.gutter_width + (scroll == 0 ? 20 : 20), 300 - 10 + 5),
              over(qcolor(s.palette.bg_app()), qcolor(s.palette.text_dim(), 0.45F)));
  }
}

// The test runs itself again in a child process with TAVIX_DEV_PROFILE=1;
// the child (TAVIX_GRID_PROFILE_CHILD set) paints 500 frames and ends.
TEST(GridPaintProfile, ProfileLinesEvery240Frames) {
  // This check has to come first: without the early return the child would start a child of its
  // own, and so on.
  if (qEnvironmentVariableIsSet("TAVIX_GRID_PROFILE_CHILD")) {
    auto s = base(result_of({{"a"}}, {{"1"}}), {100});
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // 500 is 2 * 240 + 20; the last 20 frames do not fill a window and must print nothing.
    for (int i = 0; i < 500; ++i) {
      // Constructed inside the loop so that its destructor ends painting before the next painter
      // opens the same image.
      QPainter p(&image);
      paint_grid(p, QRectF(0, 0, 200, 100), s);
    }
    return;
  }
  QProcess child;
  // Starts from the inherited environment, so the child keeps settings such as library paths, and
  // adds to it.
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVIX_DEV_PROFILE", "1");
  env.insert("TAVIX_GRID_PROFILE_CHILD", "1");
  // The offscreen platform lets the child run without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=GridPaintProfile.ProfileLinesEvery240Frames"});
  // Waits up to 60 seconds. It is an ASSERT because the exit code and the output mean nothing
  // until the process has ended.
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0);
  const QString err = QString::fromUtf8(child.readAllStandardError());
  const QRegularExpression line(R"(\[tavix\] grid paint mean \d+\.\d\d ms, max \d+\.\d\d ms\n)");
  EXPECT_EQ(err.count(line), 2) << err.toStdString();  // 500 frames: two windows of 240
}

}  // namespace
}  // namespace tavix::grid
