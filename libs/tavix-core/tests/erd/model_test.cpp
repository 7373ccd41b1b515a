/*
 * Checks how ErdModel turns table and key descriptions into a graph whose edges refer to tables by
 * index. Some tests start from a Catalog through from_catalog, which also derives the column flags
 * and filters keys by schema; others hand ErdTable lists and key specs straight to build. The
 * results are then read as edges, column marks, name lookups, adjacency lists and neighbour sets.
 * The last test covers name_matches, the text filter for names, which needs no model.
 */
#include "tavix/erd/model.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tavix_core;
using namespace tavix_core::erd;

ColumnInfo col(std::string name, std::string key = "", bool nullable = false, std::string extra = "") {
  ColumnInfo c;
  c.name = std::move(name);
  c.column_type = "int";
  c.key = std::move(key);
  c.nullable = nullable;
  c.extra = std::move(extra);
  return c;
}

// Sets on_delete to a fixed text so that a test can see the rule carried through to the edge.
ForeignKey fk(std::string name, std::string table, std::vector<std::string> cols, std::string ref_table,
              std::vector<std::string> ref_cols, std::string ref_schema = "") {
  ForeignKey f;
  f.name = std::move(name);
  f.table = std::move(table);
  f.columns = std::move(cols);
  f.ref_schema = std::move(ref_schema);
  f.ref_table = std::move(ref_table);
  f.ref_columns = std::move(ref_cols);
  f.on_delete = "CASCADE";
  return f;
}

// Key marks match exactly, case included: "PRI" sets pk, while "pri" and "PRIMARY" set nothing.
// The extra text is treated differently: auto_increment is found in either case and also among
// other words.
TEST(ErdModel, KeyMarksAndExtraTextsSetExactlyTheirFlags) {
  struct Row {
    const char* what;
    const char* key;
    const char* extra;
    bool pk, unique, indexed, auto_increment;
  };
  const Row rows[] = {
      {"upper PRI", "PRI", "", true, false, false, false},
      {"lower pri", "pri", "", false, false, false, false},
      {"long PRIMARY", "PRIMARY", "", false, false, false, false},
      {"UNI", "UNI", "", false, true, false, false},
      {"MUL", "MUL", "", false, false, true, false},
      {"extra in words", "", "DEFAULT_GENERATED auto_increment", false, false, false, true},
      {"extra upper", "PRI", "AUTO_INCREMENT", true, false, false, true},
      {"identity is not auto_increment", "PRI", "IDENTITY", true, false, false, false},
  };
  for (const auto& r : rows) {
    Catalog cat;
    cat.database = "shop";
    cat.tables = {"t"};
    cat.table_columns["t"] = {col("c", r.key, false, r.extra)};
    const auto m = ErdModel::from_catalog(cat);
    // Must stop the test on failure, because the next line indexes the first table.
    ASSERT_EQ(m.tables.size(), 1u) << r.what;
    const auto& c = m.tables[0].columns.at(0);
    EXPECT_EQ(c.pk, r.pk) << r.what;
    EXPECT_EQ(c.unique, r.unique) << r.what;
    EXPECT_EQ(c.indexed, r.indexed) << r.what;
    EXPECT_EQ(c.auto_increment, r.auto_increment) << r.what;
    // The catalog holds no foreign keys, so even a "MUL" column stays unmarked: fk comes from the
    // key list, not from the key mark.
    EXPECT_FALSE(c.fk) << r.what;
  }
}

// A key is kept when its referenced schema is empty or equals the catalog's database, ignoring
// case. A key into "billing" is dropped whole: it yields no edge and leaves user_id without its fk
// mark.
TEST(ErdModel, ForeignKeysKeptByReferencedSchema) {
  struct Row {
    const char* what;
    const char* ref_schema;
    bool kept;
  };
  const Row rows[] = {
      {"same schema, other case", "Shop", true},
      {"empty schema", "", true},
      {"same schema", "shop", true},
      {"another schema", "billing", false},
  };
  for (const auto& r : rows) {
    Catalog cat;
    cat.database = "shop";
    cat.tables = {"users", "orders"};
    cat.table_columns["users"] = {col("id", "PRI")};
    cat.table_columns["orders"] = {col("id", "PRI"), col("user_id", "MUL")};
    cat.foreign_keys = {fk("o_u", "orders", {"user_id"}, "users", {"id"}, r.ref_schema)};
    const auto m = ErdModel::from_catalog(cat);
    EXPECT_EQ(m.edges.size(), r.kept ? 1u : 0u) << r.what;
    EXPECT_EQ(m.tables[1].columns[1].fk, r.kept) << r.what;
    if (r.kept) {
      // Edges run from the child to the parent, as positions in m.tables: orders is 1 and users is
      // 0.
      EXPECT_EQ(m.edges[0].from, 1u);
      EXPECT_EQ(m.edges[0].to, 0u);
      EXPECT_EQ(m.edges[0].on_delete, "CASCADE");
    }
  }
}

// Listed tables come first and the remaining map keys follow, with "m" appearing once although it
// is in both. Byte order puts capitals before "_" and "_" before small letters, hence B, Z, _x, a,
// z.
TEST(ErdModel, TablesOnlyInTheColumnMapFollowInByteOrder) {
  Catalog cat;
  cat.database = "d";
  cat.tables = {"m"};
  for (const char* name : {"z", "B", "a", "m", "_x", "Z"}) cat.table_columns[name] = {col("id")};
  const auto m = ErdModel::from_catalog(cat);
  std::vector<std::string> names;
  for (const auto& t : m.tables) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"m", "B", "Z", "_x", "a", "z"}));
  EXPECT_EQ(m.table("Z"), 2u);
  EXPECT_EQ(m.table("zz"), std::nullopt);
  EXPECT_EQ(m.table("b"), std::nullopt);  // names are case-sensitive
}

// "UserId" finds the column "userid", whose nullability makes the edge optional. The edge keeps
// the key's own spelling. A key to a missing parent table is dropped, but one whose child column
// is missing still gives an edge that is not optional, so "nocols" moves up to index 1.
TEST(ErdModel, ChildColumnsMatchIgnoringCaseAndGiveOptional) {
  std::vector<ErdTable> tables(2);
  tables[0].name = "users";
  tables[0].columns = {{"id", "int", false, true}};
  tables[1].name = "orders";
  tables[1].columns = {{"id", "int", false, true}, {"userid", "int", true}};
  const auto m = ErdModel::build("s", tables,
                                 {{"a", "orders", {"UserId"}, "users", {"id"}, "", ""},
                                  {"gone", "orders", {"userid"}, "missing", {"id"}, "", ""},
                                  {"nocols", "orders", {"nope"}, "users", {"id"}, "", ""}});
  ASSERT_EQ(m.edges.size(), 2u);
  EXPECT_TRUE(m.tables[1].columns[1].fk);
  EXPECT_TRUE(m.edges[0].optional);
  EXPECT_EQ(m.edges[0].from_columns, (std::vector<std::string>{"UserId"}));
  EXPECT_EQ(m.edges[1].name, "nocols");
  EXPECT_FALSE(m.edges[1].optional);
}

// The child column does exist here, so the absent mark shows that the parent is checked before
// columns are marked as foreign keys.
TEST(ErdModel, MissingParentLeavesNoEdgeAndNoMark) {
  std::vector<ErdTable> tables(1);
  tables[0].name = "orders";
  tables[0].columns = {{"user_id", "int"}};
  const auto m = ErdModel::build("s", tables, {{"f", "orders", {"user_id"}, "users", {"id"}, "", ""}});
  EXPECT_TRUE(m.edges.empty());
  EXPECT_FALSE(m.tables[0].columns[0].fk);
}

// An edge is one-to-one when its single child column is unique, or when the child columns are
// exactly the whole primary key, in any order or case. Part of a composite key is not enough: with
// pk (a, b), many rows may share one a. A table with no primary key doesn't count as fully
// covered.
TEST(ErdModel, OneToOneRules) {
  struct Row {
    const char* what;
    std::vector<ErdColumn> columns;
    std::vector<std::string> child;
    bool one_to_one;
  };
  auto c = [](const char* n, bool pk, bool uni) {
    ErdColumn x;
    x.name = n;
    x.pk = pk;
    x.unique = uni;
    return x;
  };
  const std::vector<Row> rows = {
      {"only pk column", {c("id", true, false)}, {"id"}, true},
      {"unique column", {c("id", true, false), c("u", false, true)}, {"u"}, true},
      {"plain column", {c("id", true, false), c("u", false, false)}, {"u"}, false},
      {"one of two pk columns", {c("a", true, false), c("b", true, false)}, {"a"}, false},
      {"one of two pk columns, unique", {c("a", true, true), c("b", true, false)}, {"a"}, true},
      {"whole composite pk, other case", {c("A", true, false), c("B", true, false)}, {"b", "a"}, true},
      {"composite pk and one more",
       {c("a", true, false), c("b", true, false), c("x", false, false)},
       {"a", "x"},
       false},
      {"single column not found", {c("id", true, false)}, {"nope"}, false},
      {"no pk, two columns", {c("a", false, false), c("b", false, false)}, {"a", "b"}, false},
  };
  for (const auto& r : rows) {
    std::vector<ErdTable> tables(2);
    tables[0].name = "p";
    tables[0].columns = {c("id", true, false)};
    tables[1].name = "c";
    tables[1].columns = r.columns;
    const auto m = ErdModel::build("s", tables, {{"f", "c", r.child, "p", {"id"}, "", ""}});
    // Holds for the "nope" row too, since a child column that can't be found doesn't remove the
    // edge.
    ASSERT_EQ(m.edges.size(), 1u) << r.what;
    EXPECT_EQ(m.edges[0].one_to_one, r.one_to_one) << r.what;
  }
}

// Column r of t1 serves two keys and r of t2 serves three. The edges run 1 to 0, 1 to 1, 2 to 1
// twice and 2 to 3, so walking the chain from end to end means following some edges backwards.
ErdModel chain_model() {
  // 0 - 1 - 2 - 3, 4 alone, 1 references itself, 2 references 1 twice.
  std::vector<ErdTable> tables(5);
  for (int i = 0; i < 5; ++i) {
    tables[i].name = "t" + std::to_string(i);
    tables[i].columns.resize(2);
    tables[i].columns[0].name = "id";
    tables[i].columns[0].pk = true;
    tables[i].columns[1].name = "r";
    tables[i].columns[1].nullable = true;
  }
  return ErdModel::build("s", tables,
                         {{"a", "t1", {"r"}, "t0", {"id"}, "", ""},
                          {"self", "t1", {"r"}, "t1", {"id"}, "", ""},
                          {"b1", "t2", {"r"}, "t1", {"id"}, "", ""},
                          {"b2", "t2", {"r"}, "t1", {"id"}, "", ""},
                          {"c", "t2", {"r"}, "t3", {"id"}, "", ""}});
}

// All five edges stay in the model; adjacency alone folds them. It ignores direction, so 3 lists 2
// although the key belongs to t2, and the double key from t2 gives 1 a single entry for 2.
TEST(ErdModel, AdjacencySkipsSelfReferencesAndRepeats) {
  const auto m = chain_model();
  ASSERT_EQ(m.edges.size(), 5u);
  EXPECT_EQ(m.edges[1].from, m.edges[1].to);
  const auto adj = m.adjacency();
  const std::vector<std::vector<std::size_t>> want = {{1}, {0, 2}, {1, 3}, {2}, {}};
  EXPECT_EQ(adj, want);
}

// Depth counts hops in either direction, and the start is part of the result even at depth 0. From
// 0 with depth 2 the walk reaches 1 and then 2; table 3 would need a third hop.
TEST(ErdModel, NeighboursByDepth) {
  const auto m = chain_model();
  using S = std::set<std::size_t>;
  EXPECT_EQ(m.neighbours(1, 0), (S{1}));
  EXPECT_EQ(m.neighbours(1, 1), (S{0, 1, 2}));
  EXPECT_EQ(m.neighbours(1, 2), (S{0, 1, 2, 3}));
  EXPECT_EQ(m.neighbours(0, 2), (S{0, 1, 2}));
  EXPECT_EQ(m.neighbours(4, 2), (S{4}));
}

// by_name holds one entry for the two tables called "a", pointing at the last one. Positions don't
// shift, so the answer is 2.
TEST(ErdModel, LaterOfTwoEqualNamesWins) {
  std::vector<ErdTable> tables(3);
  tables[0].name = "a";
  tables[1].name = "b";
  tables[2].name = "a";
  const auto m = ErdModel::build("s", tables, {});
  EXPECT_EQ(m.table("a"), 2u);
  EXPECT_EQ(m.by_name.size(), 2u);
}

// "id" fits both "Id" at 0 and "ID" at 2, and the lower index is returned. The whole name must
// match: "nam" doesn't find "name".
TEST(ErdModel, ColumnLookupIgnoresCaseAndTakesTheFirst) {
  ErdTable t;
  for (const char* n : {"Id", "name", "ID"}) t.columns.emplace_back().name = n;
  EXPECT_EQ(t.column("id"), 0u);
  EXPECT_EQ(t.column("NAME"), 1u);
  EXPECT_EQ(t.column("nam"), std::nullopt);
}

// A blank filter matches everything, but one made of commas has no terms and matches nothing.
// Terms are alternatives. Without a star a term may sit anywhere in the name; with one it must
// span the whole name, so "items*" misses "order_items". Pieces around a star can't overlap:
// "ab*b" needs at least three characters.
TEST(NameMatches, Filters) {
  struct Row {
    const char* name;
    const char* filter;
    bool result;
  };
  const Row rows[] = {
      {"orders", "  ", true},
      {"orders", "", true},
      {"orders", ",", false},
      {"orders", " , ,", false},
      {"Order_Items", "ORDER", true},
      {"order_items", "items*", false},
      {"order_items", "*items", true},
      {"order_items", "order*", true},
      {"ab", "ab*b", false},
      {"abb", "ab*b", true},
      {"customers", "cust, zzz", true},
      {"customers", "zzz,cust", true},
      {"customers", "zzz", false},
      {"anything", "*", true},
      {"a_x_log", "a*x*log", true},
      {"a_log_x", "a*x*log", false},
      {"users", "u**s", true},
      {"users", "u\tsers", false},  // a tab is part of the term
      {"u\tsers", "u\tsers", true},
      {"users", "\xE2\x80\x83users\xE2\x80\x83", true},  // em spaces trimmed
      {"ÉTÉ", "été", false},                             // only A to Z fold
      {"ÉtÉ", "Ét", true},
  };
  for (const auto& r : rows) EXPECT_EQ(name_matches(r.name, r.filter), r.result) << r.name << " / " << r.filter;
}

}  // namespace
