// The inline cell editor and the long value editor over a grid model: what
// opens where, what a commit stages, and their messages.

#include <gtest/gtest.h>

#include "keys/label.hpp"

#include "app/foreground.hpp"
#include "grid/model/data_grid.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::grid {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::ResultSet;
using tavix_core::RowBatch;

// Drives one-row DataGrid models directly, with no widget, and checks which editor opens, what it
// shows and what ends up staged. The fixture finishes a result, attaches column rules and an empty
// edit set, and puts the cursor on the first column. The tests then open an editor on the cursor
// cell, type into it, commit or cancel, and read the outcome back from the edit set. Since opening
// works on the cursor, a test that wants another column calls at() first.
struct Grid {
  // Declared before g, because members are initialised in this order and create() is handed fg.
  ui::ManualForeground fg;
  std::shared_ptr<DataGrid> g = DataGrid::create(OwnerKind::Query, fg);

  // One row; each column gets a rule of the given class.
  Grid(std::vector<ValueClass> classes, std::vector<const char*> cells, std::vector<std::string> members = {}) {
    std::vector<ColumnMeta> metas(classes.size());
    for (std::size_t i = 0; i < metas.size(); ++i) metas[i].name = "c" + std::to_string(i);
    auto rs = ResultSet::create("SELECT", metas);
    RowBatch batch(metas.size());
    // The cells fill a single row from left to right, so there must be one for each class. A null
    // pointer becomes SQL NULL, which is not the same as "".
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
    for (auto cls : classes) {
      ColEdit e;
      e.value_class = static_cast<std::uint8_t>(cls);
      // All columns share one member list; the tests that pass members use a single column.
      e.members = members;
      e.col_type = "t";
      g->col_edits.push_back(e);
    }
    // Staging needs an edit set to write to. Its key columns stay empty, as no test here builds
    // row changes.
    g->edits = Edits{};
    g->editable = true;
    at(0);
  }
  void at(std::size_t col) {
    g->sel.has_cursor = true;
    // Cursor and anchor on the same cell make a selection of exactly one cell.
    g->sel.cursor = g->sel.anchor = {0, col};
  }
  // Tells three states apart: an empty outer optional means no edit, an engaged outer one with an
  // empty inner one means a staged NULL, and otherwise the inner text is staged.
  std::optional<std::optional<std::string>> staged(std::size_t col) const { return g->edits->staged(0, col); }
};

// Opening a boolean cell with no typed text, or with a space, flips and stages it at once with no
// editor. Other typed text, such as "0", opens the editor holding that text.
TEST(CellEditor, BooleanToggles) {
  struct Case {
    const char* stored;
    std::optional<std::string> typed;
    std::optional<std::string> staged;  // none: an editor opens
    const char* col_type = "tinyint(1)";
  };
  // The column type picks the words. A stored "true" becomes "1" under tinyint(1) but "false"
  // under boolean, and NULL turns into the type's on value, "1" or "true".
  const Case cases[] = {
      {"1", std::nullopt, "0"},
      {"0", std::nullopt, "1"},
      {nullptr, std::nullopt, "1"},
      {"true", std::nullopt, "1"},
      {"1", " ", "0"},
      {"1", "0", std::nullopt},
      // A boolean type holds the server's true and false, and toggles both ways.
      {"false", std::nullopt, "true", "boolean"},
      {"true", std::nullopt, "false", "boolean"},
      {"true", " ", "false", "bool"},
      {nullptr, std::nullopt, "true", "boolean"},
  };
  for (const auto& c : cases) {
    Grid t({ValueClass::Boolean}, {c.stored});
    // Must be set before begin_edit, which would otherwise see the fixture's placeholder type "t".
    t.g->col_edits[0].col_type = c.col_type;
    t.g->begin_edit(c.typed);
    if (c.staged) {
      EXPECT_FALSE(t.g->cell_editor());
      // Wrapping the optional string engages the outer level, so this demands an edit with that
      // very text.
      EXPECT_EQ(t.staged(0), std::optional<std::optional<std::string>>(c.staged)) << (c.stored ? c.stored : "NULL");
    } else {
      ASSERT_TRUE(t.g->cell_editor());
      EXPECT_EQ(t.g->cell_editor()->text, *c.typed);
    }
  }
}

TEST(CellEditor, LongValuesGoToTheValueEditor) {
  const std::string at_limit(500, 'a'), over(501, 'a');
  // The limit counts characters: 500 two-byte letters still edit inline.
  std::string wide_at_limit, wide_over = "\u00E9";
  for (int i = 0; i < 500; ++i) wide_at_limit += "\u00E9";
  // One letter plus 500 gives 501 letters, one past the limit, while wide_at_limit passes with 500
  // letters in 1000 bytes.
  wide_over += wide_at_limit;
  struct Case {
    ValueClass cls;
    std::string value;
    std::optional<std::string> typed;
    bool inline_editor;
  };
  // Length is not the only reason for the panel: a line break or a JSON value goes there even when
  // short. Typing over a JSON cell still opens the inline editor.
  const Case cases[] = {
      {ValueClass::Text, at_limit, std::nullopt, true},      {ValueClass::Text, over, std::nullopt, false},
      {ValueClass::Text, wide_at_limit, std::nullopt, true}, {ValueClass::Text, wide_over, std::nullopt, false},
      {ValueClass::Text, "a\nb", std::nullopt, false},       {ValueClass::Json, "{}", std::nullopt, false},
      {ValueClass::Json, "{}", std::string("x"), true},
  };
  for (const auto& c : cases) {
    Grid t({c.cls}, {c.value.c_str()});
    t.g->begin_edit(c.typed);
    // The two checks together require exactly one of the editors to be open.
    EXPECT_EQ(t.g->cell_editor().has_value(), c.inline_editor) << c.value.size();
    EXPECT_EQ(t.g->value_editor().has_value(), !c.inline_editor) << c.value.size();
  }
}

TEST(CellEditor, OpeningPlaceholderAndCaret) {
  Grid t({ValueClass::Text, ValueClass::Date}, {"hello", nullptr});
  // Typed text replaces the stored "hello" instead of being added to it, and the caret lands after
  // it.
  t.g->begin_edit(std::string("x"));
  EXPECT_EQ(t.g->cell_editor()->text, "x");
  EXPECT_EQ(t.g->cell_editor()->caret, 1U);
  t.g->cancel_editor();
  // The caret counts characters, not bytes.
  t.g->begin_edit(std::string("h\u00E9\u20AC"));
  // Three characters, though they take 1 + 2 + 3 = 6 bytes in UTF-8.
  EXPECT_EQ(t.g->cell_editor()->caret, 3U);
  t.g->cancel_editor();
  EXPECT_FALSE(t.staged(0));
  t.at(1);
  t.g->begin_edit(std::nullopt);
  // NULL is shown only as a placeholder. The text itself is empty, which keeps the word from being
  // taken for a typed value.
  EXPECT_EQ(t.g->cell_editor()->placeholder, "NULL");
  EXPECT_EQ(t.g->cell_editor()->text, "");
  // Deleted rows are not edited.
  t.g->cancel_editor();
  t.g->edits->deleted.set(0, true);
  t.g->begin_edit(std::nullopt);
  EXPECT_FALSE(t.g->cell_editor());
}

TEST(CellEditor, CommitStagesOrKeepsTheMessage) {
  Grid t({ValueClass::Integer, ValueClass::Integer, ValueClass::Text}, {"5", "6", nullptr});
  // Only column 1 refuses NULL, so the same bad input can be compared with and without the hint
  // about the NULL key.
  t.g->col_edits[1].nullable = false;
  // Unchanged text: nothing staged.
  t.g->begin_edit(std::nullopt);
  EXPECT_TRUE(t.g->commit_editor());
  EXPECT_FALSE(t.staged(0));
  // Emptied nullable integer: the message names the NULL key.
  t.g->begin_edit(std::nullopt);
  t.g->editor_typed("", 0);
  // A refused commit keeps the editor open with its message, and the next change to the text
  // clears that message.
  EXPECT_FALSE(t.g->commit_editor());
  // The key's name comes from keys::label, so the expectation follows whatever label is in use.
  EXPECT_EQ(*t.g->cell_editor()->error, "Whole number expected · " + keys::label("cmd-backspace") + " sets NULL");
  t.g->editor_typed("7", 1);
  EXPECT_FALSE(t.g->cell_editor()->error);
  EXPECT_TRUE(t.g->commit_editor());
  EXPECT_EQ(t.staged(0), std::optional<std::optional<std::string>>("7"));
  // NOT NULL column: the message alone.
  t.at(1);
  // An empty string is typed text and replaces the stored "6", whereas nullopt would open the
  // editor on "6".
  t.g->begin_edit(std::string(""));
  EXPECT_FALSE(t.g->commit_editor());
  EXPECT_EQ(*t.g->cell_editor()->error, "Whole number expected");
  t.g->cancel_editor();
  // An empty text over NULL stays NULL.
  t.at(2);
  t.g->begin_edit(std::nullopt);
  EXPECT_TRUE(t.g->commit_editor());
  EXPECT_FALSE(t.staged(2));
}

TEST(CellEditor, EnumChoicesAndSetChecks) {
  const std::vector<std::string> sizes = {"small", "medium", "large"};
  // The filter ignores case, so "LA" leaves "large". Text that is already a whole member gives the
  // full list, so an editor opened on "medium" still offers the other choices.
  EXPECT_EQ(enum_choices(sizes, "LA"), (std::vector<std::string>{"large"}));
  EXPECT_EQ(enum_choices(sizes, "medium"), sizes);
  EXPECT_EQ(enum_choices(sizes, ""), sizes);
  Grid t({ValueClass::Set}, {"a,c"}, {"a", "b", "c"});
  t.g->begin_edit(std::nullopt);
  EXPECT_EQ(t.g->cell_editor()->set_checks, (std::vector<bool>{true, false, true}));
  t.g->editor_toggle_member(1);
  // The text is rebuilt in member order: checking "b" in "a,c" gives "a,b,c", not "a,c,b".
  EXPECT_EQ(t.g->cell_editor()->text, "a,b,c");
  EXPECT_TRUE(t.g->commit_editor());
  EXPECT_EQ(t.staged(0), std::optional<std::optional<std::string>>("a,b,c"));
  Grid e({ValueClass::Enum}, {"small"}, sizes);
  e.g->begin_edit(std::nullopt);
  // Picking stages at once, without commit_editor, and nullopt picks NULL.
  e.g->editor_pick(std::nullopt);
  EXPECT_EQ(e.staged(0), std::optional<std::optional<std::string>>(std::optional<std::string>{}));
}

TEST(CellEditor, NowAndCaretPlacement) {
  Grid t({ValueClass::Time, ValueClass::Text}, {"10:00:00", "abcdef"});
  // A fixed clock that answers just the time pattern; a request with any other pattern would put
  // "?" in the editor.
  t.g->local_time = [](const std::string& pattern) { return pattern == "%H:%M:%S" ? "12:34:56" : "?"; };
  t.g->begin_edit(std::nullopt);
  t.g->editor_now();
  EXPECT_EQ(t.g->cell_editor()->text, "12:34:56");
  t.g->cancel_editor();
  t.at(1);
  // No view lays out this grid, so the test writes the geometry itself, and has to cast away const
  // to do so.
  auto geom = std::const_pointer_cast<Geom>(t.g->geom());
  geom->edges = {0, 100, 200};
  geom->char_advance = 7;
  t.g->begin_edit(std::nullopt);
  // The 100 is the left edge of column 1 and 3 * 7 is three character widths, so the caret falls
  // after "abc".
  t.g->place_caret_at(geom->x + geom->gutter_width + 100 + 8 + 3 * 7);
  EXPECT_EQ(t.g->cell_editor()->caret, 3U);
  // For the same 60 wide column the editor is made wider than the cell, by an amount that depends
  // on the class.
  EXPECT_EQ(editor_width(60, ValueClass::Date), 220);
  EXPECT_EQ(editor_width(60, ValueClass::Text), 140);
}

// Numbers must survive as text: passing through a double would turn 1.10 into 1.1 and lose digits
// of the 20-digit integer.
TEST(ValueEditor, JsonKeepsOrderAndNumbers) {
  Grid t({ValueClass::Json}, {R"({"b":1.10,"a":12345678901234567890})"});
  t.g->open_value_editor();
  ASSERT_TRUE(t.g->value_editor());
  EXPECT_EQ(t.g->value_editor()->text, "{\n  \"b\": 1.10,\n  \"a\": 12345678901234567890\n}");
  t.g->reformat_value_editor(false);
  EXPECT_EQ(t.g->value_editor()->text, R"({"b":1.10,"a":12345678901234567890})");
  // Reordered members, numbers as stored: no change.
  t.g->value_editor_typed(R"({"a":12345678901234567890,"b":1.10})");
  // Applying compares the two values as JSON, ignoring member order and spacing but not the
  // spelling of numbers. It closes the editor even when nothing has changed.
  t.g->apply_value_editor();
  EXPECT_FALSE(t.g->value_editor());
  EXPECT_FALSE(t.staged(0));
  // 1.10 to 1.1 is a change, staged exactly as typed.
  t.g->open_value_editor();
  t.g->value_editor_typed(R"({"b": 1.1, "a":12345678901234567890})");
  t.g->apply_value_editor();
  EXPECT_EQ(t.staged(0), std::optional<std::optional<std::string>>(R"({"b": 1.1, "a":12345678901234567890})"));
}

TEST(ValueEditor, ErrorsAndNull) {
  Grid t({ValueClass::Json, ValueClass::Text}, {"[1]", nullptr});
  t.g->col_edits[0].nullable = false;
  t.g->open_value_editor();
  t.g->value_editor_typed("[1,\n  x]");
  t.g->reformat_value_editor(true);
  // Positions count from 1: the x follows two spaces on the second line, hence column 3. The
  // failed reformat leaves the text as typed.
  EXPECT_TRUE(t.g->value_editor()->error->starts_with("Invalid JSON — line 2, column 3: "));
  EXPECT_EQ(t.g->value_editor()->text, "[1,\n  x]");
  t.g->value_editor_typed("");
  t.g->apply_value_editor();
  // Empty text is not taken as NULL in this NOT NULL column; it is parsed and fails at the very
  // start.
  EXPECT_TRUE(t.g->value_editor()->error->starts_with("Invalid JSON — line 1, column 1"));
  t.g->value_editor_set_null();
  EXPECT_EQ(*t.g->value_editor()->error, "This column is NOT NULL");
  t.g->close_value_editor();
  // An untouched editor of a NULL text cell stages nothing.
  t.at(1);
  t.g->open_value_editor();
  EXPECT_EQ(t.g->value_editor()->title(), "c1 · t");
  t.g->apply_value_editor();
  EXPECT_FALSE(t.staged(1));
  t.g->open_value_editor();
  t.g->value_editor_set_null();
  EXPECT_FALSE(t.staged(1));  // NULL over NULL
  // In a 600 wide window the panel leaves a margin; in a 2000 by 1000 one it takes 820 by 560 and
  // is far from filling it.
  EXPECT_EQ(value_panel_size(600, 400).first, 516);
  EXPECT_EQ(value_panel_size(2000, 1000), (std::pair<float, float>{820, 560}));
}

}  // namespace
}  // namespace tavix::grid
