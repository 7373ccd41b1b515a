// Which SQL the panel takes from the editor, and what Insert and Replace write.

#include <gtest/gtest.h>

#include "ai_panel/model/edits.hpp"

namespace {

using namespace tavix::ai_panel;

// Offsets count UTF-8 bytes: `from` and `to` bound the selection, and equal values mean there is
// none.
EditorView at(std::string text, std::size_t from, std::size_t to, std::size_t cursor) {
  return {std::move(text), from, to, cursor};
}

TEST(PanelEdits, ChosenSql) {
  const std::string two = "SELECT 1;\nSELECT 2;";
  struct Case {
    const char* what;
    EditorView view;
    std::string want;
  };
  // In `two` the second statement starts at byte 10, so cursor 12 falls inside it. In the last row
  // é fills bytes 8 and 9, so a selection ending at 9 would split it; the statement at the cursor
  // is expected instead.
  const std::vector<Case> cases = {
      {"the selection, trimmed", at("  SELECT a FROM t  ;", 0, 18, 18), "SELECT a FROM t"},
      {"the statement at the cursor", at(two, 12, 12, 12), "SELECT 2"},
      {"the whole text when the cursor is in blanks", at("SELECT 9\n\n", 10, 10, 10), "SELECT 9"},
      {"an empty editor", at("  \n", 0, 0, 1), ""},
      {"a selection off a character boundary counts as none", at("SELECT '\u00e9'", 8, 9, 9), "SELECT '\u00e9'"},
  };
  for (const auto& c : cases) EXPECT_EQ(chosen_sql(c.view), c.want) << c.what;
}

TEST(PanelEdits, InsertAndReplace) {
  struct Case {
    const char* what;
    EditorView view;
    bool replace;
    Edit want;
  };
  const std::string two = "SELECT 1;\nSELECT 2;";
  // Each `Edit` holds the whole new text and the selection to set in it. In the second-statement
  // row the new SQL fills bytes 10 to 18, and the old semicolon at 18 stays.
  const std::vector<Case> cases = {
      {"insert at the end of a line with text", at("SELECT 1", 8, 8, 8), false, {"SELECT 1\nSELECT 5\n", 18, 18}},
      {"insert at the start adds no leading line feed", at("SELECT 1", 0, 0, 0), false, {"SELECT 5\nSELECT 1", 9, 9}},
      {"insert after a line feed", at("a\n", 2, 2, 2), false, {"a\nSELECT 5\n", 11, 11}},
      {"replace the selection and select the SQL", at("x SELECT 1 y", 2, 10, 10), true, {"x SELECT 5 y", 2, 10}},
      {"replace the second statement only", at(two, 13, 13, 13), true, {"SELECT 1;\nSELECT 5;", 10, 18}},
      {"replace in an empty editor fills it", at("", 0, 0, 0), true, {"SELECT 5", 0, 8}},
  };
  for (const auto& c : cases) {
    // Both inputs carry blanks and a line feed that no expected text contains, so trimming is
    // covered for either call.
    const Edit got = c.replace ? replace_edit(c.view, "  SELECT 5 \n") : insert_edit(c.view, "SELECT 5  \n");
    EXPECT_EQ(got, c.want) << c.what << ": " << got.text;
  }
}

// Labels follow what a replace would overwrite; `nullopt` means no editor at all, unlike one
// holding blanks.
TEST(PanelEdits, ReplaceLabel) {
  EXPECT_EQ(replace_label(at("SELECT 1", 0, 6, 6)), "Replace Selection");
  EXPECT_EQ(replace_label(at("SELECT 1", 3, 3, 3)), "Replace Statement");
  EXPECT_EQ(replace_label(at(" \n ", 0, 0, 0)), "Use in Editor");
  EXPECT_EQ(replace_label(std::nullopt), "Replace");
}

}  // namespace
