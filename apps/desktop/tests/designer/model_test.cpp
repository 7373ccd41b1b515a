// The designer's inputs and editing operations, without a window.

#include <gtest/gtest.h>

#include "designer/model/inputs.hpp"
#include "fixtures.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;
using tavix_core::ddl::DefaultValue;

// Exercises the Designer model directly, with no widgets: typed text goes in through edit, comes
// back through model_text, and the add, move, discard and refresh operations work on the same
// draft. A Key names a field by its kind, the id of its object and, for index parts, a position.
// Most tests start from users(), where column 1 is email, column 2 is name and index 1 has a
// single part on email; designer_with(std::nullopt) starts a new table instead. sql_dirty,
// statements and issues show what a refresh did. In NumberCase, stored is the value expected in
// the model, or nullopt where the text must leave the field unset.
struct NumberCase {
  const char* name;
  KeyKind kind;
  const char* text;
  std::optional<std::uint64_t> stored;
};

TEST(DesignerInputs, NumbersTypedIntoLengthsPrefixesAndAutoIncrement) {
  // Lengths and prefixes stop at 32 bits and AUTO_INCREMENT at 64. So 4294967295 is the last
  // length taken, while 4294967296 is refused as a length and stored as an AUTO_INCREMENT value.
  const NumberCase cases[] = {
      {"plus sign accepted", KeyKind::ColumnLength, "+12", 12},
      {"blanks trimmed", KeyKind::ColumnScale, " 7 ", 7},
      {"trailing letter", KeyKind::ColumnLength, "12a", std::nullopt},
      {"minus sign", KeyKind::ColumnLength, "-1", std::nullopt},
      {"lone plus", KeyKind::ColumnLength, "+", std::nullopt},
      {"empty", KeyKind::ColumnLength, "", std::nullopt},
      {"beyond 32 bits for a length", KeyKind::ColumnLength, "4294967296", std::nullopt},
      {"largest 32-bit length", KeyKind::ColumnLength, "4294967295", 4294967295u},
      {"beyond 32 bits for AUTO_INCREMENT", KeyKind::AutoIncrement, "4294967296", 4294967296ull},
      {"beyond 64 bits for AUTO_INCREMENT", KeyKind::AutoIncrement, "18446744073709551616", std::nullopt},
      {"prefix", KeyKind::PartPrefix, "+10", 10},
      {"prefix not a number", KeyKind::PartPrefix, "abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = designer_with(users());
    auto& email = d.draft.columns[1];
    // The fields start at 5 so that refused text is seen to clear them: after 12a the length must
    // be unset, not still 5.
    email.ty.length = 5;
    d.draft.indexes[1].parts[0].prefix = 5;
    d.draft.options.auto_increment = 5;
    // A prefix is looked up by its index's id and a length or scale by its column's.
    // AUTO_INCREMENT belongs to the table, so the id passed for it doesn't matter.
    const std::uint32_t id = c.kind == KeyKind::PartPrefix ? d.draft.indexes[1].id : email.id;
    d.edit(Key{c.kind, id, 0}, c.text);
    // 64 bits wide for all kinds, so that an AUTO_INCREMENT value above 32 bits is compared uncut.
    std::optional<std::uint64_t> got;
    if (c.kind == KeyKind::ColumnLength) got = d.draft.columns[1].ty.length;
    if (c.kind == KeyKind::ColumnScale) got = d.draft.columns[1].ty.scale;
    if (c.kind == KeyKind::PartPrefix) got = d.draft.indexes[1].parts[0].prefix;
    if (c.kind == KeyKind::AutoIncrement) got = d.draft.options.auto_increment;
    EXPECT_EQ(got, c.stored);
  }
}

TEST(DesignerInputs, TextsTypedIntoNamesValuesDefaultsAndComments) {
  auto d = designer_with(users());
  const auto email = d.draft.columns[1].id;
  // Blanks around a name are dropped, whereas those around a comment are part of its text and
  // stay, as the edit of the comment below shows.
  d.edit({KeyKind::ColumnName, email}, "  mail  ");
  EXPECT_EQ(d.draft.columns[1].name, "mail");
  EXPECT_EQ(d.draft.indexes[1].parts[0].column, "mail") << "the rename follows into the index";
  d.edit({KeyKind::ColumnComment, email}, "  kept  ");
  EXPECT_EQ(d.draft.columns[1].comment, "  kept  ");

  // Commas separate values except inside single quotes, where a doubled quote stands for one.
  // Pieces outside quotes are trimmed and empty ones dropped, so "a, b ,,c" gives three values and
  // not four.
  struct ValuesCase {
    const char* text;
    std::vector<std::string> values;
  } values[] = {
      {"x,y", {"x", "y"}},
      {"'x,y'", {"x,y"}},
      {"a, b ,,c", {"a", "b", "c"}},
      {"  'it''s', 'b'", {"it's", "b"}},
      {"", {}},
  };
  for (const auto& v : values) {
    d.edit({KeyKind::ColumnValues, email}, v.text);
    EXPECT_EQ(d.draft.columns[1].ty.values, v.values) << v.text;
  }

  // A default of any kind but Expression becomes a literal, also when empty.
  d.edit({KeyKind::ColumnDefault, email}, "");
  EXPECT_EQ(d.draft.columns[1].default_value, DefaultValue::literal(""));
  // On an expression the typed text replaces the expression and the kind stays. It is taken as
  // typed, with its blanks.
  d.draft.columns[1].default_value = DefaultValue::expression("now()");
  d.edit({KeyKind::ColumnDefault, email}, " uuid() ");
  EXPECT_EQ(d.draft.columns[1].default_value, DefaultValue::expression(" uuid() "));

  // The generated expression changes nothing on a column that isn't generated.
  d.edit({KeyKind::ColumnGenerated, email}, "1 + 1");
  EXPECT_FALSE(d.draft.columns[1].generated);

  // An object that has gone takes nothing, and the refresh still runs.
  d.sql_dirty = false;
  d.edit({KeyKind::ColumnComment, 999999}, "lost");
  // The flag was cleared just before, so finding it set shows that the refresh ran although no
  // column has this id.
  EXPECT_TRUE(d.sql_dirty);
  // Position 3 lies past the index's only part. The edit must neither write there nor grow the
  // list.
  d.edit({KeyKind::PartExpression, d.draft.indexes[1].id, 3}, "lower(x)");
  EXPECT_EQ(d.draft.indexes[1].parts.size(), 1u);
}

// The reverse of edit: the text an input should show for the model's value. A value that isn't set
// gives an empty text, so a missing scale is not shown as 0.
TEST(DesignerInputs, ModelTextOfEachField) {
  auto d = designer_with(users());
  auto& email = d.draft.columns[1];
  const auto id = email.id;
  EXPECT_EQ(d.model_text({KeyKind::ColumnName, id}), "email");
  EXPECT_EQ(d.model_text({KeyKind::ColumnLength, id}), "100");
  EXPECT_EQ(d.model_text({KeyKind::ColumnScale, id}), "");
  email.ty.values = {"a", "b"};
  EXPECT_EQ(d.model_text({KeyKind::ColumnValues, id}), "a, b");
  // A quote or comma inside a value calls for the quoted form, since a plain join of it's and b,c
  // would be split into three values when read back.
  email.ty.values = {"it's", "b,c"};
  EXPECT_EQ(d.model_text({KeyKind::ColumnValues, id}), "'it''s', 'b,c'");
  // CURRENT_TIMESTAMP is a kind of default without a text of its own, so the input is empty. A
  // literal shows its bare text without quotes.
  email.default_value = DefaultValue::current_timestamp();
  EXPECT_EQ(d.model_text({KeyKind::ColumnDefault, id}), "");
  email.default_value = DefaultValue::literal("x");
  EXPECT_EQ(d.model_text({KeyKind::ColumnDefault, id}), "x");
  // An id that no column has gives an empty text instead of a failure, and so does a part position
  // past the end below.
  EXPECT_EQ(d.model_text({KeyKind::ColumnName, 999999}), "");
  EXPECT_EQ(d.model_text({KeyKind::PartPrefix, d.draft.indexes[1].id, 1}), "") << "part beyond the end";
  d.draft.options.auto_increment = 4294967296ull;
  EXPECT_EQ(d.model_text({KeyKind::AutoIncrement}), "4294967296");
  EXPECT_EQ(d.model_text({KeyKind::TableName}), "users");
}

// Keys and indexes refer to columns by name, so an emptied name is not passed on to them: they
// would lose track of the column. For n, empty, blanks, owner the foreign key reads n, n, n,
// owner.
TEST(DesignerInputs, EmptiedNameKeepsReferencesUntilTheNextName) {
  auto d = designer_with(users());
  const auto name = d.draft.columns[2].id;
  d.edit({KeyKind::ColumnName, name}, "n");
  EXPECT_EQ(d.draft.foreign_keys[0].columns[0], "n");
  d.edit({KeyKind::ColumnName, name}, "");
  EXPECT_EQ(d.draft.columns[2].name, "");
  EXPECT_EQ(d.draft.foreign_keys[0].columns[0], "n") << "the key keeps the last name";
  // Blanks are trimmed to nothing, so this counts as another empty name and not as a rename.
  d.edit({KeyKind::ColumnName, name}, "   ");
  EXPECT_EQ(d.draft.foreign_keys[0].columns[0], "n");
  d.edit({KeyKind::ColumnName, name}, "owner");
  EXPECT_EQ(d.draft.columns[2].name, "owner");
  EXPECT_EQ(d.draft.foreign_keys[0].columns[0], "owner") << "the next name carries the key on";

  // Emptying the email column keeps its index part.
  const auto email = d.draft.columns[1].id;
  // Here the column is emptied without a rename before it, so the name to hold on to is the loaded
  // one.
  d.edit({KeyKind::ColumnName, email}, "");
  EXPECT_EQ(d.draft.indexes[1].parts[0].column, "email");
  d.edit({KeyKind::ColumnName, email}, "e");
  EXPECT_EQ(d.draft.indexes[1].parts[0].column, "e");
}

TEST(DesignerInputs, SplitTrimSkipsEmptyPieces) {
  // The text splits into four pieces, two of them empty: one between the commas and one after the
  // last comma.
  EXPECT_EQ(split_trim(" a ,, b,", ','), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(split_trim("", ',').empty());
  EXPECT_EQ(split_trim("one", ','), (std::vector<std::string>{"one"}));
}

TEST(DesignerEdits, AddColumnNamesAndPlacesIt) {
  auto d = designer_with(std::nullopt);
  d.draft.columns.clear();
  d.add_column();
  ASSERT_EQ(d.draft.columns.size(), 1u);
  EXPECT_EQ(d.draft.columns[0].name, "column_1");
  d.draft.columns.clear();
  d.add_column();
  EXPECT_EQ(d.draft.columns[0].name, "column_2") << "the counter never goes back";

  auto t = designer_with(users());
  // The counter starts at 1 and skips names in use, whatever their case: column_1 and COLUMN_2 are
  // taken, so the new column is column_3 and the counter moves on to 4.
  t.draft.columns[0].name = "column_1";
  t.draft.columns[1].name = "COLUMN_2";
  t.selected_column = t.draft.columns[0].id;
  // Starts in another section so that the switch to Columns can be seen.
  t.section = Section::Options;
  t.add_column();
  ASSERT_EQ(t.draft.columns.size(), 4u);
  EXPECT_EQ(t.draft.columns[1].name, "column_3") << "after the selected column";
  EXPECT_EQ(t.next_column, 4u);
  EXPECT_EQ(t.selected_column, t.draft.columns[1].id);
  EXPECT_EQ(t.section, Section::Columns);
  // No column has this id, so there is no place to insert after and the column goes to the end.
  t.selected_column = 999999;
  t.add_column();
  EXPECT_EQ(t.draft.columns.back().name, "column_4") << "a stale selection adds at the end";
}

// The name is made of a prefix for the kind, the table and the selected column, with col where
// none is selected. A number from 2 upward is added while the name is taken.
TEST(DesignerEdits, AddIndexNamesItByKindTableAndColumn) {
  auto d = designer_with(users());
  d.draft.name = "t";
  d.add_index(IndexKind::Unique);
  EXPECT_EQ(d.draft.indexes.back().name, "uq_t_col");
  EXPECT_TRUE(d.draft.indexes.back().parts.empty());
  d.add_index(IndexKind::Unique);
  EXPECT_EQ(d.draft.indexes.back().name, "uq_t_col_2");
  d.draft.indexes.back().name = "UQ_T_COL_2";
  d.add_index(IndexKind::Unique);
  EXPECT_EQ(d.draft.indexes.back().name, "uq_t_col_3") << "names compare ignoring case";
  // The selected column supplies both the last piece of the name and the first part of the index.
  d.selected_column = d.draft.columns[1].id;
  d.add_index(IndexKind::Fulltext);
  EXPECT_EQ(d.draft.indexes.back().name, "ft_t_email");
  EXPECT_EQ(d.draft.indexes.back().column_names(), (std::vector<std::string>{"email"}));
  EXPECT_EQ(d.selected_index, d.draft.indexes.back().id);
  EXPECT_EQ(d.section, Section::Indexes);
  // A primary key has a fixed name, without the table or the column in it.
  d.add_index(IndexKind::Primary);
  EXPECT_EQ(d.draft.indexes.back().name, "PRIMARY");
}

TEST(DesignerEdits, AddForeignKeyPairsOneEmptyReference) {
  auto d = designer_with(users());
  d.add_fk();
  d.add_fk();
  // The references are taken after both adds, because the second one may move the elements of the
  // vector. The fixture's own key is at 0, so the new ones are 1 and 2.
  const auto& a = d.draft.foreign_keys[1];
  const auto& b = d.draft.foreign_keys[2];
  EXPECT_EQ(a.name, "fk_users_id") << "the first column without a selection";
  EXPECT_EQ(a.name, b.name) << "no uniqueness check";
  EXPECT_EQ(a.columns, (std::vector<std::string>{"id"}));
  // The reference is an empty string and not an empty list, so both sides of the key have the same
  // length.
  EXPECT_EQ(a.ref_columns, (std::vector<std::string>{""}));
  EXPECT_EQ(d.section, Section::ForeignKeys);
  EXPECT_EQ(d.selected_fk, b.id);
  bool duplicate = false;
  for (const auto& i : d.issues) duplicate = duplicate || i.message.find("Duplicate") != std::string::npos;
  EXPECT_TRUE(duplicate) << "validation reports the duplicate";
}

// The target 99 is past the end and means the last place. An id that isn't in the table must
// change nothing at all, so the whole draft is compared with a copy.
TEST(DesignerEdits, MoveColumnClampsToTheEnd) {
  auto d = designer_with(users());
  const auto id = d.draft.columns[0].id;
  d.move_col(id, 99);
  EXPECT_EQ(d.draft.columns.back().id, id);
  d.move_col(id, 0);
  EXPECT_EQ(d.draft.columns.front().id, id);
  const auto before = d.draft;
  d.sql_dirty = false;
  d.move_col(999999, 0);
  EXPECT_EQ(d.draft, before);
  EXPECT_FALSE(d.sql_dirty) << "an unknown id does not refresh";
}

TEST(DesignerRefresh, NewTableAlwaysHasOneStatement) {
  // Built directly, the designer is still waiting for its load: it knows the table's name but has
  // no statements yet.
  Designer fresh({}, kMariaDb, "shop", "t");
  EXPECT_TRUE(fresh.statements.empty()) << "no refresh before the load";
  EXPECT_TRUE(fresh.loading);
  EXPECT_EQ(fresh.draft.name, "t");
  auto d = designer_with(std::nullopt);
  EXPECT_EQ(d.statements.size(), 1u);
  d.draft.columns.clear();
  d.draft.name.clear();
  d.refresh();
  EXPECT_EQ(d.statements.size(), 1u) << "also empty and with errors";
  EXPECT_GT(d.error_count(), 0u);
}

// A refresh clears a finished report, done or failed, once the draft has pending changes again. A
// question or a run in progress must survive it, or the user's answer or the run's state would be
// lost.
TEST(DesignerRefresh, ReportsOfThePreviousApplyGiveWayToNewChanges) {
  struct Case {
    const char* name;
    ApplyState before;
    bool edit;
    ApplyState::Kind after;
  } cases[] = {
      {"done, changes pending", ApplyState::done("ok"), true, ApplyState::Kind::Idle},
      {"done, nothing pending", ApplyState::done("ok"), false, ApplyState::Kind::Done},
      {"failed, changes pending", ApplyState::failed("no"), true, ApplyState::Kind::Idle},
      {"confirm stays", ApplyState::confirm("sure?"), true, ApplyState::Kind::Confirm},
      {"applying stays", ApplyState::applying(), true, ApplyState::Kind::Applying},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = designer_with(users());
    d.apply = c.before;
    // Written straight into the draft, so that the refresh below is the only one to run after the
    // apply state was set.
    if (c.edit) d.draft.columns[1].comment = "changed";
    d.refresh();
    EXPECT_EQ(d.apply.kind, c.after);
  }
}

TEST(DesignerEdits, DiscardPutsTheLoadedDesignBackAndResetsInputs) {
  auto d = designer_with(users());
  int resets = 0;
  d.on_reset_inputs = [&] { ++resets; };
  d.draft.columns.pop_back();
  d.apply = ApplyState::confirm("sure?");
  // This column exists in the loaded design too, so the selection still points to something after
  // the discard.
  d.selected_column = d.draft.columns[0].id;
  d.discard();
  EXPECT_EQ(d.draft, *d.original);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(d.apply.kind, ApplyState::Kind::Idle);
  EXPECT_TRUE(d.statements.empty());
  EXPECT_TRUE(d.selected_column) << "selections are kept";

  // A new table has no loaded design to go back to, so discard builds the starter columns again.
  auto n = designer_with(std::nullopt);
  n.draft.columns.clear();
  n.discard();
  EXPECT_FALSE(n.draft.columns.empty()) << "the starter table comes back";
}

}  // namespace
}  // namespace tavix::designer
