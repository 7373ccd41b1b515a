// Toggle comment, format, the splitter's clamp and the statement box cache.

#include <gtest/gtest.h>

#include "query/core/editor_actions.hpp"
#include "query/core/query_tab.hpp"

namespace tavix::query::model {
namespace {

TEST(ToggleComment, LinesOfTheSelectionOrTheCursor) {
  const struct {
    const char* name;
    std::string text;
    std::size_t from, to, cursor;
    std::string out;
    std::size_t out_cursor;
  } cases[] = {
      {"blank line", "  \n", 0, 0, 1, "  \n", 1},
      {"empty editor", "", 0, 0, 0, "", 0},
      {"indented line", "  SELECT 1", 0, 0, 4, "--   SELECT 1", 7},
      {"uncomment restores it", "--   SELECT 1", 0, 0, 7, "  SELECT 1", 4},
      {"mixed lines get markers", "-- a\n\nb", 0, 7, 7, "-- -- a\n\n-- b", 10},
      {"all commented, one without space", "-- a\n\n--b", 0, 9, 9, "a\n\nb", 4},
      {"selection ending at column 0 takes that line", "a\nb\nc", 0, 2, 2, "-- a\n-- b\nc", 5},
      {"uncommenting three lines moves back 3", "-- a\n-- b\n-- c", 0, 14, 4, "a\nb\nc", 1},
      {"carriage returns kept", "a\r\nb", 0, 4, 4, "-- a\r\n-- b", 7},
  };
  for (const auto& c : cases) {
    const TextEdit e = toggle_comment(c.text, c.from, c.to, c.cursor);
    EXPECT_EQ(e.text, c.out) << c.name;
    EXPECT_EQ(e.cursor, c.out_cursor) << c.name;
  }
}

TEST(ToggleComment, ThroughTheTabCollapsesTheSelection) {
  grid::ManualForeground fg;
  QueryTab::Init init;
  auto editor = std::make_unique<TextEditor>("SELECT 1\nSELECT 2");
  TextEditor* ed = editor.get();
  init.editor = std::move(editor);
  auto tab = QueryTab::create(std::move(init), fg);
  ed->select(0, 12);
  tab->toggle_comment();
  EXPECT_EQ(ed->text(), "-- SELECT 1\n-- SELECT 2");
  EXPECT_EQ(ed->selection_start(), ed->selection_end());
  EXPECT_EQ(ed->cursor(), 15U);
}

TEST(Format, OnlyTheSelectionIsFormatted) {
  const std::string text = "select 1;\nselect a,b from t;\nselect 3;";
  const std::size_t from = text.find("select a"), to = text.find(";\nselect 3");
  const std::string out = format_text(text, from, to, tavix_core::Driver::Postgres);
  EXPECT_EQ(out.substr(0, from), "select 1;\n");
  EXPECT_EQ(out.substr(out.size() - 11), ";\nselect 3;");
  EXPECT_NE(out, text);
  EXPECT_NE(out.find("SELECT"), std::string::npos);
  // Without a selection the whole text changes.
  EXPECT_EQ(format_text(text, 0, 0, tavix_core::Driver::Postgres).find("select"), std::string::npos);
}

TEST(Splitter, DragStaysWithin12And85Percent) {
  const struct {
    float from, dy, height, out;
  } cases[] = {
      {0.4F, 100, 1000, 0.5F},
      {0.4F, -5000, 1000, 0.12F},
      {0.4F, 5000, 1000, 0.85F},
      {0.4F, 10, 0, 0.85F},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(drag_split(c.from, c.dy, c.height), c.out) << c.dy;
}

TEST(StatementBoxCache, RecomputesOnlyForANewRevisionOrCursor) {
  StatementBox box;
  box.dialect = tavix_core::Driver::Postgres;
  std::size_t reads = 0;
  const std::string text = "SELECT 1;\n\nSELECT\n  2\n  FROM t;";
  auto read = [&] {
    ++reads;
    return text;
  };
  ASSERT_TRUE(box.update(0, 0, read));  // the zero state counts as not computed
  EXPECT_EQ(box.first_line, 0U);
  EXPECT_EQ(reads, 1U);
  EXPECT_TRUE(box.update(0, 0, read));
  EXPECT_EQ(reads, 1U);
  ASSERT_TRUE(box.update(0, text.find("FROM"), read));
  EXPECT_EQ(reads, 2U);
  EXPECT_EQ(box.first_line, 2U);
  EXPECT_EQ(box.last_line, 4U);
  EXPECT_EQ(box.first_line_start, text.find("SELECT\n"));
  EXPECT_EQ(box.last_line_start, text.find("  FROM"));
  EXPECT_EQ(box.cursor_line, 4U);
  box.update(1, text.find("FROM"), read);
  EXPECT_EQ(reads, 3U);
  // Over 2,000,000 bytes: no box, and no second look until something changes.
  const std::string huge(2'000'001, ' ');
  EXPECT_FALSE(box.update(2, 0, [&] {
    ++reads;
    return huge;
  }));
  EXPECT_FALSE(box.update(2, 0, read));
  EXPECT_EQ(reads, 4U);
}

}  // namespace
}  // namespace tavix::query::model
