/*
 * Hand-written text rows, in the cell order each engine's catalog queries use, go through the
 * assembling functions, and the resulting catalog, object lists and indexes are checked without a
 * server. Cells are read by position, so a change to a query's column order has to be repeated in
 * these rows. MySQL foreign keys can take an extra step first: their rules are joined onto the key
 * rows before the catalog is built. PostgreSQL columns can also be spread over several builders,
 * which are then merged and compared with the one-pass result.
 */
#include "tavix/catalog/assemble.hpp"

#include <gtest/gtest.h>

namespace tavix_core::catalog {
namespace {

using Cells = std::vector<std::vector<std::optional<std::string>>>;
// The first member of the result stays empty, so the code under test can rely on nothing but the
// position of a cell.
driver::TextRows rows(Cells r) { return {{}, std::move(r)}; }
// Spells an SQL NULL cell inside the nested braces, as distinct from "", which is a cell holding
// empty text.
const std::nullopt_t null = std::nullopt;

TEST(BuildCatalog, PostgresKeysExtrasAndCompositeKeys) {
  // The first row has both an identity mark and a nextval default, and the identity mark wins; the
  // third has the default alone and becomes SERIAL. Its schema "PUBLIC" still lands in "orders",
  // so the default schema is matched without regard to case. The last row stops after six cells:
  // those it lacks must read as empty, not be indexed past the end.
  const auto cols = rows({
      {"public", "orders", "id", "bigint", "bigint", "f", "nextval('s'::regclass)", "a", "", "", "", "PRI"},
      {"public", "orders", "total", "numeric(10,2)", "numeric", "t", null, "", "s", "c", "", ""},
      {"PUBLIC", "orders", "n", "integer", "integer", "t", "nextval('n'::regclass)", "", "", "", "", "MUL"},
      {"sales", "lines", "order_id", "bigint", "bigint", "f", null, "", "", "", "C", ""},
      {"sales", "lines", "line", "integer", "integer", "f", null, null, null, null, null, null},
      {"public", "orders", "late", "text", "text", "t"},
  });
  // The first two rows agree in constraint name and table, so they become one key of two columns.
  // The third has the same name on another table and must stay separate. The last two cells are
  // the update rule, then the delete rule; the unknown code "zz" falls back to NO ACTION.
  const auto fks = rows({
      {"fk", "sales", "lines", "order_id", "public", "orders", "id", "a", "c"},
      {"fk", "sales", "lines", "line", "public", "orders", "n", "a", "c"},
      {"fk", "public", "other", "x", "public", "orders", "id", "r", "zz"},
  });
  const Catalog c = build_catalog(Driver::Postgres, "shop", cols, fks);
  // A table of the default schema is keyed by its bare name and one of another schema by
  // "schema.table". That is why "lines" alone finds nothing below and yields an empty list.
  EXPECT_EQ(c.tables, (std::vector<std::string>{"orders", "sales.lines"}));
  const auto& orders = c.columns("orders");
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[0].extra, "IDENTITY");
  EXPECT_FALSE(orders[0].nullable);
  EXPECT_EQ(orders[1].extra, "GENERATED");
  EXPECT_EQ(orders[1].default_value, std::nullopt);
  EXPECT_EQ(orders[1].comment, "c");
  EXPECT_EQ(orders[2].extra, "SERIAL");
  EXPECT_EQ(orders[3].name, "late");
  EXPECT_EQ(orders[3].key, "");
  EXPECT_TRUE(c.columns("lines").empty());
  EXPECT_EQ(c.columns("sales.lines")[0].collation, "C");
  ASSERT_EQ(c.foreign_keys.size(), 2u);
  EXPECT_EQ(c.foreign_keys[0].columns, (std::vector<std::string>{"order_id", "line"}));
  EXPECT_EQ(c.foreign_keys[0].ref_columns, (std::vector<std::string>{"id", "n"}));
  EXPECT_EQ(c.foreign_keys[0].on_delete, "CASCADE");
  EXPECT_EQ(c.foreign_keys[0].on_update, "NO ACTION");
  EXPECT_EQ(c.foreign_keys[1].on_update, "RESTRICT");
  EXPECT_EQ(c.foreign_keys[1].on_delete, "NO ACTION");
  // The referenced schema holds the database name, not the PostgreSQL schema "public" that the row
  // carried.
  EXPECT_EQ(c.foreign_keys[0].ref_schema, "shop");
  // Counts constraints, not rows: the three key rows make two constraints.
  EXPECT_EQ(c.referencing("orders").size(), 2u);
}

// Builders that each read disjoint shares of the tables (a builder's
// answers sorted each, one after another) merge into the catalog of all
// the rows, also where two tables' parts make the same key.
TEST(BuildCatalog, PostgresSharesMergeIntoTheCatalogOfAllRows) {
  // Sorted as the server sorts: by the bytes of schema, table, column number.
  const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
      {"PUBLIC|orders", {"x"}},
      {"Zeta|t", {"a", "b"}},
      {"a|b.c", {"p"}},
      {"a.b|c", {"q", "r"}},
      {"public|Items", {"id", "name"}},
      {"public|orders", {"id", "total"}},
      {"public|\xc3\xa9lan", {"v"}},
      {"sales|lines", {"order_id", "line"}},
  };
  // Cells depend on the column's position n, so a swapped or lost column shows up in the
  // comparison: position 0 is NOT NULL with default "1" and key PRI, position 1 is nullable
  // without a default.
  const auto row_of = [](std::string_view table, const std::string& column, std::size_t n) {
    const auto bar = table.find('|');
    return std::vector<std::optional<std::string>>{std::string(table.substr(0, bar)),
                                                   std::string(table.substr(bar + 1)),
                                                   column,
                                                   "integer",
                                                   "integer",
                                                   n % 2 ? "t" : "f",
                                                   n % 3 ? std::optional<std::string>() : "1",
                                                   "",
                                                   "",
                                                   "c" + column,
                                                   "",
                                                   n == 0 ? "PRI" : ""};
  };
  // Holds the rows in the order of `tables`, which is the order the one-pass build sees and the
  // merge has to reproduce.
  Cells all;
  for (const auto& [table, columns] : tables)
    for (std::size_t i = 0; i < columns.size(); ++i) all.push_back(row_of(table, columns[i], i));
  const auto fks = [] { return rows({{"fk", "sales", "lines", "order_id", "public", "orders", "id", "a", "c"}}); };
  const Catalog whole = build_catalog(Driver::Postgres, "shop", rows(all), fks());
  // Eight entries make six tables. "PUBLIC|orders" and "public|orders" share the key "orders", and
  // "a|b.c" and "a.b|c" share "a.b.c". Each key stands where its first part appeared.
  ASSERT_EQ(whole.tables,
            (std::vector<std::string>{"orders", "Zeta.t", "a.b.c", "Items", "\xc3\xa9lan", "sales.lines"}));

  using Summary =
      std::vector<std::tuple<std::string, std::string, bool, std::optional<std::string>, std::string, std::string>>;
  // Reduces a table's columns to tuples, which compare with == and keep the column order
  // significant.
  const auto summary = [](const Catalog& c, const std::string& table) {
    Summary out;
    for (const auto& col : c.columns(table))
      out.emplace_back(col.name, col.column_type, col.nullable, col.default_value, col.comment, col.key);
    return out;
  };
  // Each case: the share of every table, and the number of shares per builder.
  struct Case {
    const char* name;
    // Indexed like `tables`: share[t] is the share that reads all the columns of tables[t], so one
    // entry is never split between builders. Two entries with the same key can be, as "a.b.c" is
    // in the case {0, 1, 0, 1, 1, 0, 1, 0}.
    std::vector<std::size_t> share;
    // With two builders, 1 gives shares 0 and 1, while 2 gives shares 0 to 3, of which builder 0
    // reads 0 and 2 and builder 1 reads 1 and 3. Rows then reach a builder sorted within a share
    // but not across its shares.
    std::size_t per_builder;
  };
  const Case cases[] = {
      {"one builder", {0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"two builders of one share", {0, 1, 0, 1, 1, 0, 1, 0}, 1},
      {"two builders of two shares", {0, 1, 2, 3, 3, 2, 1, 0}, 2},
      {"colliding keys in one builder", {1, 0, 2, 2, 3, 1, 0, 3}, 2},
      {"a builder without rows", {0, 0, 0, 0, 0, 0, 0, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t builders = 2;
    const std::size_t shares = c.per_builder * builders;
    std::vector<PostgresCatalogBuilder> parts;
    for (std::size_t b = 0; b < builders; ++b) parts.emplace_back("shop");
    // Builder b reads shares b, b + builders, ... one after another.
    for (std::size_t s = 0; s < shares; ++s) {
      // Position in `all` of the row for (t, i). It advances in the inner loop's header, so rows
      // skipped by the `continue` are counted too and the two stay in step.
      std::size_t r = 0;
      for (std::size_t t = 0; t < tables.size(); ++t) {
        for (std::size_t i = 0; i < tables[t].second.size(); ++i, ++r) {
          if (c.share[t] % shares != s) continue;
          // These are views into the strings of `all`, which outlives the builders; a NULL cell
          // stays an empty optional.
          std::vector<std::optional<std::string_view>> cells(all[r].begin(), all[r].end());
          parts[s % builders].add_column(cells);
        }
      }
    }
    // The builders are consumed here. They were given columns alone, and the foreign keys of the
    // whole database come in once, at the merge.
    const Catalog merged = PostgresCatalogBuilder::merge(std::move(parts), fks());
    EXPECT_EQ(merged.database, "shop");
    EXPECT_EQ(merged.tables, whole.tables);
    // Comparing the tables one by one would not notice an additional key in the merged map; the
    // size does.
    EXPECT_EQ(merged.table_columns.size(), whole.table_columns.size());
    for (const auto& table : whole.tables) EXPECT_EQ(summary(merged, table), summary(whole, table)) << table;
    ASSERT_EQ(merged.foreign_keys.size(), 1u);
    EXPECT_EQ(merged.foreign_keys[0].table, "sales.lines");
  }
}

TEST(BuildCatalog, MysqlAndMssqlRows) {
  // MySQL rows start with the table, as there is no schema level below the database. The key row
  // names its referenced database, "other_db", which decides whether the key counts as a reference
  // within "shop".
  const auto my =
      build_catalog(Driver::Mysql, "shop",
                    rows({{"t", "e", "enum('a','b')", "enum", "YES", "", null, "", "", "utf8mb4", "utf8mb4_bin"},
                          {"t", "id", "int(11)", "int", "NO", "PRI", "0", "auto_increment", "the id", "", ""}}),
                    rows({{"fk", "t", "id", "other_db", "u", "id", "CASCADE", "RESTRICT", "1"}}));
  // The values are parsed out of the column type text: "enum('a','b')" gives a and b.
  EXPECT_EQ(my.columns("t")[0].enum_values(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(my.columns("t")[0].charset, "utf8mb4");
  EXPECT_EQ(my.columns("t")[1].default_value, "0");
  EXPECT_EQ(my.columns("t")[1].extra, "auto_increment");
  EXPECT_TRUE(my.referencing("u").empty());  // another database

  // The length cell counts bytes, and nvarchar takes two per character, so "100" becomes
  // nvarchar(50). The type name is lowercased, the parentheses around the default "((0))" are
  // stripped, and an empty default cell means no default.
  const auto ms = build_catalog(
      Driver::Mssql, "shop",
      rows({{"dbo", "t", "n", "NVARCHAR", "100", "0", "0", "1", "0", "0", "((0))", "Latin1", "", "desc", "1"},
            {"sales", "t", "id", "int", "4", "10", "0", "0", "1", "0", "", "", "PRI", "", "0"}}),
      rows({{"fk", "sales", "t", "id", "dbo", "t", "n", "NO_ACTION", "SET_NULL"}}));
  EXPECT_EQ(ms.tables, (std::vector<std::string>{"t", "sales.t"}));
  EXPECT_EQ(ms.columns("t")[0].column_type, "nvarchar(50)");
  EXPECT_EQ(ms.columns("t")[0].data_type, "nvarchar");
  EXPECT_EQ(ms.columns("t")[0].default_value, "0");
  EXPECT_EQ(ms.columns("sales.t")[0].default_value, std::nullopt);
  EXPECT_EQ(ms.columns("sales.t")[0].extra, "IDENTITY");
  // SQL Server's catalog spells the rule SET_NULL; the underscore becomes a space so that rules
  // read alike for all engines.
  EXPECT_EQ(ms.foreign_keys[0].on_delete, "SET NULL");
  EXPECT_EQ(ms.foreign_keys[0].ref_table, "t");
}

TEST(BuildCatalog, MysqlRulesJoinedByTableAndConstraint) {
  // "fk" exists on both "a" and "b", so the constraint name alone does not identify a key. "lost"
  // has no rule row, and "short" ends after three cells, before the place of its rules.
  auto keys = rows({
      {"fk", "a", "x", "shop", "p", "id", "", "", "1"},
      {"fk", "a", "y", "shop", "p", "id2", "", "", "2"},
      {"fk", "b", "x", "shop", "p", "id", "", "", "1"},
      {"lost", "c", "x", "shop", "p", "id", "", "", "1"},
      {"short", "d", "x"},
  });
  // Fills the rules into `keys` itself, so it has to run before build_catalog. The rule rows come
  // in another order than the keys, which rules out matching by position.
  with_foreign_key_rules(keys, rows({{"fk", "b", "RESTRICT", "SET NULL"},
                                     {"fk", "a", "CASCADE", "NO ACTION"},
                                     {"short", "d", null, "CASCADE"}}));
  const auto c = build_catalog(Driver::Mysql, "shop", rows({}), keys);
  // Five rows give four constraints, since the two rows of "fk" on "a" are columns of one key.
  ASSERT_EQ(c.foreign_keys.size(), 4u);
  EXPECT_EQ(c.foreign_keys[0].columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(c.foreign_keys[0].on_update, "CASCADE");
  EXPECT_EQ(c.foreign_keys[0].on_delete, "NO ACTION");
  EXPECT_EQ(c.foreign_keys[1].on_update, "RESTRICT");
  EXPECT_EQ(c.foreign_keys[1].on_delete, "SET NULL");
  // No rule row: the rules stay empty.
  EXPECT_EQ(c.foreign_keys[2].on_update, "");
  EXPECT_EQ(c.foreign_keys[2].on_delete, "");
  // The NULL update rule reads as empty, while the delete rule still arrives although the key row
  // had to grow to hold it.
  EXPECT_EQ(c.foreign_keys[3].on_update, "");
  EXPECT_EQ(c.foreign_keys[3].on_delete, "CASCADE");
}

TEST(BuildObjects, PostgresTriggerTypes) {
  // The number is PostgreSQL's trigger bit mask: 2 is BEFORE, 64 INSTEAD OF, and 4, 8, 16 and 32
  // the events. So 23 = 1 + 2 + 4 + 16 is a BEFORE row trigger on INSERT and UPDATE. With 66 = 64
  // + 2 both timing bits are set and BEFORE wins; with neither, the timing is AFTER.
  const std::tuple<std::uint64_t, const char*, const char*> cases[] = {
      {23, "BEFORE", "INSERT, UPDATE"},
      {1, "AFTER", ""},
      {66, "BEFORE", ""},
      {64 + 8, "INSTEAD OF", "DELETE"},
      {4 + 8 + 16 + 32, "AFTER", "INSERT, DELETE, UPDATE, TRUNCATE"},
  };
  for (const auto& [type, timing, events] : cases) {
    EXPECT_EQ(postgres_trigger_type(type), (std::pair<std::string, std::string>{timing, events})) << type;
  }
}

TEST(BuildObjects, PerEngine) {
  // The four row sets are relations, routines, triggers and schemas, in that order. The third cell
  // of a relation is its kind: m and v are views, p is a partitioned table and r a plain one.
  const auto pg = build_postgres_objects("shop",
                                         rows({{"public", "mv", "m", "10", "8192", "0", "", "", "C"},
                                               {"public", "v", "v", "0", "0", "0", "", "", "C"},
                                               {"sales", "p", "p", "-1", "0", "0", "parts", "", "C"},
                                               {"public", "t", "r", "5", "1", "2", "", "heap", "C"}}),
                                         rows({{"sales", "f", "f", "integer"}, {"public", "pr", "p", ""}}),
                                         rows({{"sales", "trg", "p", "23"}}), rows({}));
  EXPECT_TRUE(pg.tables[0].is_view);
  EXPECT_EQ(pg.tables[0].engine, "materialized");
  EXPECT_EQ(pg.tables[1].engine, "");
  EXPECT_EQ(pg.tables[2].name, "sales.p");
  EXPECT_EQ(pg.tables[2].engine, "partitioned");
  // PostgreSQL gives -1 for a table without statistics. It must become 0, not wrap around to a
  // huge unsigned count.
  EXPECT_EQ(pg.tables[2].rows, 0u);
  EXPECT_EQ(pg.tables[3].engine, "heap");
  EXPECT_EQ(pg.routines[0].name, "sales.f");
  EXPECT_EQ(pg.routines[1].kind, ObjectKind::Procedure);
  EXPECT_EQ(pg.triggers[0].table, "sales.p");
  // The schema row set is empty, so the default schema stands in; "sales" is not collected from
  // the objects that use it.
  EXPECT_EQ(pg.schemas, std::vector<std::string>{"public"});

  // A SYSTEM VIEW, as information_schema has them, counts as a view too.
  const auto my = build_mysql_objects("shop", rows({{"v", "SYSTEM VIEW", "", "0", "0", "0", "0", "", "", "", ""}}),
                                      rows({{"f", "FUNCTION", "int"}, {"p", "PROCEDURE", ""}}),
                                      rows({{"trg", "t", "BEFORE", "INSERT"}}), rows({{"ev", "ENABLED"}}));
  EXPECT_TRUE(my.tables[0].is_view);
  EXPECT_EQ(my.routines[0].kind, ObjectKind::Function);
  EXPECT_EQ(my.routines[1].kind, ObjectKind::Procedure);
  EXPECT_EQ(my.events[0].status, "ENABLED");
  EXPECT_TRUE(my.schemas.empty());

  // Type codes are padded to two characters, so "U " and "P " must match with their trailing
  // space. "IF" returns a table and "FN" a scalar, and an unknown code such as "XX" leaves the
  // return text empty.
  const auto ms = build_mssql_objects(
      "shop", {rows({{"dbo", "t", "U ", "3", "8192", "0", "0", "2024-01-01 10:00:00", "", "", "Latin1"},
                     {"sales", "v", "V ", "0", "0", "0", "0", "", "", "", ""}}),
               rows({{"dbo", "p", "P ", ""}, {"dbo", "f", "IF", ""}, {"dbo", "s", "FN", ""}, {"dbo", "x", "XX", ""}}),
               rows({{"dbo", "trg", "sales", "t", "AFTER", "INSERT,UPDATE"}})});
  EXPECT_FALSE(ms.tables[0].is_view);
  EXPECT_TRUE(ms.tables[1].is_view);
  EXPECT_EQ(ms.tables[1].name, "sales.v");
  EXPECT_EQ(ms.routines[0].kind, ObjectKind::Procedure);
  EXPECT_EQ(ms.routines[1].returns, "table");
  EXPECT_EQ(ms.routines[2].returns, "scalar");
  EXPECT_EQ(ms.routines[3].returns, "");
  EXPECT_EQ(ms.triggers[0].event, "INSERT, UPDATE");
  EXPECT_EQ(ms.triggers[0].table, "sales.t");
  // The schema row set is left out altogether here, and the result falls back to "dbo".
  EXPECT_EQ(ms.schemas, std::vector<std::string>{"dbo"});
}

TEST(BuildIndexes, PerEngine) {
  // One row stands for one key part, and rows of the same index name are gathered into one index.
  // A prefix length is appended, as in "c(10)"; a part with a NULL column takes its expression in
  // parentheses. The second cell says non-unique, so "0" means unique.
  const auto my = build_indexes(Driver::Mysql, rows({{"PRIMARY", "0", "id", "BTREE", "0", "10", "", "YES", ""},
                                                     {"a_ix", "1", "c", "BTREE", "10", "3", "", "NO", "note"},
                                                     {"a_ix", "1", null, "BTREE", "0", "3", "lower(d)", null, ""}}));
  ASSERT_EQ(my.size(), 2u);
  EXPECT_TRUE(my[0].primary);
  EXPECT_TRUE(my[0].unique);
  EXPECT_EQ(my[1].columns, (std::vector<std::string>{"c(10)", "(lower(d))"}));
  EXPECT_FALSE(my[1].unique);
  EXPECT_FALSE(my[1].visible);
  EXPECT_EQ(my[1].detail, "note");

  const auto pg = build_indexes(Driver::Postgres,
                                rows({{"p", "t", "t", "id", "", "f", "btree", "t", "", "f", "f", "4"},
                                      {"e", "f", "t", "", "lower(name)", "f", "gin", "f", "id > 0", "f", "f", "x"},
                                      {"e", "f", "t", "note", "", null, "gin", "f", "id > 0", "t", "f", "x"}}));
  ASSERT_EQ(pg.size(), 2u);
  EXPECT_EQ(pg[0].index_type, "BTREE");
  EXPECT_TRUE(pg[0].primary);
  EXPECT_EQ(pg[0].cardinality, 4u);
  EXPECT_FALSE(pg[1].primary);
  EXPECT_TRUE(pg[1].unique);
  EXPECT_FALSE(pg[1].visible);
  // The count cell "x" is not a number and reads as 0 instead of failing the whole list.
  EXPECT_EQ(pg[1].cardinality, 0u);
  EXPECT_EQ(pg[1].detail, "id > 0");
  // An INCLUDE column is no key part.
  EXPECT_EQ(pg[1].columns, std::vector<std::string>{"lower(name)"});

  // Unlike the other engines' rows, this one carries a filter in SQL Server's own spelling; the
  // index is still listed when it is not visible.
  const auto ms =
      build_indexes(Driver::Mssql, rows({{"ix", "0", "0", "c", "NONCLUSTERED", "1", "1", "([c]>(0))", "9"}}));
  EXPECT_FALSE(ms[0].visible);
  EXPECT_EQ(ms[0].columns, std::vector<std::string>{"c"});
  EXPECT_EQ(ms[0].cardinality, 9u);
  EXPECT_TRUE(build_indexes(Driver::Mssql, rows({})).empty());
}

}  // namespace
}  // namespace tavix_core::catalog
