// The grid model over real result sets: binding, the row model, reading
// cells with staged edits, the read-only notice, the fill poll, sizing and
// the order in which events reach the owner.

#include <gtest/gtest.h>

#include "grid/model/data_grid.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::grid {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::ResultSet;
using tavix_core::RowBatch;

// Builds a result set from C strings, with nullptr standing for NULL. The batch learns the column
// count once and then takes cells one after another with no row marks, so each row must hold
// exactly as many cells as there are names. Passing finish as false leaves the result running,
// which is what keeps a grid's fill poll alive.
std::shared_ptr<ResultSet> result_of(std::vector<std::string> names, std::vector<std::vector<const char*>> rows,
                                     bool finish = true) {
  std::vector<ColumnMeta> cols;
  for (auto& n : names) {
    ColumnMeta m;
    m.name = n;
    cols.push_back(m);
  }
  auto r = ResultSet::create("SELECT", cols);
  RowBatch batch(names.size());
  for (auto& row : rows)
    for (const char* cell : row) {
      if (cell) {
        batch.add(cell);
      } else {
        batch.add_null();
      }
    }
  if (!rows.empty()) r->append(batch);
  if (finish) r->complete(tavix_core::kStatusDone);
  return r;
}

// Logs the variant index of each event that arrives after construction, plus the text of toasts.
// The handler captures this, so a Recorder must stay where it was built. The subscription is
// declared last and is therefore destroyed before the vectors its handler writes to.
struct Recorder {
  std::vector<std::size_t> kinds;
  std::vector<std::string> toasts;
  DataGrid::Subscription sub;
  explicit Recorder(DataGrid& grid) {
    sub = grid.subscribe([this](const GridEvent& e) {
      kinds.push_back(e.index());
      if (auto* t = std::get_if<grid_event::Toast>(&e)) toasts.push_back(t->text);
    });
  }
};

TEST(DataGrid, StartsEmpty) {
  // Declared before the grid so that it is destroyed after it.
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Query, fg);
  EXPECT_EQ(*grid->empty_text, "No results");
  EXPECT_EQ(grid->geom()->row_height, 26);
  EXPECT_EQ(grid->geom()->header_height, 30);
  EXPECT_EQ(grid->geom()->gutter_width, 44);
  EXPECT_EQ(grid->total_rows(), 0U);
  // A position outside the rows gives an empty optional and not a failure.
  EXPECT_FALSE(grid->cell_value(0, 0));
  EXPECT_FALSE(grid->current_row());
}

// Shape here means the column names, not just their number: id and title has as many columns as id
// and name and still resets.
TEST(DataGrid, SameShapeKeepsWidthsAndClampsTheCursorOtherShapesReset) {
  struct Case {
    std::vector<std::string> next;
    bool keeps;
  };
  for (const Case& c : std::vector<Case>{{{"id", "name"}, true}, {{"id", "title"}, false}, {{"id"}, false}}) {
    ui::ManualForeground fg;
    auto grid = DataGrid::create(OwnerKind::Query, fg);
    grid->set_result(result_of({"id", "name"}, {{"1", "a"}, {"2", "b"}, {"3", "c"}}));
    grid->col_widths()[1] = 300;
    grid->col_fixed()[1] = true;
    // The pair is horizontal, then vertical. With the same shape the 40 survives, while the
    // vertical 50 goes back to the top because the rows are new.
    grid->scroll = {40, 50};
    grid->sel.cursor = {2, 1};
    grid->sel.anchor = {2, 0};
    grid->sel.has_cursor = true;
    // An extra range is dropped even when the cursor is kept, as the check on added shows.
    grid->sel.added.push_back({{0, 0}, {1, 1}});
    grid->set_result(result_of(c.next, {{"1", "x"}}));
    SCOPED_TRACE(c.next.back());
    if (c.keeps) {
      EXPECT_EQ(grid->col_widths()[1], 300);
      EXPECT_TRUE(grid->col_fixed()[1]);
      EXPECT_EQ(grid->sel.cursor.row, 0U);  // clamped to the one row
      EXPECT_EQ(grid->sel.cursor.col, 1U);
      EXPECT_TRUE(grid->sel.added.empty());
      EXPECT_EQ(grid->scroll, (std::pair<float, float>{40, 0}));
    } else {
      EXPECT_EQ(grid->col_widths().size(), c.next.size());
      // Uses back() because the one-column case has no index 1.
      EXPECT_FALSE(grid->col_fixed().back());
      EXPECT_EQ(grid->sel, Sel{});
      EXPECT_EQ(grid->scroll, (std::pair<float, float>{0, 0}));
    }
  }
}

TEST(DataGrid, KeepScrollHoldsTheVerticalOffsetOnce) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Table, fg);
  grid->set_result(result_of({"a"}, {{"1"}}));
  grid->scroll = {0, 80};
  // A one-shot flag: the next set_result uses it up. The 80 is held although the single row is 26
  // high, so this path does not clamp the offset to the content; the result after that starts at 0
  // again.
  grid->keep_scroll = true;
  grid->set_result(result_of({"a"}, {{"2"}}));
  EXPECT_EQ(grid->scroll.second, 80);
  EXPECT_FALSE(grid->keep_scroll);
  grid->set_result(result_of({"a"}, {{"3"}}));
  EXPECT_EQ(grid->scroll.second, 0);
}

TEST(DataGrid, RowModelAndCellsWithStagedEdits) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Query, fg);
  grid->set_result(result_of({"id", "name"}, {{"1", "a"}, {"2", nullptr}, {"3", "c"}}));
  // Maps a shown row to its source row: shown row 0 reads source row 2, shown row 1 reads 0 and
  // shown row 2 reads 1. Staged edits are keyed by source row, so they move with the sort.
  grid->sort_perm = std::make_shared<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{2, 0, 1});
  Edits edits;
  edits.set(0, 1, std::nullopt);        // staged NULL over "a"
  edits.set(1, 1, std::string("bee"));  // staged text over NULL
  // Inserted rows come after the base rows and are not part of the permutation, so this one is
  // shown row 3. The flag marks a cell as set.
  edits.inserted.push_back({InsertCell{true, "9"}, InsertCell{}});
  grid->edits = edits;
  struct Case {
    std::uint64_t row;
    std::size_t col;
    std::optional<std::string> want;
  };
  // Shown row 2 goes through the permutation to source row 1, where the staged "bee" replaces
  // NULL. Row 4 and column 7 are out of range and give the same empty optional as a NULL, so a
  // caller can't tell the two apart by the value alone.
  for (const Case& c : std::vector<Case>{{0, 1, "c"},
                                         {1, 1, std::nullopt},
                                         {2, 1, "bee"},
                                         {1, 0, "1"},
                                         {3, 0, "9"},
                                         {3, 1, std::nullopt},  // unset reads as NULL
                                         {4, 0, std::nullopt},
                                         {0, 7, std::nullopt}}) {
    EXPECT_EQ(grid->cell_value(c.row, c.col), c.want) << c.row << "," << c.col;
  }
  EXPECT_EQ(grid->total_rows(), 4U);
  // The row order of a sort is one object while held (views cache by it), a
  // new one for a new sort.
  const auto order = grid->row_order();
  ASSERT_TRUE(order);
  EXPECT_EQ(*order, (std::vector<std::uint32_t>{2, 0, 1}));
  // Comparing shared pointers checks identity, not contents; a view that caches by this pointer
  // would rebuild for nothing if each call made a new one.
  EXPECT_EQ(grid->row_order(), order);
  grid->sort_perm = std::make_shared<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{1, 0, 2});
  // The local order still holds the old object, so the new one can't reuse its address and pass
  // for it.
  EXPECT_NE(grid->row_order(), order);
  EXPECT_EQ(*grid->row_order(), (std::vector<std::uint32_t>{1, 0, 2}));
  grid->sort_perm = std::make_shared<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{2, 0, 1});
  // The sort is still set when the filter arrives, which is what shows the filter's priority.
  // Shown row 0 now reads source row 1, and the inserted row moves up to shown row 1.
  grid->filter_rows = std::make_shared<const RowSubset>(std::vector<std::uint32_t>{1});
  EXPECT_EQ(grid->row_order(), grid->filter_rows);
  EXPECT_EQ(grid->base_rows(), 1U);  // the filter wins over the sort
  EXPECT_EQ(grid->cell_value(0, 1), "bee");
  EXPECT_EQ(grid->cell_value(1, 0), "9");
  grid->sel.has_cursor = true;
  grid->sel.cursor = {1, 0};
  auto row = grid->current_row();
  ASSERT_TRUE(row);
  EXPECT_EQ(std::get<2>((*row)[0]), "9");
  // One base row and one insert make two rows, so row 2 is past the end and has no current row
  // even though has_cursor is still true.
  grid->sel.cursor = {2, 0};
  EXPECT_FALSE(grid->current_row());
}

TEST(DataGrid, EditsCountsEachChangedRowOnce) {
  Edits e;
  e.set(1, 0, "x");
  e.set(1, 2, "y");
  e.set(4, 0, "z");
  // Row 4 is both edited and deleted. The count is the union of edited and deleted rows, 1, 4 and
  // 7, plus the inserts; adding up the separate lists would give 7.
  e.deleted.set(4, true);
  e.deleted.set(7, true);
  e.inserted.resize(2);
  EXPECT_EQ(e.count(), 5U);  // row 1, deleted 4 and 7, two inserts
}

TEST(DataGrid, ReadonlyNoticeAtMostEveryThreeSeconds) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Query, fg);
  Recorder rec(*grid);
  grid->explain_readonly();
  EXPECT_TRUE(rec.toasts.empty());  // no reason: nothing
  grid->readonly_reason = "Results of several tables can't be edited.";
  grid->explain_readonly();
  // The call at 2999 ms is dropped and must not restart the interval, or the one at 3000 ms would
  // be dropped too. The earlier call without a reason must not start it either.
  fg.advance(std::chrono::milliseconds(2999));
  grid->explain_readonly();
  fg.advance(std::chrono::milliseconds(1));
  grid->explain_readonly();
  EXPECT_EQ(rec.toasts, (std::vector<std::string>(2, "Results of several tables can't be edited.")));
}

TEST(DataGrid, FillPollRepaintsOnChangeAndEndsWithTheResult) {
  for (std::uint8_t end : {tavix_core::kStatusDone, tavix_core::kStatusStopped, tavix_core::kStatusFailed}) {
    ui::ManualForeground fg;
    auto grid = DataGrid::create(OwnerKind::Query, fg);
    auto result = result_of({"v"}, {}, false);
    grid->set_result(result);
    // Subscribed after set_result, so kinds holds just what the poll itself sends.
    Recorder rec(*grid);
    EXPECT_TRUE(grid->polling());
    const auto painted = grid->repaints();
    fg.tick();  // first tick always repaints (seen_version starts at the maximum)
    EXPECT_EQ(grid->repaints(), painted + 1);
    fg.tick();
    EXPECT_EQ(grid->repaints(), painted + 1);  // no change, no repaint
    RowBatch b(1);
    b.add("a much longer value than the header");
    result->append(b);
    fg.tick();
    EXPECT_EQ(grid->repaints(), painted + 2);
    // The one-letter header alone stays at the minimum of 60, so a larger width means the tick
    // measured the new row.
    EXPECT_GT(grid->col_widths()[0], 60);  // grown by the tick
    if (end == tavix_core::kStatusFailed) {
      result->fail("boom");
    } else {
      result->complete(end);
    }
    // The tick that sees the final status ends the loop and sends the one event, whichever of the
    // three ways the result ended.
    fg.tick();
    EXPECT_FALSE(grid->polling());
    EXPECT_EQ(rec.kinds, std::vector<std::size_t>{0});  // SelectionChanged at the end
    const auto after = grid->repaints();
    fg.tick();
    fg.tick();
    EXPECT_EQ(grid->repaints(), after);
    EXPECT_EQ(fg.loops(), 0U);
  }
}

TEST(DataGrid, ReleasedGridEndsItsPoll) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Query, fg);
  // This result never completes, so its status can't end the poll. The loop has to notice that the
  // grid is gone; if it owned the grid, both would live on.
  grid->set_result(result_of({"v"}, {}, false));
  grid.reset();
  fg.tick();
  EXPECT_EQ(fg.loops(), 0U);
}

// A width is the larger of header and content, held between 60 and 420. The header takes 7.6 per
// name character, 6.2 per type character and 30 more; content takes 7.25 per character and 20
// more. For description with VARCHAR that is 83.6 + 43.4 + 30 = 157.
TEST(DataGrid, AutosizeNumbers) {
  struct Case {
    std::string name;
    std::string type;
    std::uint8_t kind;
    std::string value;  // empty: NULL only
    bool link;
    float want;
  };
  // The accented name has 3 characters but 5 bytes in UTF-8: by characters the header is 52.8 and
  // rises to 60, while by bytes it would be 68 and the case would fail.
  const std::vector<Case> cases = {
      {"id", "", 3, "", false, 60},                                         // header 45.2, content 20 -> raised to 60
      {"description", "VARCHAR", 3, "", false, 11 * 7.6F + 7 * 6.2F + 30},  // header wins
      {"n", "", 3, std::string(10, 'x'), false, 10 * 7.25F + 20},
      {"n", "", 3, std::string(100, 'x'), false, 60 * 7.25F + 20 > 420 ? 420 : 60 * 7.25F + 20},
      {"doc", "", 4, std::string(10, 'x'), false, 10 * 7.25F + 40},  // JSON +20
      {"ref", "", 3, std::string(10, 'x'), true, 10 * 7.25F + 36},   // link +16
      {"ünï", "", 3, "", false, 60},                                 // characters, not bytes
  };
  for (const auto& c : cases) {
    ui::ManualForeground fg;
    auto grid = DataGrid::create(OwnerKind::Query, fg);
    ColumnMeta m;
    m.name = c.name;
    m.type_name = c.type;
    m.kind = c.kind;
    auto r = ResultSet::create("SELECT", {m});
    RowBatch b(1);
    if (c.value.empty()) {
      b.add_null();
    } else {
      b.add(c.value);
    }
    r->append(b);
    r->complete(tavix_core::kStatusDone);
    grid->set_result(r);
    // set_result has already sized the column without the link, at 92.5. The reference therefore
    // needs a second pass, which grows it to 108.5.
    if (c.link) {
      grid->col_refs()[0] = ColRef{"db", "t", "id"};
      grid->autosize();
    }
    EXPECT_FLOAT_EQ(grid->col_widths()[0], c.want) << c.name << " " << c.value.size();
  }
}

TEST(DataGrid, AutosizeNeverShrinksAndSkipsUserSizedColumns) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Query, fg);
  grid->set_result(result_of({"a", "b"}, {{"x", "y"}}));
  // 200 is more than the content needs, so it must not shrink. 10 is below the usual minimum and
  // stays because the column is marked as fixed.
  grid->col_widths() = {200, 10};
  grid->col_fixed()[1] = true;
  grid->autosize();
  EXPECT_EQ(grid->col_widths(), (std::vector<float>{200, 10}));
}

TEST(DataGrid, EventsReachTheOwnerAfterTheUpdateInOrder) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Query, fg);
  grid->readonly_reason = "no";
  std::vector<std::string> seen;
  auto sub = grid->subscribe([&](const GridEvent& e) {
    // The repaint is set_result's last step: an event seen before it would
    // have been delivered in the middle of the update.
    seen.push_back(std::to_string(e.index()) + (grid->repaints() == 0 ? " early" : ""));
    // The toast sent from inside the handler has to arrive as a separate event after the selection
    // event, hence "0" and then "8". The reason set above is needed, since without one no toast is
    // sent.
    if (e.index() == 0) grid->explain_readonly();  // re-entering from a handler
  });
  grid->set_result(result_of({"a"}, {{"1"}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "8"}));
  sub.reset();
  grid->selection_changed();
  EXPECT_EQ(seen.size(), 2U);
}

TEST(DataGrid, StaticRowsKeepScrollAndSelectionForTheSameColumnCount) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::List, fg);
  grid->set_static({{"id", 0}, {"user", 3}}, {{"1", "root"}, {"2", std::nullopt}});
  EXPECT_EQ(grid->cell_value(1, 0), "2");
  EXPECT_FALSE(grid->cell_value(1, 1));
  EXPECT_FALSE(grid->polling());
  grid->sel.has_cursor = true;
  grid->sel.cursor = {1, 1};
  grid->set_static({{"id", 0}, {"user", 3}}, {{"1", "root"}, {"2", "app"}, {"3", "x"}});
  EXPECT_TRUE(grid->sel.has_cursor);
  EXPECT_EQ(grid->sel.cursor, (CellPos{1, 1}));
  // With one column left, a cursor in column 1 would point at nothing, so a changed column count
  // drops the selection.
  grid->set_static({{"id", 0}}, {{"1"}});
  EXPECT_FALSE(grid->sel.has_cursor);
}

TEST(DataGrid, StaticRowsReplacedInPlaceKeepSortSearchWidthsAndFollowTheKey) {
  using Rows = std::vector<std::vector<std::optional<std::string>>>;
  const std::vector<StaticColumn> cols = {{"id", 0}, {"user", 3}};
  auto rows_of = [](std::vector<int> ids) {
    Rows rows;
    for (int id : ids) rows.push_back({std::to_string(id), id % 2 ? "app" : "web"});
    return rows;
  };
  // Reads through total_rows and cell_value, so the ids come out with sort and search applied.
  auto shown = [](const DataGrid& g) {
    std::vector<std::string> ids;
    for (std::uint64_t r = 0; r < g.total_rows(); ++r) ids.push_back(g.cell_value(r, 0).value_or("NULL"));
    return ids;
  };
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::List, fg);
  std::vector<int> all;
  for (int id = 1; id <= 30; ++id) all.push_back(id);
  // The last argument is the key column: rows are recognised by their id across replacements, not
  // by position.
  grid->set_static(cols, rows_of(all), 0);
  // Of the 170, 40 is not row space, which leaves 130. Ten rows need 260, so the scroll can reach
  // 130 at most, and the earlier 520 is cut to that.
  grid->geom()->height = 30 + 10 + 26 * 5;  // five rows on screen
  grid->header_clicked(0, false);
  grid->header_clicked(0, false);  // descending
  // The sort is computed in the background and applied by drain. Both must run before the cells
  // are selected, because the shown rows depend on the order.
  fg.run_background();
  fg.drain();
  grid->col_widths()[1] = 333;
  grid->col_fixed()[1] = true;
  grid->select_cell(3, 1, false, false);  // id 27
  grid->select_cell(5, 1, true, false);   // ids 27 down to 25
  grid->scroll = {12, 26 * 20};

  // New rows in another order: 28 to 30 are gone, 40 is new.
  const std::vector<int> next = {40, 3, 25, 27, 26, 1, 2, 4, 5, 6};
  // No background step runs before the checks, so the replacement has to sort the new rows within
  // this call. Id 27 moves from shown row 3 to 1 and id 25 from 5 to 3, and anchor and cursor go
  // with them.
  grid->set_static(cols, rows_of(next), 0);
  EXPECT_EQ(grid->sort_asc, false);
  EXPECT_EQ(shown(*grid), (std::vector<std::string>{"40", "27", "26", "25", "6", "5", "4", "3", "2", "1"}));
  EXPECT_EQ(grid->sel.anchor, (CellPos{1, 1}));
  EXPECT_EQ(grid->sel.cursor, (CellPos{3, 1}));
  EXPECT_EQ(grid->col_widths()[1], 333);
  EXPECT_EQ(grid->scroll, (std::pair<float, float>{12, 26 * 5}));  // clamped to ten rows

  // An order computed for the old rows that lands after new ones is dropped.
  grid->header_clicked(0, false);
  grid->header_clicked(0, false);
  grid->header_clicked(0, false);  // back to descending, two orders under way
  fg.run_background();
  // The orders computed just above cover ten rows but are delivered after three have taken their
  // place. Applied here, they would point past the end.
  grid->set_static(cols, rows_of({2, 40, 1}), 0);
  fg.drain();
  EXPECT_EQ(shown(*grid), (std::vector<std::string>{"40", "2", "1"}));

  // A search stays, its matches in the sort's order; a row whose key went
  // away takes the selection with it.
  grid->set_static(cols, rows_of(next), 0);
  grid->find_text = "app";
  grid->refresh_search();
  fg.run_background();
  fg.drain();
  grid->select_cell(1, 0, false, false);  // id 25
  Rows later = rows_of({1, 3, 5, 25, 27});
  // Id 3 still exists but no longer matches, so it leaves the shown rows, while the selected 25
  // keeps its place.
  later[1][1] = "web";
  grid->set_static(cols, later, 0);
  EXPECT_EQ(shown(*grid), (std::vector<std::string>{"27", "25", "5", "1"}));
  EXPECT_EQ(grid->cell_value(grid->sel.cursor.row, 0), "25");
  // Id 25 is gone, so the selection is cleared and not moved to a neighbouring row.
  grid->set_static(cols, rows_of({1, 3}), 0);
  EXPECT_FALSE(grid->sel.has_cursor);
  EXPECT_FALSE(grid->current_row());
}

TEST(DataGrid, SqlTargetFallsBackToTheFirstColumnsDatabase) {
  ui::ManualForeground fg;
  auto grid = DataGrid::create(OwnerKind::Table, fg);
  ColumnMeta m;
  m.name = "id";
  m.schema = "shop";
  auto r = ResultSet::create("SELECT", {m});
  r->complete(tavix_core::kStatusDone);
  grid->set_result(r);
  grid->table_name = "orders";
  // With no target set, the database comes from the first column's schema and the table from
  // table_name. An explicit target replaces both.
  EXPECT_EQ(grid->sql_target(), (std::pair<std::string, std::string>{"shop", "orders"}));
  grid->target = std::pair<std::string, std::string>{"a", "b"};
  EXPECT_EQ(grid->sql_target(), (std::pair<std::string, std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tavix::grid
