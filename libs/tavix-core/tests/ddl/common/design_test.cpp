/*
 * Checks how a TableDesign keeps its indexes and foreign keys in step when a column is removed or
 * renamed, and which differences between two columns count as a change of definition. Columns are
 * addressed by id, while index parts and foreign keys refer to them by name, so a rename has to
 * carry the new name into those references. Expressions are plain text that neither operation
 * rewrites. The tests take their designs from a builder that returns a new one with fresh ids on
 * each call, so an id must come from the very design it is used on.
 */
#include <gtest/gtest.h>

#include "tavix/ddl/design.hpp"

namespace tavix_core::ddl {
namespace {

using T = ColumnType;

// A functional index part: the column name stays empty and the expression says what is indexed.
IndexPart expr(std::string e) { return IndexPart{"", std::move(e), std::nullopt, false}; }

// Columns a, b, c; PRIMARY (a); ix_ab (a, b); ix_b (b, lower(b)); ix_fn
// (expression naming a); fk (a, b) -> other (a, x).
TableDesign sample() {
  TableDesign d;
  d.name = "t";
  for (const char* n : {"a", "b", "c"}) d.columns.push_back(ColumnDef::create(n, T::named("INT")));
  // The name can stay empty, because a primary key gets the name PRIMARY.
  d.indexes.push_back(IndexDef::create("", IndexKind::Primary, {"a"}));
  d.indexes.push_back(IndexDef::create("ix_ab", IndexKind::Index, {"a", "b"}));
  d.indexes.push_back(IndexDef::create("ix_b", IndexKind::Unique, {"b"}));
  // Makes ix_b a mix of a plain part and a functional part that both mention b, so the tests can
  // see that only the plain one follows the column.
  d.indexes.back().parts.push_back(expr("lower(b)"));
  d.indexes.push_back(IndexDef::create("ix_fn", IndexKind::Index, {}));
  d.indexes.back().parts.push_back(expr("a + 1"));
  // The name a appears on both sides. The second list belongs to the table other, so a rename of
  // this table's a must leave it alone.
  d.foreign_keys.push_back(ForeignKeyDef::create("fk", {"a", "b"}, "other", {"a", "x"}));
  return d;
}

// Names in the design's order, so a comparison notices a reordered index as well as a lost one.
std::vector<std::string> index_names(const TableDesign& d) {
  std::vector<std::string> out;
  for (const auto& ix : d.indexes) out.push_back(ix.name);
  return out;
}

TEST(DesignModel, IdsAreUniqueAndCopiesKeepThem) {
  const std::uint32_t first = next_id();
  // Holds only while nothing else draws an id between the two calls.
  EXPECT_EQ(next_id(), first + 1);
  const TableDesign d = sample();
  TableDesign copy = d;
  // Equality covers the ids too, so a copy is equal to its source while a second sample() would
  // not be.
  EXPECT_EQ(copy, d);
  EXPECT_EQ(copy.columns[1].id, d.columns[1].id);
  EXPECT_NE(d.columns[0].id, d.columns[1].id);
  // The counter only goes up: the two ids drawn above are already spent when sample() creates its
  // columns.
  EXPECT_GT(d.columns[0].id, first + 1);
}

TEST(DesignModel, ColumnNamesSkipFunctionalParts) {
  IndexDef ix = IndexDef::create("ix", IndexKind::Index, {"a"});
  ix.parts.push_back(expr("lower(b)"));
  ix.parts.push_back(IndexPart{"c", " \t", std::nullopt, true});  // blank expression: a column part
  EXPECT_EQ(ix.column_names(), (std::vector<std::string>{"a", "c"}));
}

TEST(DesignModel, RemoveColumn) {
  struct Case {
    const char* what;
    std::size_t column;  // index into sample().columns, or 9 for an unknown id
    std::vector<std::string> columns;
    std::vector<std::string> indexes;
  };
  // Removing a empties PRIMARY (a), so that index goes, while ix_ab keeps b. Removing b leaves
  // ix_b with lower(b) only, which is enough to keep it. The expression "a + 1" is not searched
  // for column names, so ix_fn stays even when a goes.
  const Case cases[] = {
      {"sole part removes the index, one of two keeps it, functional part stays",
       0,
       {"b", "c"},
       {"ix_ab", "ix_b", "ix_fn"}},
      {"plain part goes, functional part naming the column stays",
       1,
       {"a", "c"},
       {"PRIMARY", "ix_ab", "ix_b", "ix_fn"}},
      {"unindexed column", 2, {"a", "b"}, {"PRIMARY", "ix_ab", "ix_b", "ix_fn"}},
      {"unknown id changes nothing", 9, {"a", "b", "c"}, {"PRIMARY", "ix_ab", "ix_b", "ix_fn"}},
  };
  for (const auto& c : cases) {
    TableDesign d = sample();
    const TableDesign before = d;
    // Position 9 lies beyond the three columns and selects an id that no column here has.
    d.remove_column(c.column < d.columns.size() ? d.columns[c.column].id : 0xFFFFFFFFu);
    std::vector<std::string> cols;
    for (const auto& col : d.columns) cols.push_back(col.name);
    EXPECT_EQ(cols, c.columns) << c.what;
    EXPECT_EQ(index_names(d), c.indexes) << c.what;
    // Foreign keys are left as they are even when the removed column is one of theirs, as with a
    // and b here.
    EXPECT_EQ(d.foreign_keys, before.foreign_keys) << c.what;
  }
  // The table above only compares index names; this looks at the parts that are left after b is
  // removed.
  TableDesign d = sample();
  d.remove_column(d.columns[1].id);
  EXPECT_EQ(d.indexes[1].column_names(), (std::vector<std::string>{"a"}));
  ASSERT_EQ(d.indexes[2].parts.size(), 1u);
  EXPECT_EQ(d.indexes[2].parts[0].expression, "lower(b)");
}

TEST(DesignModel, RenameColumn) {
  TableDesign d = sample();
  d.indexes[1].parts[0].column = "A";  // other letter case: not the same name
  // The name on the server must survive the rename, since common::renames uses it to tell which
  // loaded column a draft column came from.
  d.columns[0].original_name = "a";
  d.rename_column(d.columns[0].id, "z");
  EXPECT_EQ(d.columns[0].name, "z");
  EXPECT_EQ(d.columns[0].original_name, "a");
  EXPECT_EQ(d.indexes[0].parts[0].column, "z");
  EXPECT_EQ(d.indexes[1].parts[0].column, "A");
  // The text of an expression is not rewritten, so it still says a after the rename to z.
  EXPECT_EQ(d.indexes[3].parts[0].expression, "a + 1");
  EXPECT_EQ(d.foreign_keys[0].columns, (std::vector<std::string>{"z", "b"}));
  // The referenced columns belong to the other table and keep their names, even the one that is
  // also called a.
  EXPECT_EQ(d.foreign_keys[0].ref_columns, (std::vector<std::string>{"a", "x"}));

  // The same name, and an unknown id, touch nothing else.
  TableDesign same = sample();
  // Taken before the two calls, so the comparison covers the whole design, including names held
  // back for a later rename.
  const TableDesign before = same;
  same.rename_column(same.columns[1].id, "b");
  same.rename_column(0xFFFFFFFFu, "q");
  EXPECT_EQ(same, before);

  // A column that had no name gets one without renaming parts that have none.
  TableDesign blank = sample();
  blank.columns[2].name = "";
  // The functional part has an empty column, just like the old name of the renamed column. A plain
  // search for the old name would match it and turn the expression part into one on c2.
  blank.indexes[3].parts[0].column = "";
  blank.rename_column(blank.columns[2].id, "c2");
  EXPECT_EQ(blank.columns[2].name, "c2");
  EXPECT_EQ(blank.indexes[3].parts[0].column, "");
}

// Typing a column's name one keystroke at a time: its references follow it
// through names of other columns without taking theirs.
TEST(DesignModel, RenameThroughAnotherColumnsNameKeepsTheReferencesApart) {
  // suppliers(id, name, country_code): PRIMARY (id), uq_suppliers_name (name),
  // ix_country (country_code), fk_country (country_code) -> countries (code).
  auto suppliers = [] {
    TableDesign d;
    d.name = "suppliers";
    for (const char* n : {"id", "name", "country_code"}) d.columns.push_back(ColumnDef::create(n, T::named("INT")));
    d.indexes.push_back(IndexDef::create("", IndexKind::Primary, {"id"}));
    d.indexes.push_back(IndexDef::create("uq_suppliers_name", IndexKind::Unique, {"name"}));
    d.indexes.push_back(IndexDef::create("ix_country", IndexKind::Index, {"country_code"}));
    d.foreign_keys.push_back(ForeignKeyDef::create("fk_country", {"country_code"}, "countries", {"code"}));
    return d;
  };
  struct Case {
    const char* what;
    std::vector<std::string> typed;  // the names of country_code, keystroke by keystroke
    std::string column;              // where country_code's references end
  };
  // Trace of the first case: the references follow to n, na and nam. At "name" the column itself
  // takes the name, but its references wait at nam, because the second column is still called
  // name. At "namex" they move on from nam to namex. Had they become "name" in between, the next
  // keystroke could not have told them from the references of the other column and would have
  // dragged those along.
  const Case cases[] = {
      {"on past the other name", {"n", "na", "nam", "name", "namex"}, "namex"},
      {"cleared and typed anew", {"n", "na", "nam", "name", "", "x"}, "x"},
      {"back to its own name", {"name", "country_code"}, "country_code"},
      {"stopping on the other name", {"n", "na", "nam", "name"}, "nam"},
  };
  for (const auto& c : cases) {
    TableDesign d = suppliers();
    // A rename does not move the column, so position 2 gives the same id at each keystroke.
    for (const auto& name : c.typed) d.rename_column(d.columns[2].id, name);
    // The column shows the typed name at once, even while another column has the same one; only
    // the references wait.
    EXPECT_EQ(d.columns[2].name, c.typed.back()) << c.what;
    EXPECT_EQ(d.indexes[1].column_names(), (std::vector<std::string>{"name"})) << c.what;
    EXPECT_EQ(d.indexes[2].column_names(), (std::vector<std::string>{c.column})) << c.what;
    EXPECT_EQ(d.foreign_keys[0].columns, (std::vector<std::string>{c.column})) << c.what;
    EXPECT_EQ(d.columns[1].name, "name") << c.what;
  }

  // Once the other column gives the name up, or goes, the references take it.
  TableDesign renamed = suppliers();
  renamed.rename_column(renamed.columns[2].id, "name");
  // Two things must happen in order: the key of the second column goes from name to title, and
  // only then may the waiting references of the third take name. The other way round, both sets
  // would read name and then title.
  renamed.rename_column(renamed.columns[1].id, "title");
  EXPECT_EQ(renamed.indexes[1].column_names(), (std::vector<std::string>{"title"}));
  EXPECT_EQ(renamed.indexes[2].column_names(), (std::vector<std::string>{"name"}));
  // Once no reference is waiting, nothing may stay recorded as held, or a later rename would act
  // on it.
  EXPECT_TRUE(renamed.held_names.empty());
  TableDesign removed = suppliers();
  removed.rename_column(removed.columns[2].id, "name");
  // Removing must go by what the references mean: uq_suppliers_name loses its only part and
  // disappears, while ix_country was still waiting and must not be taken for an index on the
  // removed column.
  removed.remove_column(removed.columns[1].id);
  ASSERT_EQ(removed.indexes.size(), 2u) << "the removed column's key goes, the other stays";
  EXPECT_EQ(removed.indexes[1].name, "ix_country");
  EXPECT_EQ(removed.indexes[1].column_names(), (std::vector<std::string>{"name"}));
  EXPECT_EQ(removed.foreign_keys[0].columns, (std::vector<std::string>{"name"}));
}

TEST(DesignModel, SameDefinition) {
  // Builds a VARCHAR(20) column and applies one change to it. Each call draws a new id, so a pair
  // that compares equal also shows that ids do not count.
  const auto col = [](auto&& change) {
    ColumnDef c = ColumnDef::create("c", T::named("VARCHAR", 20));
    change(c);
    return c;
  };
  // Leaves the column as built, for cases where only one side differs.
  const auto nothing = [](ColumnDef&) {};
  struct Case {
    const char* what;
    ColumnDef a, b;
    bool same;
  };
  // A missing default equals DEFAULT NULL only for a nullable, ordinary column. With NOT NULL,
  // AUTO_INCREMENT or a generation expression the two stay different.
  const Case cases[] = {
      {"names and ids are not compared", col(nothing), col([](ColumnDef& c) {
         c.name = "other";
         c.original_name = "x";
       }),
       true},
      {"nullable without default is DEFAULT NULL", col(nothing),
       col([](ColumnDef& c) { c.default_value = DefaultValue::null(); }), true},
      {"NOT NULL without default is not DEFAULT NULL", col([](ColumnDef& c) { c.nullable = false; }),
       col([](ColumnDef& c) {
         c.nullable = false;
         c.default_value = DefaultValue::null();
       }),
       false},
      {"AUTO_INCREMENT without default is not DEFAULT NULL", col([](ColumnDef& c) { c.auto_increment = true; }),
       col([](ColumnDef& c) {
         c.auto_increment = true;
         c.default_value = DefaultValue::null();
       }),
       false},
      {"generated without default is not DEFAULT NULL", col([](ColumnDef& c) {
         c.generated = Generated{"1", GeneratedKind::Virtual};
       }),
       col([](ColumnDef& c) {
         c.generated = Generated{"1", GeneratedKind::Virtual};
         c.default_value = DefaultValue::null();
       }),
       false},
      {"literal texts compare exactly", col([](ColumnDef& c) { c.default_value = DefaultValue::literal("a"); }),
       col([](ColumnDef& c) { c.default_value = DefaultValue::literal("A"); }), false},
      {"literal against expression of the same text",
       col([](ColumnDef& c) { c.default_value = DefaultValue::literal("1"); }),
       col([](ColumnDef& c) { c.default_value = DefaultValue::expression("1"); }), false},
      {"charset and collation ignore ASCII case", col([](ColumnDef& c) {
         c.charset = "utf8mb4";
         c.collation = "utf8mb4_bin";
       }),
       col([](ColumnDef& c) {
         c.charset = "UTF8MB4";
         c.collation = "UTF8MB4_BIN";
       }),
       true},
      {"comments compare exactly", col([](ColumnDef& c) { c.comment = "Note"; }),
       col([](ColumnDef& c) { c.comment = "note"; }), false},
      {"type name exactly", col(nothing), col([](ColumnDef& c) { c.ty.name = "varchar"; }), false},
      {"length", col(nothing), col([](ColumnDef& c) { c.ty.length.reset(); }), false},
      {"scale", col(nothing), col([](ColumnDef& c) { c.ty.scale = 0; }), false},
      {"unsigned", col(nothing), col([](ColumnDef& c) { c.ty.is_unsigned = true; }), false},
      {"values", col([](ColumnDef& c) {
         c.ty.values = {"a", "b"};
       }),
       col([](ColumnDef& c) {
         // Members of an ENUM or SET are data, so their letter case counts: b and B are two
         // different values.
         c.ty.values = {"a", "B"};
       }),
       false},
      {"on update", col(nothing), col([](ColumnDef& c) { c.on_update_now = true; }), false},
      {"generation kind", col([](ColumnDef& c) {
         c.generated = Generated{"x", GeneratedKind::Virtual};
       }),
       col([](ColumnDef& c) {
         c.generated = Generated{"x", GeneratedKind::Stored};
       }),
       false},
      {"generation expression", col([](ColumnDef& c) {
         c.generated = Generated{"x", GeneratedKind::Stored};
       }),
       col([](ColumnDef& c) {
         // The trailing blank makes a difference: generation expressions are compared as written,
         // whereas same_index ignores blanks around an index expression.
         c.generated = Generated{"x ", GeneratedKind::Stored};
       }),
       false},
      {"invisible", col(nothing), col([](ColumnDef& c) { c.invisible = true; }), false},
  };
  for (const auto& c : cases) {
    // Checked in both directions, so that a rule applied to one side only, such as the one for a
    // missing default, would show.
    EXPECT_EQ(c.a.same_definition(c.b), c.same) << c.what;
    EXPECT_EQ(c.b.same_definition(c.a), c.same) << c.what;
  }
}

}  // namespace
}  // namespace tavix_core::ddl
