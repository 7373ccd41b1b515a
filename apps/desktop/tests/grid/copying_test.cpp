// Copying a grid's selection, the selection summary and the export request.

#include <gtest/gtest.h>

#include "grid/model/data_grid.hpp"
#include "grid_results.hpp"
#include "tavix/export/request.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::grid {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::ResultSet;

// Makes a finished in-memory result. A nullptr cell is NULL, while "" is empty text, and each row
// needs one entry per column.
std::shared_ptr<ResultSet> result_of(std::vector<std::pair<const char*, std::uint8_t>> cols,
                                     const std::vector<std::vector<const char*>>& rows) {
  std::vector<ColumnMeta> metas;
  metas.reserve(cols.size());
  for (auto [name, kind] : cols) metas.push_back(test::column_meta(name, kind));
  return test::finished_result(std::move(metas), rows);
}

// A grid with its surroundings replaced: the clipboard is a string, toasts are collected, and
// queued work waits in fg until a test runs it. The callbacks capture this, so a Fixture has to
// stay where it was built.
struct Fixture {
  // Declared first and so destroyed last, after the grid that was created with it.
  ui::ManualForeground fg;
  std::shared_ptr<DataGrid> grid;
  std::string clipboard;
  std::vector<std::string> toasts;
  // Declared last and so destroyed first, which ends the subscription while toasts and grid still
  // exist.
  DataGrid::Subscription sub;
  explicit Fixture(std::shared_ptr<ResultSet> r, ExportFactory export_dialog = nullptr) {
    GridServices services;
    services.clipboard = [this](const std::string& t) { clipboard = t; };
    services.export_dialog = std::move(export_dialog);
    grid = DataGrid::create(OwnerKind::Query, fg, std::move(services));
    // The result is set before the subscription starts, so toasts from loading it, if there were
    // some, would not be recorded.
    grid->set_result(std::move(r));
    sub = grid->subscribe([this](const GridEvent& e) {
      if (auto* t = std::get_if<grid_event::Toast>(&e)) toasts.push_back(t->text);
    });
  }
  // Anchor and cursor span the current rectangle; added holds the others. The final true says
  // there is a cursor, which a new grid does not have. Writing sel directly does not tell the
  // grid, so tests that need it to react call selection_changed() themselves.
  void select(CellPos anchor, CellPos cursor, std::vector<SelRect> added = {}) {
    grid->sel = Sel{std::move(added), anchor, cursor, true};
  }
};

constexpr std::uint8_t kText = tavix_core::kKindText, kInt = tavix_core::kKindInteger;

TEST(GridCopy, TabSeparatedSelections) {
  auto r = result_of({{"a", kText}, {"b", kText}, {"n", kInt}},
                     {{"x\ty", "p\nq", "1"}, {"r\r", nullptr, "2"}, {"s", "t", nullptr}});
  struct Case {
    const char* name;
    Sel sel;
    bool headers;
    std::string text;
  };
  // In the second case the cells (0, 0) and (2, 2) give a block of rows 0 and 2 by columns a and
  // n. Crossings that are not selected stay empty, while a selected NULL is written as the word
  // NULL. In the first case the carriage return is kept, unlike tabs and line feeds.
  const Case cases[] = {
      {"2 x 2, tabs and line feeds become spaces", Sel{{}, {0, 0}, {1, 1}, true}, false, "x y\tp q\nr\r\tNULL"},
      {"two separate cells with headers", Sel{{{{0, 0}, {0, 0}}}, {2, 2}, {2, 2}, true}, true, "a\tn\nx y\t\n\tNULL"},
      {"one cell", Sel{{}, {2, 1}, {2, 1}, true}, false, "t"},
  };
  for (const auto& c : cases) {
    Fixture f(r);
    f.grid->sel = c.sel;
    f.grid->copy_tsv(c.headers);
    EXPECT_EQ(f.clipboard, c.text) << c.name;
  }
  Fixture none(r);
  // Filled beforehand, so that even writing an empty text would be noticed.
  none.clipboard = "untouched";
  none.grid->copy_tsv(false);  // no cursor: nothing
  EXPECT_EQ(none.clipboard, "untouched");
}

// Select-all TSV is what each cell shows: the sorted order, staged values and
// NULLs over the stored ones, an inserted row's unset cells as NULL, binary
// as hex, bits as numbers and bytes that are not UTF-8 as U+FFFD.
TEST(GridCopy, TabSeparatedCellsAsTheGridShowsThem) {
  Fixture f(
      result_of({{"id", kInt}, {"bin", tavix_core::kKindBinary}, {"bits", tavix_core::kKindBit}, {"t", kText}},
                {{"1", "\xFF\x01", "\x01\x02", "old"}, {"2", "ab", "\x05", "pl\xFFin"}, {"3", nullptr, "A", "é\tz"}}));
  // Maps view rows to stored rows: view row 0 shows stored row 2, whose id is 3.
  f.grid->sort_perm = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{2, 0, 1});
  f.grid->edits = Edits{};
  // Staged values are keyed by stored row, not view row. This one belongs to id 1 and therefore
  // appears on the second line of the copy.
  f.grid->edits->set(0, 3, "new\nline");
  f.grid->edits->set(1, 1, std::nullopt);
  // The first field of an InsertCell says whether the cell was set, the second is its value. An
  // unset cell and one set to NULL are both shown as NULL. The inserted row comes after the stored
  // ones, as view row 3.
  f.grid->edits->inserted.push_back(
      {InsertCell{true, "9"}, InsertCell{}, InsertCell{true, std::nullopt}, InsertCell{true, "ins"}});
  f.select({0, 0}, {3, 3});
  f.grid->copy_tsv(true);
  // Bits are read with the high byte first: 01 02 is 1 * 256 + 2 = 258, and the letter A is 65.
  EXPECT_EQ(f.clipboard,
            "id\tbin\tbits\tt\n"
            "3\tNULL\t65\té z\n"
            "1\t0xFF01\t258\tnew line\n"
            "2\tNULL\t5\tpl\uFFFDin\n"
            "9\tNULL\tNULL\tins");
}

TEST(GridCopy, ValueAndColumnValues) {
  Fixture f(result_of({{"a", kText}}, {{"one\ttwo"}, {nullptr}, {"three"}}));
  f.select({1, 0}, {1, 0});
  f.grid->copy_value();
  EXPECT_EQ(f.clipboard, "NULL");
  f.grid->copy_column_values();  // one cell: the whole column
  // Values are joined by line feeds and otherwise left alone, so the tab inside the first one
  // survives here, unlike in a TSV copy.
  EXPECT_EQ(f.clipboard, "one\ttwo\nNULL\nthree");
  EXPECT_EQ(f.toasts.back(), "Copied 3 values");
  // Two cells are selected now, so the copy keeps to them and no longer widens to the column.
  f.select({1, 0}, {2, 0});
  f.grid->copy_column_values();
  EXPECT_EQ(f.clipboard, "NULL\nthree");
  // Staged values are what the grid shows.
  f.grid->edits = Edits{};
  // Row 2 is where the cursor still stands from the last selection, so copy_value() reads this
  // cell.
  f.grid->edits->set(2, 0, "staged");
  f.grid->copy_value();
  EXPECT_EQ(f.clipboard, "staged");
}

TEST(GridCopy, CopyAsFormatsWithTheirNotices) {
  auto r = result_of({{"id", kInt}, {"name", kText}}, {{"1", "o'k"}, {"2", nullptr}, {"3", "c"}});
  struct Case {
    const char* name;
    std::uint8_t format;
    Sel sel;
    std::string text_start;
    std::string toast;
  };
  // Text formats take only the selected columns: column 1 of rows 0 and 1 gives the header "name"
  // and no id. The SQL formats also take columns outside the selection. Texts and toasts are
  // compared as prefixes.
  const Case cases[] = {
      {"CSV of two rows, selected column only", 0, Sel{{}, {0, 1}, {1, 1}, true}, "name\no'k\n",
       "Copied 2 rows as CSV"},
      {"TSV", 1, Sel{{}, {0, 0}, {0, 1}, true}, "id\tname\n1\to'k", "Copied 1 rows as TSV"},
      {"one INSERT takes every column", 7, Sel{{}, {0, 1}, {0, 1}, true}, "INSERT INTO", "Copied 1 INSERT statement"},
      {"UPDATE of two rows", 8, Sel{{}, {0, 0}, {1, 0}, true}, "UPDATE", "Copied 2 UPDATE statements"},
  };
  for (const auto& c : cases) {
    Fixture f(r);
    f.grid->table_name = "t";
    f.grid->edits = Edits{};
    // Column 0 is the key that the UPDATE case needs to address its rows.
    f.grid->edits->keys = {0};
    f.grid->sel = c.sel;
    f.grid->copy_as(c.format);
    // substr clamps to the length there is, so a copy that is too short fails the comparison and
    // does not throw.
    EXPECT_EQ(f.clipboard.substr(0, c.text_start.size()), c.text_start) << c.name << ": " << f.clipboard;
    ASSERT_FALSE(f.toasts.empty()) << c.name;
    EXPECT_EQ(f.toasts.back().substr(0, c.toast.size()), c.toast) << c.name << ": " << f.toasts.back();
    if (c.format >= 7) {
      // The quote in o'k is doubled inside the SQL literal. The UPDATE case selects just the id
      // column, so finding this value also shows that name was written.
      EXPECT_NE(f.clipboard.find("'o''k'"), std::string::npos) << c.name << ": " << f.clipboard;
      EXPECT_NE(f.toasts.back().find(" · options: Copy as SQL…"), std::string::npos) << c.name;
    }
  }
  // Without key columns the writer writes no UPDATE: no copy is reported.
  {
    Fixture f(r);
    f.grid->table_name = "t";
    f.grid->sel = Sel{{}, {0, 0}, {1, 0}, true};
    // Has to be still there afterwards: a copy that fails must leave the clipboard alone.
    f.clipboard = "before";
    f.grid->copy_as(8);
    EXPECT_EQ(f.clipboard, "before");
    ASSERT_EQ(f.toasts.size(), 1U);
    EXPECT_EQ(f.toasts[0].rfind("Couldn't copy the selection as ", 0), 0U) << f.toasts[0];
  }
  // Only a staged inserted row selected: nothing to copy.
  Fixture f(r);
  f.grid->edits = Edits{};
  f.grid->edits->inserted.push_back({InsertCell{}, InsertCell{}});
  // The result has three stored rows, so view row 3 is the inserted one. copy_tsv() writes such
  // rows, but copy_as() works from stored rows and does nothing here, without even a toast.
  f.grid->sel = Sel{{}, {3, 0}, {3, 1}, true};
  f.grid->copy_as(0);
  EXPECT_TRUE(f.clipboard.empty());
  EXPECT_TRUE(f.toasts.empty());
}

TEST(GridSummary, CountsAndNumbers) {
  auto r =
      result_of({{"n", kInt}, {"t", kText}, {"m", kInt}}, {{"1", "a", "10"}, {"2", "b", nullptr}, {nullptr, "c", "x"}});
  struct Case {
    const char* name;
    Sel sel;
    std::uint64_t rows, cols;
    std::optional<SelectionStats> stats;
  };
  // The statistics are sum, average, minimum, maximum and count. In the overlap case the cell with
  // 2 is read by both rectangles, so 1 + 2 + 2 = 5 over three values, yet the number of rows stays
  // 2. NULL and text that is no number are left out of the count.
  const Case cases[] = {
      {"1, 2 and NULL", Sel{{}, {0, 0}, {2, 0}, true}, 3, 1, SelectionStats{3, 1.5, 1, 2, 2}},
      {"text only: no stats", Sel{{}, {0, 1}, {2, 1}, true}, 3, 1, std::nullopt},
      {"overlapping rectangles read twice", Sel{{{{0, 0}, {1, 0}}}, {1, 0}, {1, 0}, true}, 2, 1,
       SelectionStats{5, 5.0 / 3, 1, 2, 3}},
      {"unparsable values skipped", Sel{{}, {0, 2}, {2, 2}, true}, 3, 1, SelectionStats{10, 10, 10, 10, 1}},
  };
  for (const auto& c : cases) {
    Fixture f(r);
    f.grid->sel = c.sel;
    const auto s = f.grid->compute_summary();
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->rows, c.rows) << c.name;
    EXPECT_EQ(s->cols, c.cols) << c.name;
    EXPECT_EQ(s->stats, c.stats) << c.name;
  }
  Fixture f(r);
  EXPECT_FALSE(f.grid->compute_summary());  // no cursor
  // Staged values count while edits exist.
  f.grid->edits = Edits{};
  // Takes the place of the stored 1, so the two selected rows add up to 41 + 2 = 43.
  f.grid->edits->set(0, 0, "41");
  f.select({0, 0}, {1, 0});
  EXPECT_EQ(f.grid->compute_summary()->stats->sum, 43);
}

TEST(GridSummary, StopsAbove3000000NumericCells) {
  // One row more than needed: 1,000,000 rows by three columns is exactly the limit and still gets
  // statistics. Adding the last row makes 3,000,003 cells, which drops the statistics but keeps
  // the row and column counts.
  std::vector<std::vector<const char*>> rows(1'000'001, {"1", "2", "3"});
  auto r = result_of({{"a", kInt}, {"b", kInt}, {"c", kInt}}, rows);
  Fixture f(r);
  f.select({0, 0}, {999'999, 2});  // exactly 3,000,000
  ASSERT_TRUE(f.grid->compute_summary()->stats);
  EXPECT_EQ(f.grid->compute_summary()->stats->count, 3'000'000U);
  f.select({0, 0}, {1'000'000, 2});
  EXPECT_FALSE(f.grid->compute_summary()->stats);
  EXPECT_EQ(f.grid->compute_summary()->rows, 1'000'001U);
}

TEST(GridSummary, LargeSelectionsAreReadInTheBackgroundAndKeptOnlyWhileCurrent) {
  // 60,000 rows x 2 integer columns: 120,000 numeric cells, over the UI thread's share.
  std::vector<std::vector<const char*>> rows(60'000, {"1", "2", "x"});
  auto r = result_of({{"a", kInt}, {"b", kInt}, {"t", kText}}, rows);
  // The sum is 60,000 * (1 + 2) = 180,000 over 120,000 numbers. The text column takes no part.
  const SelectionStats all{180'000, 1.5, 1, 2, 120'000};
  // Each case changes something between queueing the job and running it; installed says whether
  // its statistics may still land. Some changes write the grid's fields directly and send no
  // notice, so the result has to be matched against the current state when it arrives.
  const struct {
    const char* name;
    std::function<void(Fixture&)> meanwhile;
    bool installed;
  } cases[] = {
      {"nothing changed", [](Fixture&) {}, true},
      {"selection moved", [](Fixture& f) { f.grid->sel.cursor.row = 10; }, false},
      {"selection changed through the grid",
       [](Fixture& f) {
         // Two cells are few enough to be summed at once, so a complete newer summary is in place
         // that the late one must not replace.
         f.select({0, 0}, {1, 0});
         f.grid->selection_changed();
       },
       false},
      {"sorted meanwhile",
       [](Fixture& f) {
         // Reverses the rows. The statistics over the full selection would come out the same, yet
         // a changed order alone is enough to drop them.
         std::vector<std::uint32_t> perm(60'000);
         for (std::uint32_t i = 0; i < perm.size(); ++i) perm[i] = 59'999 - i;
         f.grid->sort_perm = std::make_shared<const std::vector<std::uint32_t>>(std::move(perm));
       },
       false},
      {"a value staged meanwhile", [](Fixture& f) { f.grid->edits->set(0, 0, "41"); }, false},
      {"a new result",
       [](Fixture& f) {
         f.grid->set_result(result_of({{"a", kInt}}, {{"1"}}));
       },
       false},
  };
  for (const auto& c : cases) {
    Fixture f(r);
    f.grid->edits = Edits{};
    std::size_t selection_events = 0;
    auto sub = f.grid->subscribe([&](const GridEvent& e) {
      if (std::holds_alternative<grid_event::SelectionChanged>(e)) ++selection_events;
    });
    f.select({0, 0}, {59'999, 2});
    f.grid->selection_changed();
    // The counts at once, the statistics not yet.
    ASSERT_TRUE(f.grid->summary()) << c.name;
    EXPECT_EQ(f.grid->summary()->rows, 60'000U) << c.name;
    EXPECT_EQ(f.grid->summary()->cols, 3U) << c.name;
    EXPECT_FALSE(f.grid->summary()->stats) << c.name;
    // One job is queued but has not run: nothing happens in fg until run_background() is called.
    ASSERT_EQ(f.fg.background_jobs(), 1U) << c.name;
    const auto before = f.grid->summary();
    const std::size_t events = selection_events;
    c.meanwhile(f);
    // Read after the change but before the job runs, so the comparison below shows only what the
    // late result did.
    const auto changed = f.grid->summary();
    // First the job computes, then drain() delivers what it posted to the foreground. Without the
    // second step nothing would be installed even when current.
    f.fg.run_background();
    f.fg.drain();
    if (c.installed) {
      ASSERT_TRUE(f.grid->summary()->stats) << c.name;
      EXPECT_EQ(*f.grid->summary()->stats, all) << c.name;
      // The counts already sent one event; the arriving statistics send exactly one more.
      EXPECT_EQ(selection_events, events + 1) << c.name << ": the status bar hears of it";
    } else {
      EXPECT_EQ(f.grid->summary(), changed) << c.name << ": the late result is dropped";
    }
    EXPECT_NE(before, nullptr);
  }
}

TEST(GridSummary, SmallSelectionsStayOnTheUiThreadAndStagedValuesCountInBoth) {
  std::vector<std::vector<const char*>> rows(50'000, {"1", "2"});
  auto r = result_of({{"a", kInt}, {"b", kInt}}, rows);
  Fixture f(r);
  f.grid->edits = Edits{};
  // 50,000 rows by two integer columns sit right on the limit, which still counts as small.
  f.select({0, 0}, {49'999, 1});  // exactly 100,000
  f.grid->selection_changed();
  EXPECT_EQ(f.fg.background_jobs(), 0U);
  ASSERT_TRUE(f.grid->summary()->stats);
  EXPECT_EQ(f.grid->summary()->stats->count, 100'000U);
  // Staging recomputes at once, with the staged value.
  f.grid->stage(0, 0, "101");
  // The rows sum to 50,000 * (1 + 2) = 150,000; replacing a 1 by 101 adds 100.
  EXPECT_EQ(f.grid->summary()->stats->sum, 150'100);
  // Over the limit with staged values: the staged texts, read in the
  // background; of two jobs only the latest lands.
  f.grid->insert_row();
  // View row 50,000 is the inserted one. select() only writes sel, so the stage() call that
  // follows is what queues the first job.
  f.select({0, 0}, {50'000, 1});
  f.grid->stage(50'000, 1, "1000");
  EXPECT_EQ(f.fg.background_jobs(), 1U);
  EXPECT_FALSE(f.grid->summary()->stats);
  // Asks again with nothing changed. The earlier job stays queued, hence two jobs below.
  f.grid->selection_changed();
  ASSERT_EQ(f.fg.background_jobs(), 2U);
  f.fg.run_background();
  f.fg.drain();
  ASSERT_TRUE(f.grid->summary()->stats);
  // 150,100 plus the 1000 staged in the inserted row. Its other cell is unset and adds nothing to
  // the count, which goes up by one only.
  EXPECT_EQ(f.grid->summary()->stats->sum, 151'100);
  EXPECT_EQ(f.grid->summary()->stats->count, 100'001U);
}

// A search matching most rows is held as bits over the sort order; the grid
// shows, copies, stages and exports exactly the rows of the plain hit list,
// through a sort after the search, rows still arriving and a cleared search.
TEST(GridCopy, ADenseSearchShowsTheRowsOfThePlainList) {
  // The result is left unfinished, so further rows can be appended while the grid shows it.
  auto r = ResultSet::create("SELECT", {test::column_meta("id", kInt), test::column_meta("t", kText)});
  auto add_rows = [&](std::uint32_t from, std::uint32_t to) {
    tavix_core::RowBatch b(2);
    for (std::uint32_t i = from; i < to; ++i) {
      // 7919 shares no factor with 5000, so the first 5000 rows get each id from 0 to 4999 once.
      // The order is scrambled and has no ties.
      b.add(std::to_string((i * 7919U) % 5000U));
      // Rows whose number is divisible by 3 miss. Of 5000 rows that is 1667, which leaves 3333
      // matches. The text has a capital H while the search is for "hit", so case must not matter.
      b.add((i % 3 ? "Hit " : "miss ") + std::to_string(i));
    }
    r->append(b);
  };
  add_rows(0, 5000);
  Fixture f(r);
  auto& g = *f.grid;
  auto settle = [&] {
    // Runs until neither step finds work, because a result delivered by drain() may queue another
    // job.
    while (f.fg.run_background() + f.fg.drain() > 0) {
    }
  };
  // Compares the ways the grid hands out its rows with the plain list: the filter, the row order,
  // single rows and cells, and the export request. compact() makes sure the bit form is in use, as
  // otherwise the test would compare a list with a list. One row past the end must give nothing.
  auto expect_shown = [&](const std::vector<std::uint32_t>& plain, const char* when) {
    ASSERT_TRUE(g.filter_rows) << when;
    EXPECT_TRUE(g.filter_rows->compact()) << when;
    EXPECT_EQ(*g.filter_rows, plain) << when;
    EXPECT_EQ(*g.row_order(), plain) << when;
    ASSERT_EQ(g.base_rows(), plain.size()) << when;
    for (std::uint64_t v = 0; v < plain.size(); ++v) {
      ASSERT_EQ(g.data_row(v), plain[v]) << when << " view row " << v;
      ASSERT_EQ(g.cell_value(v, 1), r->full_text(plain[v], 1)) << when << " view row " << v;
    }
    EXPECT_EQ(g.data_row(plain.size()), std::nullopt) << when;
    EXPECT_EQ(g.export_request(false, false).view_rows, plain) << when;
  };
  // The first click sorts ascending, the second turns it to descending.
  g.header_clicked(0, false);
  g.header_clicked(0, false);  // descending
  settle();
  ASSERT_TRUE(g.sort_perm);
  g.find_text = "hit";
  g.refresh_search();
  settle();
  // The reference list, from the same search over the same order. The rows matched must be a large
  // share for the bit form to be chosen.
  const auto plain = r->search("hit", *g.sort_perm);
  ASSERT_GT(plain.size(), 3000U);
  expect_shown(plain, "after a sort");
  // Rows arriving while the search is shown stay out of it.
  add_rows(5000, 6000);
  expect_shown(plain, "with more rows stored");

  f.select({1200, 0}, {1450, 1});
  g.copy_tsv(false);
  std::string want;
  for (std::size_t v = 1200; v <= 1450; ++v) {
    if (v > 1200) want += '\n';
    want += *r->full_text(plain[v], 0) + '\t' + *r->full_text(plain[v], 1);
  }
  EXPECT_EQ(f.clipboard, want);
  // The selection includes both ends, 251 rows, so the end iterator is one past 1450. These are
  // stored row numbers in view order.
  EXPECT_EQ(g.selection_rows_src().first, std::vector<std::uint32_t>(plain.begin() + 1200, plain.begin() + 1451));
  // A rectangle above the one before it: the summary reads both.
  f.select({100, 0}, {105, 0}, {SelRect{{2000, 0}, {2010, 0}}});
  double sum = 0;
  for (std::size_t v = 100; v <= 105; ++v) sum += std::stod(*r->full_text(plain[v], 0));
  for (std::size_t v = 2000; v <= 2010; ++v) sum += std::stod(*r->full_text(plain[v], 0));
  const auto summary = g.compute_summary();
  ASSERT_TRUE(summary && summary->stats);
  // Rows 100 to 105 are 6 values and rows 2000 to 2010 are 11. The ids are whole numbers, so the
  // double sums can be compared exactly.
  EXPECT_EQ(summary->stats->count, 17U);
  EXPECT_EQ(summary->stats->sum, sum);
  // Edits are enabled just for the staging check and removed again below, so the later comparisons
  // see stored values.
  g.edits = Edits{};
  g.editable = true;
  f.select({1300, 1}, {1300, 1});
  g.set_empty_selected();
  // The edit has to land on the stored row behind view row 1300. The staged value is an empty
  // text, which is not the same as a staged NULL.
  EXPECT_EQ(g.edits->staged(plain[1300], 1), std::optional<std::string>(""));
  EXPECT_EQ(g.edits->count(), 1U);
  g.edits.reset();
  g.editable = false;

  g.header_clicked(1, false);  // ascending by text: the search runs again in that order
  settle();
  // The reference is computed after settle(), when sort_perm holds the new order.
  expect_shown(r->search("hit", *g.sort_perm), "after a sort during the search");
  g.find_text.clear();
  // Clearing the search takes effect within the call; no settle() is needed before the checks.
  g.refresh_search();
  EXPECT_FALSE(g.filter_rows);
  EXPECT_EQ(g.base_rows(), g.sort_perm->size());
}

TEST(GridExport, RequestsOfTheCallers) {
  auto r = result_of({{"a", kText}}, {{"x"}, {"y"}, {"z"}});
  Fixture f(r);
  f.grid->sort_perm = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{2, 1, 0});
  f.grid->table_name = "t";
  f.grid->edits = Edits{};
  f.grid->edits->keys = {0};
  f.grid->edits->inserted.push_back({InsertCell{}});
  f.select({0, 0}, {3, 0});  // view rows 0..2 and the inserted row
  using tavix_core::export_::ExportScope;
  const auto selected = f.grid->export_request(false, true);
  // View row 3 is selected too, but it is an inserted row with no stored number, so it is not in
  // the list. The numbers follow the view order, not the stored one.
  EXPECT_EQ(selected.selected, (std::vector<std::uint32_t>{2, 1, 0}));
  EXPECT_EQ(selected.view_rows, (std::vector<std::uint32_t>{2, 1, 0}));
  EXPECT_EQ(selected.key_columns, std::vector<std::uint64_t>{0});
  EXPECT_EQ(selected.scope, ExportScope::Selected);
  ASSERT_TRUE(selected.target);
  EXPECT_EQ(selected.target->second, "t");
  // The second argument chooses between the Selected and Loaded scopes, the first sets sql_only.
  const auto footer = f.grid->export_request(false, false);
  EXPECT_EQ(footer.scope, ExportScope::Loaded);
  EXPECT_FALSE(footer.sql_only);
  EXPECT_TRUE(f.grid->export_request(true, true).sql_only);
  // Without a factory nothing is shown; with one the owner gets the view.
  std::vector<float> widths;
  auto shown = [&](const GridEvent& e) {
    if (auto* v = std::get_if<grid_event::ShowView>(&e)) widths.push_back(v->width);
  };
  auto sub = f.grid->subscribe(shown);
  f.grid->open_export(false, false);
  EXPECT_TRUE(widths.empty());
  Fixture with(r, [](tavix_core::export_::ExportRequest req) {
    grid_event::ShowView v;
    // The width depends on sql_only, so the 860 found at the end shows that the flag reached the
    // factory.
    v.width = req.sql_only ? 860 : 980;
    return v;
  });
  auto with_sub = with.grid->subscribe(shown);
  with.grid->open_export(true, false);
  // Both grids report into the same list, so a single entry also confirms that the one without a
  // factory showed nothing.
  EXPECT_EQ(widths, std::vector<float>{860});
}

}  // namespace
}  // namespace tavix::grid
