#include "tavix/catalog/assemble.hpp"

#include <gtest/gtest.h>

namespace tavix_core::catalog {
namespace {

using Cells = std::vector<std::vector<std::optional<std::string>>>;
driver::TextRows rows(Cells r) { return {{}, std::move(r)}; }
const std::nullopt_t null = std::nullopt;

TEST(BuildCatalog, PostgresKeysExtrasAndCompositeKeys) {
  const auto cols = rows({
      {"public", "orders", "id", "bigint", "bigint", "f", "nextval('s'::regclass)", "a", "", "", "", "PRI"},
      {"public", "orders", "total", "numeric(10,2)", "numeric", "t", null, "", "s", "c", "", ""},
      {"PUBLIC", "orders", "n", "integer", "integer", "t", "nextval('n'::regclass)", "", "", "", "", "MUL"},
      {"sales", "lines", "order_id", "bigint", "bigint", "f", null, "", "", "", "C", ""},
      {"sales", "lines", "line", "integer", "integer", "f", null, null, null, null, null, null},
      {"public", "orders", "late", "text", "text", "t"},
  });
  const auto fks = rows({
      {"fk", "sales", "lines", "order_id", "public", "orders", "id", "a", "c"},
      {"fk", "sales", "lines", "line", "public", "orders", "n", "a", "c"},
      {"fk", "public", "other", "x", "public", "orders", "id", "r", "zz"},
  });
  const Catalog c = build_catalog(Driver::Postgres, "shop", cols, fks);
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
  EXPECT_EQ(c.foreign_keys[0].ref_schema, "shop");
  EXPECT_EQ(c.referencing("orders").size(), 2u);
}

TEST(BuildCatalog, MysqlAndMssqlRows) {
  const auto my =
      build_catalog(Driver::Mysql, "shop",
                    rows({{"t", "e", "enum('a','b')", "enum", "YES", "", null, "", "", "utf8mb4", "utf8mb4_bin"},
                          {"t", "id", "int(11)", "int", "NO", "PRI", "0", "auto_increment", "the id", "", ""}}),
                    rows({{"fk", "t", "id", "other_db", "u", "id", "CASCADE", "RESTRICT", "1"}}));
  EXPECT_EQ(my.columns("t")[0].enum_values(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(my.columns("t")[0].charset, "utf8mb4");
  EXPECT_EQ(my.columns("t")[1].default_value, "0");
  EXPECT_EQ(my.columns("t")[1].extra, "auto_increment");
  EXPECT_TRUE(my.referencing("u").empty());  // another database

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
  EXPECT_EQ(ms.foreign_keys[0].on_delete, "SET NULL");
  EXPECT_EQ(ms.foreign_keys[0].ref_table, "t");
}

TEST(BuildCatalog, MysqlRulesJoinedByTableAndConstraint) {
  auto keys = rows({
      {"fk", "a", "x", "shop", "p", "id", "", "", "1"},
      {"fk", "a", "y", "shop", "p", "id2", "", "", "2"},
      {"fk", "b", "x", "shop", "p", "id", "", "", "1"},
      {"lost", "c", "x", "shop", "p", "id", "", "", "1"},
      {"short", "d", "x"},
  });
  with_foreign_key_rules(keys, rows({{"fk", "b", "RESTRICT", "SET NULL"},
                                     {"fk", "a", "CASCADE", "NO ACTION"},
                                     {"short", "d", null, "CASCADE"}}));
  const auto c = build_catalog(Driver::Mysql, "shop", rows({}), keys);
  ASSERT_EQ(c.foreign_keys.size(), 4u);
  EXPECT_EQ(c.foreign_keys[0].columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(c.foreign_keys[0].on_update, "CASCADE");
  EXPECT_EQ(c.foreign_keys[0].on_delete, "NO ACTION");
  EXPECT_EQ(c.foreign_keys[1].on_update, "RESTRICT");
  EXPECT_EQ(c.foreign_keys[1].on_delete, "SET NULL");
  // No rule row: the rules stay empty.
  EXPECT_EQ(c.foreign_keys[2].on_update, "");
  EXPECT_EQ(c.foreign_keys[2].on_delete, "");
  EXPECT_EQ(c.foreign_keys[3].on_update, "");
  EXPECT_EQ(c.foreign_keys[3].on_delete, "CASCADE");
}

TEST(BuildObjects, PostgresTriggerTypes) {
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
  EXPECT_EQ(pg.tables[2].rows, 0u);
  EXPECT_EQ(pg.tables[3].engine, "heap");
  EXPECT_EQ(pg.routines[0].name, "sales.f");
  EXPECT_EQ(pg.routines[1].kind, ObjectKind::Procedure);
  EXPECT_EQ(pg.triggers[0].table, "sales.p");
  EXPECT_EQ(pg.schemas, std::vector<std::string>{"public"});

  const auto my = build_mysql_objects("shop", rows({{"v", "SYSTEM VIEW", "", "0", "0", "0", "0", "", "", "", ""}}),
                                      rows({{"f", "FUNCTION", "int"}, {"p", "PROCEDURE", ""}}),
                                      rows({{"trg", "t", "BEFORE", "INSERT"}}), rows({{"ev", "ENABLED"}}));
  EXPECT_TRUE(my.tables[0].is_view);
  EXPECT_EQ(my.routines[0].kind, ObjectKind::Function);
  EXPECT_EQ(my.routines[1].kind, ObjectKind::Procedure);
  EXPECT_EQ(my.events[0].status, "ENABLED");
  EXPECT_TRUE(my.schemas.empty());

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
  EXPECT_EQ(ms.schemas, std::vector<std::string>{"dbo"});
}

TEST(BuildIndexes, PerEngine) {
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
  EXPECT_EQ(pg[1].cardinality, 0u);
  EXPECT_EQ(pg[1].detail, "id > 0");
  // An INCLUDE column is no key part.
  EXPECT_EQ(pg[1].columns, std::vector<std::string>{"lower(name)"});

  const auto ms =
      build_indexes(Driver::Mssql, rows({{"ix", "0", "0", "c", "NONCLUSTERED", "1", "1", "([c]>(0))", "9"}}));
  EXPECT_FALSE(ms[0].visible);
  EXPECT_EQ(ms[0].columns, std::vector<std::string>{"c"});
  EXPECT_EQ(ms[0].cardinality, 9u);
  EXPECT_TRUE(build_indexes(Driver::Mssql, rows({})).empty());
}

}  // namespace
}  // namespace tavix_core::catalog
