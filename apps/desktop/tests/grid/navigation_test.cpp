// The grid's interaction model without a window: selection lists, cursor
// moves, keys, hit testing, scroll limits, column fitting, the header
// tooltip delay, mouse presses and drags, and the sort and search jobs with
// their staleness rules on a hand-driven background executor.

#include <gtest/gtest.h>

#include "grid/model/data_grid.hpp"
#include "grid_results.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::grid {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::ResultSet;

std::shared_ptr<ResultSet> table(std::size_t rows, std::size_t cols, std::uint8_t kind = tavix_core::kKindText) {
  std::vector<ColumnMeta> metas;
  for (std::size_t c = 0; c < cols; ++c) {
    ColumnMeta m;
    m.name = "c" + std::to_string(c);
    m.kind = kind;
    metas.push_back(m);
  }
  auto r = ResultSet::create("SELECT", metas);
  tavix_core::RowBatch b(cols);
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t c = 0; c < cols; ++c) b.add("r" + std::to_string(i) + "c" + std::to_string(c));
  if (rows) r->append(b);
  r->complete(tavix_core::kStatusDone);
  return r;
}

std::shared_ptr<ResultSet> column(const std::vector<const char*>& values, std::uint8_t kind) {
  std::vector<std::vector<const char*>> rows;
  rows.reserve(values.size());
  for (const char* v : values) rows.push_back({v});
  return test::finished_result({test::column_meta("v", kind)}, rows);
}

// A grid as painted in a 500 x 500 frame at the origin: gutter 40, header 30,
// rows 26, columns 100 wide.
struct Fixture {
  ui::ManualForeground fg;
  std::shared_ptr<DataGrid> grid;
  std::vector<std::string> toasts;
  DataGrid::Subscription sub;
  explicit Fixture(std::shared_ptr<ResultSet> r, OwnerKind owner = OwnerKind::Query, GridServices services = {}) {
    grid = DataGrid::create(owner, fg, std::move(services));
    grid->set_result(std::move(r));
    for (auto& w : grid->col_widths()) w = 100;
    layout();
    sub = grid->subscribe([this](const GridEvent& e) {
      if (auto* t = std::get_if<grid_event::Toast>(&e)) toasts.push_back(t->text);
    });
  }
  void layout(float width = 500, float height = 500) {
    Geom& g = *grid->geom();
    g.x = g.y = 0;
    g.width = width;
    g.height = height;
    g.gutter_width = 40;
    g.header_height = 30;
    g.row_height = 26;
    g.edges = {0};
    for (float w : grid->col_widths()) g.edges.push_back(g.edges.back() + w);
  }
  void settle() {
    while (fg.run_background() + fg.drain() > 0) {
    }
  }
};

TEST(GridSelection, RowsAndColsOfAddedAndOverlappingRectangles) {
  Sel s;
  EXPECT_TRUE(s.rects().empty());
  s.added.push_back({{0, 0}, {0, 0}});
  EXPECT_TRUE(s.rects().empty());  // no cursor: nothing, whatever was added
  s.has_cursor = true;
  s.anchor = {5, 2};
  s.cursor = {3, 1};
  s.added = {{{1, 4}, {2, 4}}, {{4, 0}, {6, 0}}};
  EXPECT_EQ(s.rows(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(s.cols(), (std::vector<std::size_t>{0, 1, 2, 4}));
  EXPECT_TRUE(s.contains(4, 2));
  EXPECT_FALSE(s.contains(0, 0));
}

TEST(GridSelection, CursorMovesAndPageSteps) {
  Fixture f(table(100, 5));
  auto& g = *f.grid;
  g.move_by(1, 0, false);  // no cursor: from (0, 0)
  EXPECT_EQ(g.sel.cursor, (CellPos{1, 0}));
  g.move_by(-50, -50, false);
  EXPECT_EQ(g.sel.cursor, (CellPos{0, 0}));
  g.select_cell(5, 2, false, false);
  for (int i = 0; i < 3; ++i) g.move_by(1, 0, true);
  EXPECT_EQ(g.sel.rows(), (std::vector<std::uint64_t>{5, 6, 7, 8}));
  EXPECT_EQ(g.sel.cols(), std::vector<std::size_t>{2});
  EXPECT_EQ(g.sel.anchor, (CellPos{5, 2}));
  // An added rectangle keeps the old one; a plain move collapses all.
  g.select_cell(20, 4, false, true);
  EXPECT_EQ(g.sel.added.size(), 1U);
  EXPECT_EQ(g.sel.anchor, (CellPos{20, 4}));
  g.select_cell(500, 9, false, false);  // clamped
  EXPECT_EQ(g.sel.cursor, (CellPos{99, 4}));
  EXPECT_TRUE(g.sel.added.empty());
  // Scrolled into view: the last row ends at the bottom strip.
  EXPECT_FLOAT_EQ(g.scroll.second, 100 * 26 - 460);
  // A row added (Ctrl+N) from the top is scrolled into view as well.
  g.select_cell(0, 0, false, false);
  ASSERT_FLOAT_EQ(g.scroll.second, 0);
  g.edits = Edits{};
  g.insert_row();
  EXPECT_EQ(g.sel.cursor, (CellPos{100, 0}));
  EXPECT_FLOAT_EQ(g.scroll.second, 101 * 26 - 460);
  g.discard_edits();
  g.edits.reset();
  // Page: floor(460 / 26) - 1 = 16 rows; a tiny viewport moves one.
  EXPECT_EQ(g.page_step(), 16);
  f.layout(500, 80);
  EXPECT_EQ(g.page_step(), 1);
  // Escape collapses, then leaves the key to the enclosing views.
  g.select_cell(3, 0, false, false);
  g.move_by(2, 2, true);
  EXPECT_TRUE(g.escape());
  EXPECT_EQ(g.sel.anchor, g.sel.cursor);
  EXPECT_FALSE(g.escape());
  g.select_all();
  EXPECT_EQ(g.sel.rects(), (std::vector<SelRect>{{{0, 0}, {99, 4}}}));
}

TEST(GridKeys, TypedTextEditsOrExplains) {
  struct Case {
    const char* name;
    bool editable;
    std::string text;
    bool modified;
    bool stops, edits, toast;
  };
  const Case cases[] = {
      {"letter, editable", true, "a", false, true, true, false},
      {"letter with command", true, "a", true, false, false, false},
      {"tab character", true, "\t", false, false, false, false},
      {"carriage return", true, "\r", false, false, false, false},
      {"C1 control", true, "\xC2\x85", false, false, false, false},
      {"accented letter", true, "é", false, true, true, false},
      {"letter, read-only", false, "a", false, false, false, true},
      {"control, read-only", false, "\x7F", false, false, false, false},
  };
  for (const auto& c : cases) {
    std::optional<std::string> began;
    GridServices services;
    services.begin_edit = [&](DataGrid&, std::optional<std::string> t) { began = t.value_or("<enter>"); };
    Fixture f(table(3, 2), OwnerKind::Query, services);
    f.grid->editable = c.editable;
    f.grid->readonly_reason = "This result can't be edited";
    f.grid->select_cell(0, 0, false, false);
    EXPECT_EQ(f.grid->on_key(c.text, c.modified), c.stops) << c.name;
    EXPECT_EQ(began.has_value(), c.edits) << c.name;
    if (began) {
      EXPECT_EQ(*began, c.text) << c.name;
    }
    EXPECT_EQ(f.toasts.size(), c.toast ? 1U : 0U) << c.name;
  }
}

TEST(GridHit, PointsByArea) {
  Fixture f(table(10, 3));
  f.grid->col_widths()[1] = 0;  // hidden: shares its left edge with column 0's right
  f.grid->col_refs()[2] = ColRef{"", "t", "id"};
  f.layout();
  // edges: 0, 100, 100, 200
  struct Case {
    const char* name;
    float x, y;
    Hit hit;
  };
  const Case cases[] = {
      {"4 px from an edge", 40 + 100 + 4, 10, hit::Edge{0}},
      {"4.5 px is the header", 40 + 100 + 4.5F, 10, hit::Header{2}},
      {"edge 0 is no handle", 40 + 2, 10, hit::Header{0}},
      {"right of the last column", 40 + 250, 10, hit::Nothing{}},
      {"top-left corner", 10, 10, hit::Corner{}},
      {"bottom-right corner", 495, 495, hit::Corner{}},
      {"right strip", 495, 100, hit::VScrollbar{}},
      {"header above the right strip", 495, 10, hit::Nothing{}},
      {"bottom strip", 100, 495, hit::HScrollbar{}},
      {"bottom strip under the gutter", 10, 495, hit::Nothing{}},  // no row 17
      {"gutter", 10, 30 + 26 * 3 + 1, hit::Gutter{3}},
      {"cell", 40 + 50, 30 + 1, hit::Cell{0, 0, false}},
      {"link zone", 40 + 190, 30 + 26 + 1, hit::Cell{1, 2, true}},
      {"below the last row", 100, 30 + 26 * 10 + 1, hit::Nothing{}},
      {"outside", -1, 10, hit::Nothing{}},
  };
  for (const auto& c : cases) EXPECT_EQ(f.grid->hit(c.x, c.y), c.hit) << c.name;
  // With enough rows the bottom strip under the gutter is the gutter row.
  Fixture tall(table(40, 3));
  EXPECT_EQ(tall.grid->hit(10, 495), Hit(hit::Gutter{17}));
}

TEST(GridScroll, LimitsAndClamping) {
  Fixture f(table(10, 3));
  f.layout(500, 140);  // avail height 100
  EXPECT_EQ(f.grid->max_scroll(), (std::pair<float, float>{0, 160}));
  f.grid->scroll = {-5, 1000};
  f.grid->clamp_scroll();
  EXPECT_EQ(f.grid->scroll, (std::pair<float, float>{0, 160}));
  EXPECT_TRUE(f.grid->wheel(0, 60));
  EXPECT_FLOAT_EQ(f.grid->scroll.second, 100);
  f.grid->scroll = {0, 0};
  EXPECT_FALSE(f.grid->wheel(0, 60));  // at the top: left to the parent
}

TEST(GridSizing, FitAndManualResize) {
  ColumnMeta m;
  m.name = "id";
  m.type_name = "INT";
  auto r = ResultSet::create("SELECT", {m});
  tavix_core::RowBatch b(1);
  b.add("12345");
  b.add_null();
  r->append(b);
  r->complete(tavix_core::kStatusDone);
  Fixture f(r);
  f.grid->autosize_col(0);
  EXPECT_FLOAT_EQ(f.grid->col_widths()[0], 2 * 7.6F + 3 * 6.2F + 30);  // header wins over 5 * 7.25 + 22
  EXPECT_TRUE(f.grid->col_fixed()[0]);
  // Edge drag at zoom 2: 100 px of pointer is 50 of width; clamps 40 .. 2000.
  f.grid->geom()->zoom = 2;
  f.layout();
  f.grid->geom()->zoom = 2;
  f.grid->col_widths()[0] = 100;
  f.layout();
  f.grid->geom()->zoom = 2;
  f.grid->on_down({40 + 100, 10});
  f.grid->drag_to(40 + 200, 10);
  EXPECT_FLOAT_EQ(f.grid->col_widths()[0], 150);
  f.grid->drag_to(-1000, 10);
  EXPECT_FLOAT_EQ(f.grid->col_widths()[0], 40);
  f.grid->end_drag();
  // A double-click on the edge fits the column.
  f.layout();
  f.grid->on_down({40 + 40, 10, false, false, false, false, 2});
  EXPECT_FLOAT_EQ(f.grid->col_widths()[0], 2 * 7.6F + 3 * 6.2F + 30);
}

TEST(GridHover, TooltipAfter450Ms) {
  Fixture f(table(3, 3));
  f.grid->hover(40 + 50, 10);
  f.fg.tick(std::chrono::milliseconds(300));
  f.grid->hover(40 + 150, 10);  // moved on: the delay restarts
  f.fg.tick(std::chrono::milliseconds(300));
  EXPECT_FALSE(f.grid->tooltip_col());
  f.fg.tick(std::chrono::milliseconds(200));
  EXPECT_EQ(f.grid->tooltip_col(), 1U);
  f.grid->hover(40 + 50, 30 + 5);  // a cell: gone
  EXPECT_FALSE(f.grid->tooltip_col());
  // A drag started before the delay keeps it hidden.
  f.grid->hover(40 + 50, 10);
  f.grid->drag = drag::Cells{};
  f.fg.tick(std::chrono::milliseconds(500));
  EXPECT_FALSE(f.grid->tooltip_col());
}

TEST(GridMouse, GutterCellsThumbAndCopy) {
  std::string copied;
  GridServices services;
  services.clipboard = [&](const std::string& t) { copied = t; };
  Fixture f(table(100, 3), OwnerKind::Query, services);
  auto& g = *f.grid;
  g.on_down({10, 30 + 26 * 10 + 1});  // gutter row 10
  g.on_down({10, 30 + 26 * 3 + 1, false, true});
  EXPECT_EQ(g.sel.rows(), (std::vector<std::uint64_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(g.sel.cols(), (std::vector<std::size_t>{0, 1, 2}));
  g.end_drag();
  // Right-click inside the selection keeps it, outside selects the cell.
  g.on_down({40 + 150, 30 + 26 * 4 + 1, true});
  EXPECT_EQ(g.sel.rows().size(), 8U);
  g.on_down({40 + 150, 30 + 26 * 12 + 1, true});
  EXPECT_EQ(g.sel.rects(), (std::vector<SelRect>{{{12, 1}, {12, 1}}}));
  // Alt-click on a header selects the column; command-alt adds one.
  g.on_down({40 + 50, 10, false, false, false, true});
  g.on_down({40 + 250, 10, false, false, true, true});
  EXPECT_EQ(g.sel.cols(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(g.sel.rows().size(), 100U);
  // A press on the track below the thumb centres the thumb there.
  g.on_down({495, 400});
  const float track = 460, thumb = std::max(track * track / 2600, 28.0F);
  EXPECT_NEAR(g.scroll.second, (400 - 30 - thumb / 2) / (track - thumb) * g.max_scroll().second, 0.5);
  g.end_drag();
  // A drag below the grid moves one row per motion.
  g.scroll = {0, 0};
  g.on_down({40 + 50, 30 + 1});
  g.drag_to(40 + 50, 600);
  EXPECT_FLOAT_EQ(g.scroll.second, 26);
  g.drag_to(40 + 50, 600);
  EXPECT_FLOAT_EQ(g.scroll.second, 52);
  g.end_drag();
  // A double-click on a read-only cell copies its text.
  EXPECT_TRUE(copied.empty());
  g.readonly_reason = "This result can't be edited: no key";
  g.scroll = {0, 0};
  g.on_down({40 + 50, 30 + 1, false, false, false, false, 2});
  EXPECT_EQ(copied, "r0c0");
  ASSERT_FALSE(f.toasts.empty());
  EXPECT_EQ(f.toasts.back(), "Copied · read-only (no key)");
}

TEST(GridMouse, LinkZoneOpensTheReferencedRow) {
  Fixture f(table(3, 2));
  f.grid->col_refs()[1] = ColRef{"shop", "users", "id"};
  std::vector<grid_event::OpenReferenced> opened;
  auto sub = f.grid->subscribe([&](const GridEvent& e) {
    if (auto* o = std::get_if<grid_event::OpenReferenced>(&e)) opened.push_back(*o);
  });
  f.grid->on_down({40 + 195, 30 + 26 + 1});
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0].table, "users");
  EXPECT_EQ(opened[0].value, "r1c1");
  f.grid->on_down({40 + 150, 30 + 26 + 1});  // not in the zone
  EXPECT_EQ(opened.size(), 1U);
}

TEST(GridSort, ClickCyclesOfQueryAndTableGrids) {
  Fixture q(table(3, 4));
  using State = std::pair<std::size_t, std::optional<bool>>;
  std::vector<State> seen;
  for (std::size_t col : {2U, 2U, 2U, 2U, 3U}) {
    q.grid->header_clicked(col, false);
    seen.emplace_back(q.grid->sort_col, q.grid->sort_asc);
  }
  EXPECT_EQ(seen, (std::vector<State>{{2, true}, {2, false}, {2, std::nullopt}, {2, true}, {3, true}}));
  q.grid->sort_by(1, false);  // at once, no ascending step
  EXPECT_EQ(q.grid->sort_asc, false);
  EXPECT_EQ(q.grid->sort_col, 1U);

  Fixture t(table(3, 2), OwnerKind::Table);
  using List = std::vector<std::pair<std::string, bool>>;
  std::vector<List> lists;
  auto sub = t.grid->subscribe([&](const GridEvent& e) {
    if (auto* s = std::get_if<grid_event::SortChanged>(&e)) lists.push_back(s->sort);
  });
  t.grid->header_clicked(0, false);
  t.grid->header_clicked(1, true);
  t.grid->header_clicked(1, true);
  t.grid->header_clicked(1, true);
  t.grid->header_clicked(1, true);
  t.grid->header_clicked(0, false);
  EXPECT_EQ(lists, (std::vector<List>{{{"c0", true}},
                                      {{"c0", true}, {"c1", true}},
                                      {{"c0", true}, {"c1", false}},
                                      {{"c0", true}},
                                      {{"c0", true}, {"c1", true}},
                                      {{"c0", true}}}));
}

TEST(GridSort, StaleJobsNeverWin) {
  Fixture f(column({"10", "9", nullptr, "abc"}, tavix_core::kKindInteger));
  auto& g = *f.grid;
  g.header_clicked(0, false);  // ascending job
  g.header_clicked(0, false);  // descending job
  // The later choice lands first, the earlier one after it.
  f.fg.run_background(true);
  f.fg.drain();
  ASSERT_TRUE(g.sort_perm);
  EXPECT_EQ(*g.sort_perm, (std::vector<std::uint32_t>{0, 1, 2, 3}));  // 10, 9, then NULL and abc in data order
  // Searches: only the latest text is installed; the earlier scan is told to stop.
  g.find_text = "1";
  g.refresh_search();
  g.find_text = "9";
  g.refresh_search();
  EXPECT_EQ(f.fg.background_jobs(), 2U);
  f.fg.run_background(true);
  EXPECT_EQ(f.fg.drain(), 1U);  // the superseded search posts nothing
  ASSERT_TRUE(g.filter_rows);
  EXPECT_EQ(*g.filter_rows, std::vector<std::uint32_t>{1});
  // Clearing the text shows every row again at once.
  g.find_text.clear();
  g.refresh_search();
  EXPECT_FALSE(g.filter_rows);
  EXPECT_EQ(g.total_rows(), 4U);
}

TEST(GridSort, SortWithASearchRefiltersInTheNewOrder) {
  Fixture f(column({"b1", "a1", "c1", "a2"}, tavix_core::kKindText));
  auto& g = *f.grid;
  g.find_text = "1";
  g.refresh_search();
  f.settle();
  EXPECT_EQ(*g.filter_rows, (std::vector<std::uint32_t>{0, 1, 2}));
  g.header_clicked(0, false);
  f.settle();
  EXPECT_EQ(*g.filter_rows, (std::vector<std::uint32_t>{1, 0, 2}));
  EXPECT_FALSE(g.sel.has_cursor);
}

}  // namespace
}  // namespace tavix::grid
