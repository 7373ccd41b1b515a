// The row inspector's rules over a grid: the chosen field, the shown text,
// read-only cells and Apply.

#include <gtest/gtest.h>

#include "app/foreground.hpp"
#include "grid/model/data_grid.hpp"
#include "inspector/inspector.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::inspector {
namespace {

using tavix_core::ColumnMeta;

// A grid with its cursor on the first cell. The cells are listed row by row, nullptr meaning NULL,
// and their number should be a multiple of the number of kinds.
struct Grid {
  ui::ManualForeground fg;
  // Declared after fg because create takes fg. Members are built in this order and destroyed in
  // reverse, so fg outlives this reference to the grid.
  std::shared_ptr<grid::DataGrid> g = grid::DataGrid::create(grid::OwnerKind::Query, fg);
  Grid(std::vector<std::uint8_t> kinds, std::vector<const char*> cells, bool editable = true) {
    std::vector<ColumnMeta> metas(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      metas[i].name = "c" + std::to_string(i);
      metas[i].kind = kinds[i];
    }
    auto rs = tavix_core::ResultSet::create("SELECT", metas);
    tavix_core::RowBatch batch(kinds.size());
    for (const char* c : cells) {
      if (c) {
        batch.add(c);
      } else {
        batch.add_null();
      }
    }
    rs->append(batch);
    rs->complete(tavix_core::kStatusDone);
    g->set_result(rs);
    // An editable grid gets both the Edits store and the flag. With editable false neither is set,
    // which is the read-only case below.
    if (editable) {
      g->edits = grid::Edits{};
      g->editable = true;
    }
    g->sel.has_cursor = true;
    g->sel.cursor = g->sel.anchor = {0, 0};
  }
};

TEST(Inspector, ShownTextPerValue) {
  struct Case {
    const char* value;
    const char* shown;
  };
  // An object is laid out over several lines with its keys in stored order, "b" before "a".
  // Scalars and text that does not parse come back unchanged, and NULL shows as an empty string.
  const Case cases[] = {
      {R"({"b":1,"a":[1,2]})", "{\n  \"b\": 1,\n  \"a\": [\n    1,\n    2\n  ]\n}"},
      {"42", "42"},
      {"\"x\"", "\"x\""},
      {"{broken", "{broken"},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    Grid t({tavix_core::kKindText}, {c.value});
    EXPECT_EQ(shown_text(*t.g, std::nullopt), c.shown);
  }
  Grid none({tavix_core::kKindText}, {"a"});
  // No cursor gives no text at all, which differs from the empty string shown for NULL.
  none.g->sel.has_cursor = false;
  EXPECT_FALSE(shown_text(*none.g, std::nullopt));
}

TEST(Inspector, APickedFieldBeyondTheRowFallsBackToTheCursorColumn) {
  Grid t({tavix_core::kKindText, tavix_core::kKindText, tavix_core::kKindText}, {"a", "b", "c"});
  t.g->sel.cursor.col = 1;
  EXPECT_EQ(chosen_field(*t.g, 2), 2U);
  EXPECT_EQ(chosen_field(*t.g, 5), 1U);
  EXPECT_EQ(shown_text(*t.g, 5), "b");
  // The field falls back here too: index 5 is past the three columns, so the edit lands in column
  // 1. The last argument is the text the editor was loaded with, and the flag before it asks for
  // NULL.
  EXPECT_TRUE(apply(*t.g, 5, "B", false, std::string("b")));
  EXPECT_EQ(t.g->cell_value(0, 1), "B");
}

TEST(Inspector, ApplyStagesOnlyRealChanges) {
  Grid t({tavix_core::kKindJson, tavix_core::kKindText}, {R"({"a":1})", nullptr});
  const auto shown = shown_text(*t.g, std::nullopt);
  // The pretty form the editor was loaded with is not an edit.
  EXPECT_FALSE(apply(*t.g, std::nullopt, *shown, false, shown));
  EXPECT_EQ(t.g->edits->count(), 0U);
  // Still compared with the text first loaded, so any other text counts as typed.
  EXPECT_TRUE(apply(*t.g, std::nullopt, R"({"a":2})", false, shown));
  EXPECT_EQ(t.g->cell_value(0, 0), R"({"a":2})");
  // The stored text typed back removes the edit.
  EXPECT_TRUE(apply(*t.g, std::nullopt, R"({"a":1})", false, shown));
  // Apply reported true because the text differs from the pretty form, yet it equals the stored
  // value, so no edit is left.
  EXPECT_EQ(t.g->edits->count(), 0U);
  // Over NULL: an untouched empty editor stays NULL, NULL stages NULL (no edit).
  const auto empty = shown_text(*t.g, 1);
  EXPECT_FALSE(apply(*t.g, 1, "", false, empty));
  EXPECT_TRUE(apply(*t.g, 1, "x", false, empty));
  // The NULL flag counts although the text is the same "" as loaded. The cell was NULL to begin
  // with, so the staged "x" goes away.
  EXPECT_TRUE(apply(*t.g, 1, "", true, empty));
  EXPECT_EQ(t.g->edits->count(), 0U);
}

TEST(Inspector, ReadOnlyGridsAndBinaryCells) {
  Grid ro({tavix_core::kKindText}, {"a"}, false);
  EXPECT_FALSE(editable(*ro.g, std::nullopt));
  EXPECT_FALSE(apply(*ro.g, std::nullopt, "b", false, std::string("a")));
  Grid bin({tavix_core::kKindBinary, tavix_core::kKindText}, {"\x01\x02", "t"});
  // With no picked field the cursor's column 0 decides, and that one is binary. Column 1 of the
  // same row stays editable.
  EXPECT_FALSE(editable(*bin.g, std::nullopt));
  EXPECT_TRUE(editable(*bin.g, 1));
  EXPECT_EQ(preview(std::nullopt), "NULL");
  EXPECT_EQ(preview(std::string()), "''");
  // The text "NULL" previews exactly like a real NULL, so a preview cannot tell the two apart.
  EXPECT_EQ(preview(std::string("NULL")), "NULL");
  EXPECT_EQ(preview(std::string("a\tb\nc")), "a b⏎c");
  // 100 characters are cut to the first 80, and the ellipsis comes on top of those.
  EXPECT_EQ(preview(std::string(100, 'x')), std::string(80, 'x') + "…");
}

}  // namespace
}  // namespace tavix::inspector
