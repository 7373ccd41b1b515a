// Staged edits: column rules and validation, staging into a grid, and the
// row changes a commit sends.

#include <gtest/gtest.h>

#include "keys/label.hpp"

#include "app/foreground.hpp"
#include "grid/model/data_grid.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::grid {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::ResultSet;
using tavix_core::RowBatch;
using tavix_core::RowChange;
using tavix_core::ValueKind;

// Follows an edit through the model: ColEdit rules accept, normalise or refuse text, DataGrid
// stages values against the stored ones, and Edits::to_changes turns what is left into row
// changes. Tests build a finished result with col() and result() and hand it to Fixture, which
// attaches an edit set and listens for events. They then call stage() directly or set a selection
// and run a command on it. Inserted rows are numbered on from the stored ones, so with three
// stored rows the first insert is row 3.
ColumnMeta col(std::string name, std::uint8_t kind = tavix_core::kKindText, std::string org = {}) {
  ColumnMeta m;
  m.name = std::move(name);
  m.org_name = org.empty() ? m.name : std::move(org);
  m.kind = kind;
  return m;
}

// Cells go into the batch one after another with no row marker, so each row must be as wide as
// cols. Null pointers become NULL, and with no rows no batch is appended. The result is already
// complete when returned.
std::shared_ptr<ResultSet> result(std::vector<ColumnMeta> cols, const std::vector<std::vector<const char*>>& rows) {
  auto r = ResultSet::create("SELECT", cols);
  RowBatch batch(cols.size());
  for (const auto& row : rows)
    for (const char* cell : row) {
      if (cell) {
        batch.add(cell);
      } else {
        batch.add_null();
      }
    }
  if (!rows.empty()) r->append(batch);
  r->complete(tavix_core::kStatusDone);
  return r;
}

// Holds a grid ready for editing and records the edit events and toast texts it sends.
struct Fixture {
  ui::ManualForeground fg;
  std::shared_ptr<DataGrid> grid = DataGrid::create(OwnerKind::Query, fg);
  int edits_changed = 0;
  std::vector<std::string> toasts;
  // Declared after the counter and the list its callback writes to, so both exist before it and
  // outlive it. The callback captures this, so a Fixture must stay where it was built.
  DataGrid::Subscription sub = grid->subscribe([this](const GridEvent& e) {
    if (std::holds_alternative<grid_event::EditsChanged>(e)) ++edits_changed;
    if (const auto* t = std::get_if<grid_event::Toast>(&e)) toasts.push_back(t->text);
  });

  // The keys are column positions; the values in those columns identify a row in the updates and
  // deletes.
  explicit Fixture(std::shared_ptr<ResultSet> rs, std::vector<std::size_t> keys = {0}) {
    grid->set_result(std::move(rs));
    grid->edits = Edits{};
    grid->edits->keys = std::move(keys);
    grid->editable = true;
  }
  // Without an anchor one cell is selected; with one, the rectangle between the two corners.
  void cursor(std::uint64_t row, std::size_t c, std::optional<CellPos> anchor = std::nullopt) {
    grid->sel.has_cursor = true;
    grid->sel.cursor = {row, c};
    grid->sel.anchor = anchor.value_or(grid->sel.cursor);
  }
};

// Leaves col_type unset, which for booleans means the accepted value is written as 1 or 0.
ColEdit rule(ValueClass cls, std::vector<std::string> members = {}) {
  ColEdit e;
  e.value_class = static_cast<std::uint8_t>(cls);
  e.members = std::move(members);
  return e;
}

TEST(ColEdit, ValidateTable) {
  struct Case {
    ValueClass cls;
    const char* text;
    const char* staged;   // nullptr: refused
    const char* message;  // when refused
  };
  // Text keeps its blanks, while the other classes trim them, and the T in a date/time becomes a
  // space. Time is a span and may run to 838 hours, so "24:00" passes there but fails as a time of
  // day in DateTime. Seven fraction digits are refused.
  const Case cases[] = {
      {ValueClass::Text, "  a b ", "  a b ", nullptr},
      {ValueClass::Integer, " -12 ", "-12", nullptr},
      {ValueClass::Integer, "1.5", nullptr, "Whole number expected"},
      {ValueClass::Integer, "+", nullptr, "Whole number expected"},
      {ValueClass::Decimal, "-.5e+3", "-.5e+3", nullptr},
      {ValueClass::Decimal, "1e", nullptr, "Number expected"},
      {ValueClass::Decimal, ".", nullptr, "Number expected"},
      {ValueClass::Boolean, "TRUE", "1", nullptr},
      {ValueClass::Boolean, " off ", "0", nullptr},
      {ValueClass::Boolean, "2", nullptr, "Use 1 or 0"},
      {ValueClass::Date, "2024-02-31", "2024-02-31", nullptr},  // the server judges the calendar
      {ValueClass::Date, "2024-13-01", nullptr, "Date expected: YYYY-MM-DD"},
      {ValueClass::Date, "24-01-01", nullptr, "Date expected: YYYY-MM-DD"},
      {ValueClass::DateTime, "12", nullptr, "Date/time expected: YYYY-MM-DD HH:MM:SS"},
      {ValueClass::DateTime, "2024-05-01T10:30", "2024-05-01 10:30", nullptr},
      {ValueClass::DateTime, "2024-05-01", "2024-05-01", nullptr},
      {ValueClass::DateTime, "2024-05-01 24:00", nullptr, "Date/time expected: YYYY-MM-DD HH:MM:SS"},
      {ValueClass::Time, "-838:59:59.5", "-838:59:59.5", nullptr},
      {ValueClass::Time, "24:00", "24:00", nullptr},
      {ValueClass::Time, "839:00", nullptr, "Time expected: HH:MM:SS"},
      {ValueClass::Time, "10:00.1234567", nullptr, "Time expected: HH:MM:SS"},
      {ValueClass::Year, "2024", "2024", nullptr},
      {ValueClass::Year, "24", nullptr, "Year expected: YYYY"},
      {ValueClass::Json, "[1,", nullptr, nullptr},
      {ValueClass::Json, "{\"a\": 1.10}", "{\"a\": 1.10}", nullptr},
  };
  // With a boolean column type the accepted value is spelled true or false, whichever way it was
  // typed; the refusal message stays the same.
  ColEdit words = rule(ValueClass::Boolean);
  words.col_type = "boolean";
  EXPECT_EQ(words.validate(" On ").value, "true");
  EXPECT_EQ(words.validate("0").value, "false");
  EXPECT_EQ(*words.validate("2").error, "Use 1 or 0");
  for (const auto& c : cases) {
    const Validated v = rule(c.cls).validate(c.text);
    if (c.staged) {
      EXPECT_TRUE(v.ok()) << c.text;
      EXPECT_EQ(v.value, c.staged) << c.text;
    } else {
      // ASSERT leaves the test here if the text was accepted, before v.error is dereferenced.
      ASSERT_FALSE(v.ok()) << c.text;
      // The JSON case has no fixed message, as its tail depends on the parse error; its opening
      // words are checked after the loop.
      if (c.message) {
        EXPECT_EQ(*v.error, c.message) << c.text;
      }
    }
  }
  EXPECT_TRUE(rule(ValueClass::Json).validate("[1,").error->starts_with("Invalid JSON: "));
}

TEST(ColEdit, EnumAndSetMembers) {
  const ColEdit e = rule(ValueClass::Enum, {"small", "medium"});
  EXPECT_TRUE(e.validate("small").ok());
  // Members match by exact case, so "Small" is refused although "small" exists.
  EXPECT_EQ(*e.validate("Small").error, "Not one of: small, medium");
  const ColEdit s = rule(ValueClass::Set, {"a", "b"});
  // Empty pieces between commas are skipped.
  EXPECT_TRUE(s.validate("a,,b").ok());
  // The piece after the comma keeps its space: no member.
  EXPECT_EQ(*s.validate("a, b,x").error, "Unknown member:  b, x");
  // With no member list there is nothing to check against, so any text passes.
  EXPECT_TRUE(rule(ValueClass::Set).validate("anything").ok());
}

TEST(ColEdit, ClassesFromCatalogAndResultColumns) {
  struct Info {
    const char* data_type;
    const char* full;
    ValueClass want;
  };
  // The width in the full type decides tinyint and bit: a width of 1 makes a boolean, also when
  // unsigned, while tinyint(4) is an integer and bit(8) is text. The case of data_type does not
  // matter.
  const Info infos[] = {
      {"tinyint", "tinyint(1)", ValueClass::Boolean},
      {"tinyint", "tinyint(4)", ValueClass::Integer},
      {"tinyint", "tinyint(1) unsigned", ValueClass::Boolean},
      {"bit", "bit(1)", ValueClass::Boolean},
      {"bit", "bit(8)", ValueClass::Text},
      {"DECIMAL", "decimal(10,2)", ValueClass::Decimal},
      {"set", "set('a','b')", ValueClass::Set},
      {"timestamp", "timestamp", ValueClass::DateTime},
      {"json", "json", ValueClass::Json},
      {"varchar", "varchar(9)", ValueClass::Text},
  };
  for (const auto& c : infos) {
    tavix_core::ColumnInfo info;
    info.data_type = c.data_type;
    info.column_type = c.full;
    EXPECT_EQ(ColEdit::from_info(info).cls(), c.want) << c.full;
  }
  tavix_core::ColumnInfo e;
  e.name = "size";
  e.data_type = "enum";
  e.column_type = "enum('s','m')";
  e.key = "MUL";
  e.nullable = true;
  e.default_value = "s";
  const ColEdit rule_e = ColEdit::from_info(e);
  // The members are parsed out of the quoted list in column_type.
  EXPECT_EQ(rule_e.members, (std::vector<std::string>{"s", "m"}));
  EXPECT_EQ(rule_e.describe("size"), "size  enum('s','m') · NULL · INDEXED · DEFAULT s");

  ColumnMeta m = col("id", tavix_core::kKindInteger);
  m.type_name = "BIGINT";
  m.nullable = false;
  m.primary_key = true;
  m.auto_increment = true;
  // Result metadata gives no full type string, so the shown type is built from type_name in lower
  // case, plus the length when there is one, as in decimal(12) below.
  const ColEdit from_id = ColEdit::from_meta(m);
  EXPECT_EQ(from_id.cls(), ValueClass::Integer);
  EXPECT_EQ(from_id.describe("id"), "id  bigint · NOT NULL · PRIMARY KEY · auto_increment");
  ColumnMeta v = col("v", tavix_core::kKindDecimal);
  v.type_name = "DECIMAL";
  v.length = 12;
  EXPECT_EQ(ColEdit::from_meta(v).cls(), ValueClass::Text);  // decimals validate as text here
  EXPECT_EQ(ColEdit::from_meta(v).col_type, "decimal(12)");
  ColumnMeta flag = col("f", tavix_core::kKindInteger);
  flag.type_name = "TINYINT";
  flag.length = 1;
  EXPECT_EQ(ColEdit::from_meta(flag).cls(), ValueClass::Boolean);
  ColumnMeta pg_flag = col("p", tavix_core::kKindText);
  pg_flag.type_name = "bool";
  // The column arrives as text kind, so it is the type name "bool" that makes it a boolean.
  EXPECT_EQ(ColEdit::from_meta(pg_flag).cls(), ValueClass::Boolean);
  EXPECT_EQ(ColEdit::from_meta(pg_flag).on_text(), "true");
}

TEST(Staging, TypingBackTheStoredValueIsNoEdit) {
  Fixture f(result({col("id"), col("name")}, {{"1", "a"}, {"2", nullptr}}));
  auto& g = *f.grid;
  g.stage(0, 1, "b");
  EXPECT_EQ(g.edits->count(), 1U);
  // Staging the stored value removes the edit, and the row drops out once it has no edits left.
  g.stage(0, 1, "a");
  EXPECT_EQ(g.edits->count(), 0U);
  EXPECT_FALSE(g.edits->updated(0));
  g.stage(1, 1, std::nullopt);  // NULL over NULL
  EXPECT_EQ(g.edits->count(), 0U);
  g.stage(1, 1, "");  // an empty text is not NULL
  EXPECT_EQ(g.edits->count(), 1U);
  // Four stage calls, four events: a call that ends in no edit still notifies.
  EXPECT_EQ(f.edits_changed, 4);
  g.edits.reset();
  g.stage(0, 1, "z");  // no edits: nothing, no event
  EXPECT_EQ(f.edits_changed, 4);
}

TEST(Staging, ChangesInOrderWithStoredKeys) {
  // The byte 0xff is not valid UTF-8, so binary keys have to travel as raw bytes and not as text.
  ColumnMeta bin = col("k", tavix_core::kKindBinary);
  // The second column is shown as "label" but is called "name" in its table; the changes must use
  // the table's name.
  Fixture f(result({bin, col("label", tavix_core::kKindText, "name"), col("b", tavix_core::kKindBit)},
                   {{"\xff\x01", "x", "1"}, {"\x02", "y", "0"}, {"\x03", "z", "1"}}));
  auto& g = *f.grid;
  g.stage(1, 2, "1");
  g.stage(1, 1, "Y");
  g.stage(0, 1, "X");  // row 0 is then deleted: one delete, no update
  f.cursor(0, 0);
  g.delete_selected();
  g.insert_row();
  g.insert_row();
  // Rows 0 to 2 are stored and 3 and 4 are inserted, so this sets a cell of the second insert to
  // an explicit NULL, which differs from leaving it unset.
  g.stage(4, 1, std::nullopt);
  // The result is passed in because the keys are read from the stored rows.
  const auto changes = g.edits->to_changes(*g.result());
  ASSERT_EQ(changes.size(), 4U);
  // Updates come first, then deletes, then inserts. Within the update, b precedes name because it
  // was staged first, although its column stands later.
  EXPECT_EQ(changes[0], RowChange::update({{"k", std::string("\x02"), ValueKind::Bytes}},
                                          {{"b", "1", ValueKind::Bit}, {"name", "Y", ValueKind::Text}}));
  EXPECT_EQ(changes[1], RowChange::remove({{"k", std::string("\xff\x01"), ValueKind::Bytes}}));
  EXPECT_EQ(changes[2], RowChange::insert({}));  // every cell unset: DEFAULT VALUES
  EXPECT_EQ(changes[3], RowChange::insert({{"name", std::nullopt, ValueKind::Text}}));
  // Deleting again restores the row and its staged update.
  f.cursor(0, 0);
  g.delete_selected();
  EXPECT_EQ(g.edits->to_changes(*g.result()).size(), 4U);
  // count() counts rows, not cells: row 1 has two staged cells but adds one, next to row 0 and the
  // two inserts.
  EXPECT_EQ(g.edits->count(), 4U);
}

TEST(Staging, DeletingInsertedRowsMovesTheCursorUp) {
  Fixture f(result({col("id")}, {{"1"}}));
  auto& g = *f.grid;
  g.insert_row();
  g.insert_row();
  EXPECT_EQ(g.sel.cursor.row, 2U);
  f.cursor(2, 0, CellPos{1, 0});
  g.delete_selected();
  // Inserted rows are simply dropped; there is no stored row to mark as deleted.
  EXPECT_TRUE(g.edits->inserted.empty());
  // Cursor and anchor both have to return to row 0, or the selection would point past the last
  // row.
  EXPECT_EQ(g.sel.cursor.row, 0U);
  EXPECT_EQ(g.sel.anchor.row, 0U);
  g.editable = false;
  // The cursor is on stored row 0, so only the cleared editable flag stops this delete.
  g.delete_selected();
  EXPECT_TRUE(g.edits->deleted.empty());
}

TEST(Staging, DuplicateLeavesServerKeysUnset) {
  ColumnMeta id = col("id", tavix_core::kKindInteger);
  id.primary_key = true;
  ColumnMeta code = col("code");
  code.primary_key = true;
  Fixture f(result({id, code, col("n")}, {{"1", "A", "x"}, {"2", "B", nullptr}}));
  auto& g = *f.grid;
  g.stage(1, 2, "staged");
  f.cursor(1, 0, CellPos{0, 0});
  g.duplicate_selected();
  ASSERT_EQ(g.edits->inserted.size(), 2U);
  // The integer primary key is left unset, while the text key "B" is copied. The third cell takes
  // the staged value, not the stored NULL.
  EXPECT_EQ(g.edits->inserted[1], (std::vector<InsertCell>{{}, {true, "B"}, {true, "staged"}}));
  EXPECT_EQ(g.edits->inserted[0][2], (InsertCell{true, "x"}));
  // The cursor goes to the last copy: two stored rows and two inserts end at row 3.
  EXPECT_EQ(g.sel.cursor.row, 3U);
  EXPECT_EQ(f.toasts.back(), "Staged 2 duplicate rows — commit with " + keys::label("cmd-s"));
}

TEST(Staging, DiscardKeepsKeys) {
  // A key column other than the fixture's default 0, so that discarding cannot pass by falling
  // back to it.
  Fixture f(result({col("id"), col("v")}, {{"1", "a"}}), {1});
  f.grid->stage(0, 1, "b");
  f.grid->insert_row();
  f.grid->discard_edits();
  EXPECT_EQ(f.grid->edits->count(), 0U);
  EXPECT_EQ(f.grid->edits->keys, (std::vector<std::size_t>{1}));
}

// Set NULL (the menu item and Ctrl+Backspace) stages nothing in a NOT NULL column.
TEST(Staging, SetNullOnlyInANullableColumn) {
  Fixture f(result({col("id"), col("name")}, {{"1", "a"}}));
  auto& g = *f.grid;
  ColEdit not_null = rule(ValueClass::Text);
  not_null.nullable = false;
  g.col_edits = {rule(ValueClass::Integer), not_null};
  f.cursor(0, 1);
  EXPECT_FALSE(g.can_set_null());
  g.set_null_selected();
  EXPECT_EQ(g.edits->count(), 0U);
  // The rule is read on each call, so the same selection is allowed as soon as the column is
  // nullable.
  g.col_edits[1].nullable = true;
  EXPECT_TRUE(g.can_set_null());
  g.set_null_selected();
  EXPECT_EQ(g.cell_value(0, 1), std::nullopt);
}

// Select-all then Set NULL or Delete on a large result: one pass, one
// event, bits instead of nodes.
TEST(Staging, BulkSetNullAndDeleteStayCompact) {
  constexpr std::uint64_t kRows = 200'000;
  auto rs = ResultSet::create("SELECT", {col("id"), col("v")});
  RowBatch batch(2);
  for (std::uint64_t i = 0; i < kRows; ++i) {
    batch.add(std::to_string(i));
    // Every second value is already NULL, so half of the selected cells need no edit.
    if (i % 2 == 0) {
      batch.add("x");
    } else {
      batch.add_null();
    }
  }
  rs->append(batch);
  rs->complete(tavix_core::kStatusDone);
  Fixture f(rs);
  auto& g = *f.grid;
  // Selects the whole second column, from the last row up to the first.
  f.cursor(kRows - 1, 1, CellPos{0, 1});
  const int before = f.edits_changed;
  g.set_null_selected();
  EXPECT_EQ(f.edits_changed, before + 1);
  EXPECT_EQ(g.edits->count(), kRows / 2);  // stored NULLs need no edit
  EXPECT_EQ(g.cell_value(0, 1), std::nullopt);
  EXPECT_EQ(g.cell_value(0, 0), "0");
  g.delete_selected();
  EXPECT_EQ(g.edits->deleted.size(), kRows);
  // Covers the set-NULL edits and the delete marks together: at most one byte per row, which a
  // container with a node per row would far exceed.
  EXPECT_LE(g.edits->allocated_bytes(), kRows);  // a few bits per row
}

}  // namespace
}  // namespace tavix::grid
