// Toggle comment, format, the splitter's clamp and the statement box cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "query/model/editor_actions.hpp"
#include "query/model/query_tab.hpp"
#include "tavix/sql/split.hpp"

namespace tavix::query::model {
namespace {

// Equal from and to mean no selection, and the cursor's line is taken. Markers are removed only if
// every non-blank line has one; otherwise each non-blank line gets another, so "-- a" becomes "--
// -- a" and a second toggle restores it. The marker goes to column 0, before any indent. The caret
// moves by one marker, 3 bytes, however many lines change: 4 becomes 1 after three lines are
// uncommented. It is held inside the text: 9 - 3 = 6 is past the end of "a\n\nb", so it becomes 4.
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
  ui::ManualForeground fg;
  QueryTab::Init init;
  auto editor = std::make_unique<TextEditor>("SELECT 1\nSELECT 2");
  // The raw pointer is taken before the move. It stays usable because the tab owns the editor and
  // lives to the end of the test.
  TextEditor* ed = editor.get();
  init.editor = std::move(editor);
  auto tab = QueryTab::create(std::move(init), fg);
  // The first line has 9 bytes with its line feed, so 12 lies inside the second line and both
  // lines are commented. The caret then moves from 12 to 15, although 6 bytes were added.
  ed->select(0, 12);
  tab->toggle_comment();
  EXPECT_EQ(ed->text(), "-- SELECT 1\n-- SELECT 2");
  EXPECT_EQ(ed->selection_start(), ed->selection_end());
  EXPECT_EQ(ed->cursor(), 15U);
}

TEST(Format, OnlyTheSelectionIsFormatted) {
  const std::string text = "select 1;\nselect a,b from t;\nselect 3;";
  // The selection runs from the second statement up to, but not including, its semicolon. The text
  // before and after it must come back byte for byte, in lower case; the 11 bytes compared at the
  // end are that semicolon, the line feed and "select 3;".
  const std::size_t from = text.find("select a"), to = text.find(";\nselect 3");
  const std::string out = format_text(text, from, to, tavix_core::Driver::Postgres);
  EXPECT_EQ(out.substr(0, from), "select 1;\n");
  EXPECT_EQ(out.substr(out.size() - 11), ";\nselect 3;");
  EXPECT_NE(out, text);
  // An upper-case SELECT can come only from the middle part, so this shows that the selection was
  // formatted and not merely changed.
  EXPECT_NE(out.find("SELECT"), std::string::npos);
  // Without a selection the whole text changes.
  EXPECT_EQ(format_text(text, 0, 0, tavix_core::Driver::Postgres).find("select"), std::string::npos);
}

TEST(Splitter, DragStaysWithin12And85Percent) {
  // The drag is added as a share of the height: 0.4 + 100/1000 = 0.5. The next two rows would give
  // -4.6 and 5.4 and are held at the limits. With a height of 0 there is no share to compute, and
  // a downward drag must still end at 0.85 and not at an invalid number.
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
  // The text is handed over through a callback, so the counter shows exactly when the box really
  // looks at it.
  auto read = [&]() -> std::string_view {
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
  // The text has not changed, yet it is read again: the box goes by the revision number and does
  // not compare contents.
  box.update(1, text.find("FROM"), read);
  EXPECT_EQ(reads, 3U);
  // Over 2,000,000 bytes: no box, and no second look until something changes.
  const std::string huge(2'000'001, ' ');
  // The text is one byte over the limit. This call reads it once and finds it too long; the next
  // has the same revision and cursor, so it repeats the refusal without a read, and the count
  // stays at 4.
  EXPECT_FALSE(box.update(2, 0, [&]() -> std::string_view {
    ++reads;
    return huge;
  }));
  EXPECT_FALSE(box.update(2, 0, read));
  EXPECT_EQ(reads, 4U);
}

// The box a full split gives: the last statement that starts at or before
// the cursor, else the first, with lines counted from the start.
StatementBox full_box(std::string_view t, std::size_t at, tavix_core::Driver dialect) {
  // Serves as the plain reference for the tests of the box that reuses earlier work: everything is
  // computed from the start of the text each time. With no statement at all the box is returned as
  // constructed.
  StatementBox b;
  const auto all = tavix_core::sql::split_for(t, dialect);
  if (all.empty()) return b;
  auto st = all.front();
  for (const auto& s : all)
    if (s.start <= at) st = s;
  // Counts the line feeds before the offset, which gives a line number starting at 0.
  auto lines = [&](std::size_t to) { return static_cast<std::size_t>(std::count(t.begin(), t.begin() + to, '\n')); };
  auto start_of = [&](std::size_t p) {
    // The search starts at p - 1, so a line feed at p itself still belongs to the line it ends.
    // Position 0 is handled apart, because p - 1 would wrap around to the largest value.
    const auto lf = p == 0 ? std::string_view::npos : t.rfind('\n', p - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
  };
  // end is exclusive, so the last line is that of the byte before it; otherwise a statement ending
  // just after a line feed would reach one line too far. The max keeps an empty statement from
  // ending before its start.
  const std::size_t last = std::max(st.end == 0 ? 0 : st.end - 1, st.start);
  b.valid = true;
  b.first_line = lines(st.start);
  b.last_line = lines(last);
  b.first_line_start = start_of(st.start);
  b.last_line_start = start_of(last);
  b.cursor_line = lines(std::min(at, t.size()));
  b.cursor_line_start = start_of(std::min(at, t.size()));
  return b;
}

TEST(StatementBoxCache, EditsOfALargeScriptGiveTheBoxesOfAFullSplit) {
  // Over 32 KB, where the statement finder resumes from what it kept of
  // the text before the edit.
  std::string base;
  // Three kinds of statement alternate, with semicolons inside quotes and dollar quotes and with a
  // comment line, so that a wrong restart point in the middle would find different boundaries.
  for (int i = 0; base.size() < 60'000; ++i)
    base += i % 3 == 0   ? "SELECT a, 'x;y' FROM t" + std::to_string(i) + "\n  WHERE b = 1;\n"
            : i % 3 == 1 ? "-- note " + std::to_string(i) + "\nUPDATE u SET c = c + 1;\n"
                         : "INSERT INTO v VALUES ($$a;b$$, " + std::to_string(i) + ");\n\n";
  // The edits build on one another, so their order matters: ";WHERE" exists only because the row
  // before put the semicolon there, and the second quote closes the one that the row above it left
  // open.
  const struct {
    const char* what;
    const char* at;  // the edit goes before the first occurrence past the middle
    std::size_t remove;
    const char* insert;
  } edits[] = {
      {"a letter inside a statement", "WHERE", 0, "x"},
      {"a semicolon splits a statement", "WHERE", 0, ";"},
      {"the semicolon goes again", ";WHERE", 1, ""},
      {"an open quote runs to the end", "FROM", 0, "'"},
      {"the quote closes", "FROM", 0, "'"},
      {"a line comment hides a semicolon", "UPDATE", 0, "-- "},
      {"a line feed inside a statement", "SET", 0, "\n"},
      {"a dollar quote opens", "VALUES", 0, "$$"},
      {"a block goes", "INSERT", 400, ""},
      {"a block comes", "SELECT", 0, "SELECT 1;\nSELECT\n 2;\n"},
  };
  // Each dialect begins with the unedited script and new boxes, so nothing kept from the other
  // dialect can play a part.
  for (const auto dialect : {tavix_core::Driver::Postgres, tavix_core::Driver::Mysql}) {
    std::string text = base;
    // box counts the line feeds itself, while by_index is given a function that returns the line
    // of an offset. Both ways have to lead to the same result.
    StatementBox box, by_index;
    box.dialect = by_index.dialect = dialect;
    // The view is made anew on each call, since replace() may move the string's memory and leave
    // an older view dangling.
    auto view = [&]() -> std::string_view { return text; };
    std::uint64_t rev = 0;
    for (const auto& e : edits) {
      const std::size_t at = text.find(e.at, text.size() / 2);
      ASSERT_NE(at, std::string::npos) << e.what;
      text.replace(at, std::min(e.remove, text.size() - at), e.insert);
      // The cursor after the edit, and a few places around it.
      const std::size_t after = at + std::strlen(e.insert);
      // The places are the end of the edit, 90 bytes before it and 150 after it, held inside the
      // text. They let the box be asked for statements on both sides of the edit.
      for (const std::size_t cursor : {after, at > 90 ? at - 90 : 0, std::min(after + 150, text.size())}) {
        // The revision goes up for each cursor too, although the text changes only once per edit,
        // so no call can be answered from the cached box.
        ++rev;
        const StatementBox want = full_box(text, cursor, dialect);
        ASSERT_TRUE(box.update(rev, cursor, view)) << e.what;
        ASSERT_TRUE(by_index.update(rev, cursor, view, [&](std::size_t p) {
          return static_cast<std::size_t>(std::count(text.begin(), text.begin() + p, '\n'));
        })) << e.what;
        for (const StatementBox* got : {&box, &by_index}) {
          EXPECT_EQ(got->first_line, want.first_line) << e.what << " @" << cursor;
          EXPECT_EQ(got->last_line, want.last_line) << e.what << " @" << cursor;
          EXPECT_EQ(got->first_line_start, want.first_line_start) << e.what << " @" << cursor;
          EXPECT_EQ(got->last_line_start, want.last_line_start) << e.what << " @" << cursor;
          EXPECT_EQ(got->cursor_line, want.cursor_line) << e.what << " @" << cursor;
          EXPECT_EQ(got->cursor_line_start, want.cursor_line_start) << e.what << " @" << cursor;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavix::query::model
