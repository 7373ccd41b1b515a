// The grid's menus as values: which items a grid state shows and enables,
// and what a few of them do.

#include <gtest/gtest.h>

#include <algorithm>

#include "grid/model/data_grid.hpp"
#include "grid/model/menu.hpp"
#include "grid_results.hpp"

namespace tavix::grid {
namespace {

// Flattens one menu level for whole-list comparison: separators become "-" and disabled items gain
// " (off)", so an equality check covers order and enabled state too. Submenus are not entered;
// pass item.children for those.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& i : items)
    out.push_back(i.kind == MenuItem::Kind::Separator ? "-" : i.label + (i.enabled ? "" : " (off)"));
  return out;
}

// Tests presence by exact label and ignores the enabled flag, so a disabled item still counts as
// shown.
bool has(const std::vector<MenuItem>& items, const std::string& label) {
  for (const auto& i : items)
    if (i.label == label) return true;
  return false;
}

// Returns a pointer into the caller's vector, null when the label is absent. find(cell_menu(...),
// "x")->run() works because the temporary menu lives until the end of the full expression; a
// pointer kept longer needs a named menu.
const MenuItem* find(const std::vector<MenuItem>& items, const std::string& label) {
  for (const auto& i : items)
    if (i.label == label) return &i;
  return nullptr;
}

// A two-column grid, an integer primary key "id" and the column "v" under test, with one row per
// given value. The subscription captures this, so a Fixture must stay where it was built.
struct Fixture {
  ui::ManualForeground fg;
  std::shared_ptr<DataGrid> grid;
  std::vector<GridEvent> events;
  DataGrid::Subscription sub;
  Fixture(std::vector<const char*> values, std::uint8_t kind = tavix_core::kKindText,
          OwnerKind owner = OwnerKind::Query) {
    auto id = test::column_meta("id", tavix_core::kKindInteger);
    id.primary_key = true;
    std::vector<std::vector<const char*>> rows;
    // The id is "1" in all rows; a null pointer in values stands for SQL NULL.
    for (std::size_t i = 0; i < values.size(); ++i) rows.push_back({"1", values[i]});
    grid = DataGrid::create(owner, fg);
    grid->set_result(test::finished_result({id, test::column_meta("v", kind)}, rows));
    sub = grid->subscribe([this](const GridEvent& e) { events.push_back(e); });
  }
  // Writes the selection directly with anchor and cursor on the same cell. Nothing clamps it, so
  // row and col must exist.
  void cursor(std::uint64_t row, std::size_t col) { grid->sel = Sel{{}, {row, col}, {row, col}, true}; }
};

TEST(GridMenu, CellItemsFollowTheCell) {
  // These two lengths sit on either side of the Value Viewer limit. They are named variables
  // because the cases keep c_str() pointers into them.
  const std::string v80(80, 'x'), v81(81, 'x');
  struct Case {
    const char* name;
    const char* value;
    std::uint8_t kind;
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {"JSON column", "{\"a\": 1}", tavix_core::kKindJson, {"View JSON…"}, {"Open in Value Viewer"}},
      {"text that parses as JSON", "[1, 2]", tavix_core::kKindText, {"View JSON…"}, {}},
      {"broken JSON", "{not json", tavix_core::kKindText, {}, {"View JSON…"}},
      {"80 characters", v80.c_str(), tavix_core::kKindText, {}, {"Open in Value Viewer"}},
      {"81 characters", v81.c_str(), tavix_core::kKindText, {"Open in Value Viewer"}, {}},
      {"two lines", "a\nb", tavix_core::kKindText, {"Open in Value Viewer"}, {}},
      {"https link", " https://example.com/a ", tavix_core::kKindText, {"Open Link"}, {}},
      {"javascript is no link", "javascript:alert(1)", tavix_core::kKindText, {}, {"Open Link"}},
      {"file is no link", "file:///etc/passwd", tavix_core::kKindText, {}, {"Open Link"}},
      {"link without a host", "http://", tavix_core::kKindText, {}, {"Open Link"}},
      {"NULL", nullptr, tavix_core::kKindText, {}, {"View JSON…", "Open Link"}},
  };
  for (const auto& c : cases) {
    Fixture f({c.value}, c.kind);
    // Column 1 is "v"; column 0 holds the fixed id.
    f.cursor(0, 1);
    const auto menu = cell_menu(*f.grid);
    for (const auto& s : c.shown) EXPECT_TRUE(has(menu, s)) << c.name << ": " << s;
    for (const auto& h : c.hidden) EXPECT_FALSE(has(menu, h)) << c.name << ": " << h;
  }
}

TEST(GridMenu, OwnerEditableAndCursor) {
  // Without a cursor there is no cell to copy, so Copy stays listed but disabled, while the Copy
  // As submenu remains open to use.
  Fixture none({"a"});
  const auto idle = cell_menu(*none.grid);
  EXPECT_EQ(labels(idle)[0], "Copy (off)");
  EXPECT_EQ(find(idle, "Copy As")->enabled, true);

  // The value has 26 letters, so the labels below show the first 24 and an ellipsis.
  Fixture table({"abcdefghijklmnopqrstuvwxyz"}, tavix_core::kKindText, OwnerKind::Table);
  table.cursor(0, 1);
  auto menu = cell_menu(*table.grid);
  EXPECT_TRUE(has(menu, "Filter Rows Where v = abcdefghijklmnopqrstuvwx…"));
  EXPECT_TRUE(has(menu, "Filter v IS NULL"));
  find(menu, "Exclude abcdefghijklmnopqrstuvwx…")->run();
  auto* f = std::get_if<grid_event::AddFilter>(&table.events.back());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, tavix_core::FilterOp::Ne);
  EXPECT_EQ(f->value, "abcdefghijklmnopqrstuvwxyz");  // the full value
  // Column 0 is the primary key, the column other tables can refer to.
  table.cursor(0, 0);
  EXPECT_TRUE(has(cell_menu(*table.grid), "Rows Referencing This"));

  Fixture read({"a"});
  read.cursor(0, 1);
  // The menu label keeps the part of the reason after the colon: "no key".
  read.grid->readonly_reason = "This result can't be edited: no key";
  const auto ro = cell_menu(*read.grid);
  EXPECT_EQ(labels(ro).back(), "Editing off — no key (off)");
  EXPECT_FALSE(has(ro, "Edit Cell"));
  read.grid->editable = true;
  read.grid->col_edits.resize(2);
  // A column that isn't nullable keeps its Set NULL item but has it disabled, unlike Edit Cell
  // above, which is left out of a read-only menu altogether.
  read.grid->col_edits[1].nullable = false;
  const auto ed = cell_menu(*read.grid);
  EXPECT_EQ(find(ed, "Edit Cell")->action, MenuAction::Edit);
  EXPECT_FALSE(find(ed, "Set NULL")->enabled);
  EXPECT_TRUE(has(ed, "Delete Row"));
}

TEST(GridMenu, CopyAsSubmenu) {
  Fixture f({"a"});
  const auto menu = cell_menu(*f.grid);
  const MenuItem* as = find(menu, "Copy As");
  ASSERT_TRUE(as);
  // No label carries " (off)", so this also checks that the formats are enabled without a cursor.
  EXPECT_EQ(labels(as->children),
            (std::vector<std::string>{"CSV", "TSV (for spreadsheets)", "JSON", "Markdown Table", "HTML Table", "-",
                                      "SQL INSERT", "SQL UPDATE", "SQL DELETE", "-", "SQL with Options…"}));
}

TEST(GridMenu, EditSectionStagesThroughTheGrid) {
  Fixture f({"a", "", "c"});
  f.grid->editable = true;
  f.grid->edits = Edits{};
  f.grid->edits->keys = {0};
  // Copies the labels that follow the export item, which is where the edit section begins. That
  // item has to be in the menu, as at + 1 is valid only when the search succeeds.
  auto after_export = [](const std::vector<MenuItem>& menu) {
    auto all = labels(menu);
    auto at = std::find(all.begin(), all.end(), "Export All Rows…");
    return std::vector<std::string>(at + 1, all.end());
  };
  // Rows 0..2 of the text column; the cursor on a loaded row.
  f.grid->sel = Sel{{}, {0, 1}, {2, 1}, true};
  EXPECT_EQ(after_export(cell_menu(*f.grid)),
            (std::vector<std::string>{"-", "Edit Cell", "Edit in Value Editor…", "Set NULL", "Set Empty String", "-",
                                      "Duplicate 3 Rows", "Insert Row", "Delete 3 Rows"}));

  // Rows 0 to 2 hold "a", "" and "c". Setting the empty string changes rows 0 and 2, while row 1
  // already has that value, hence two staged cells.
  find(cell_menu(*f.grid), "Set Empty String")->run();
  EXPECT_EQ(f.grid->cell_value(0, 1), "");
  EXPECT_EQ(f.grid->cell_value(2, 1), "");
  EXPECT_EQ(f.grid->edits->count(), 2U) << "the empty cell stays unstaged";
  EXPECT_FALSE(f.grid->edits->staged(1, 1));

  find(cell_menu(*f.grid), "Duplicate 3 Rows")->run();
  ASSERT_EQ(f.grid->edits->inserted.size(), 3U);
  EXPECT_FALSE(f.grid->edits->inserted[0][0].set) << "an integer key is left to the server";
  // The copy takes the staged value "" of row 0, not the loaded "a".
  EXPECT_EQ(f.grid->edits->inserted[0][1].value, "");

  find(cell_menu(*f.grid), "Insert Row")->run();
  ASSERT_EQ(f.grid->edits->inserted.size(), 4U);
  // Three loaded rows and three duplicates occupy indexes 0 to 5, so the new row is 6.
  EXPECT_EQ(f.grid->sel.cursor.row, 6U) << "the cursor goes to the new row";
  // Grid rows count the three loaded ones first: row 6 is inserted[3] and row 5 is inserted[2].
  f.grid->stage(6, 1, "typed");
  f.grid->stage(5, 1, "kept");
  // Inserted rows 5 and 6 with the loaded row 2: only inserted cells go back to DEFAULT.
  f.grid->sel = Sel{{}, {2, 0}, {6, 1}, true};
  const auto menu = cell_menu(*f.grid);
  ASSERT_TRUE(has(menu, "Set DEFAULT"));
  find(menu, "Set DEFAULT")->run();
  EXPECT_FALSE(f.grid->edits->inserted[3][1].set);
  EXPECT_FALSE(f.grid->edits->inserted[2][1].set);
  EXPECT_EQ(f.grid->cell_value(2, 1), "") << "a loaded row is not touched";
  // Two staged cells in loaded rows plus four inserted rows; resetting inserted cells to DEFAULT
  // does not remove their rows from the count.
  EXPECT_EQ(f.grid->edits->count(), 2U + 4U);
  // The cursor on a loaded row hides it, even with inserted rows selected.
  f.grid->sel = Sel{{}, {6, 1}, {2, 1}, true};
  EXPECT_FALSE(has(cell_menu(*f.grid), "Set DEFAULT"));
}

TEST(GridMenu, HeaderMenuItems) {
  Fixture f({"a", "b"});
  // A width of 0 hides a column, which is what brings up Show All Columns.
  f.grid->col_widths()[0] = 0;
  auto menu = header_menu(*f.grid, 1);
  EXPECT_TRUE(has(menu, "Show All Columns"));
  // Counting needs a table to select from, and target is not set yet.
  EXPECT_FALSE(has(menu, "Count by v"));
  find(menu, "Sort Descending")->run();
  EXPECT_EQ(f.grid->sort_asc, false);
  find(menu, "Show All Columns")->run();
  EXPECT_GE(f.grid->col_widths()[0], 60);
  f.grid->target = std::pair<std::string, std::string>{"shop", "t"};
  // A menu is a value built from the state at the time of the call, so it is built again after
  // target changes.
  menu = header_menu(*f.grid, 1);
  find(menu, "Count by v")->run();
  auto* q = std::get_if<grid_event::OpenQuery>(&f.events.back());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->sql,
            "SELECT `v`, COUNT(*) AS `count`\nFROM `shop`.`t`\nGROUP BY `v`\nORDER BY `count` DESC\nLIMIT 1000;");
}

TEST(GridMenu, ShortValuesAndLinks) {
  EXPECT_EQ(short_value(std::string(24, 'a')), std::string(24, 'a'));
  EXPECT_EQ(short_value(std::string(25, 'a')), std::string(24, 'a') + "…");
  // An é takes two bytes in UTF-8; the limit counts characters, so no letter is cut in half.
  EXPECT_EQ(short_value("ééééééééééééééééééééééééé"), "éééééééééééééééééééééééé…");
  EXPECT_EQ(link_of("  http://example.com  "), "http://example.com");
  // Spaces around a link are trimmed, but one inside it rejects the whole text.
  EXPECT_EQ(link_of("https://exa mple.com"), "");
  // The scheme matches in either case and the text comes back with its case unchanged.
  EXPECT_EQ(link_of("HTTPS://Example.com"), "HTTPS://Example.com");
  EXPECT_EQ(link_of("ftp://example.com"), "");
}

}  // namespace
}  // namespace tavix::grid
