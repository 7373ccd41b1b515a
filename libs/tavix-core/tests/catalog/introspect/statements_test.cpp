/*
 * Checks the text of the catalog statements without running them: which variant a server version
 * gets, how names are quoted into them, and how SQL Server batches split. Version strings are
 * parsed into server info first, and names pass through table_ref before a statement is built
 * around them.
 */
#include "tavix/catalog/statements.hpp"

#include <gtest/gtest.h>

namespace tavix_core::catalog {
namespace {

TEST(Statements, MysqlIndexStatementPerServer) {
  // MariaDB has no STATISTICS.EXPRESSION / IS_VISIBLE; 10.6+ has IGNORED.
  EXPECT_EQ(mysql_indexes_sql(ddl::ServerInfo::parse("8.0.36")), mysql_sql::kIndexes);
  const auto maria = mysql_indexes_sql(ddl::ServerInfo::parse("10.11.6-MariaDB"));
  EXPECT_EQ(maria, mysql_sql::kIndexesMariadb);
  EXPECT_EQ(maria.find("EXPRESSION"), std::string_view::npos);
  EXPECT_EQ(maria.find("IS_VISIBLE"), std::string_view::npos);
  EXPECT_NE(maria.find("IGNORED"), std::string_view::npos);
  // 10.5 is below 10.6, so its statement must not name the column, which would fail as unknown.
  EXPECT_EQ(mysql_indexes_sql(ddl::ServerInfo::parse("10.5.1-MariaDB")).find("IGNORED"), std::string_view::npos);
}

TEST(Statements, NamesAreQuotedByParts) {
  // A name is quoted twice, as an identifier and then inside a string literal, so o'x ends up as
  // "o''x" there.
  EXPECT_NE(
      postgres_indexes_sql(table_ref(Driver::Postgres, "public", "a.b")).find("to_regclass('\"public\".\"a.b\"')"),
      std::string::npos);
  EXPECT_NE(postgres_indexes_sql(table_ref(Driver::Postgres, "o'x")).find("to_regclass('\"public\".\"o''x\"')"),
            std::string::npos);
  EXPECT_NE(mssql_indexes_sql(table_ref(Driver::Mssql, "o'x")).find("OBJECT_ID(N'[dbo].[o''x]')"), std::string::npos);
  EXPECT_EQ(mssql_definition_sql(table_ref(Driver::Mssql, "sales.p")),
            "SELECT OBJECT_DEFINITION(OBJECT_ID(N'[sales].[p]'))");
  EXPECT_EQ(mysql_show_create_sql(ObjectKind::View, "shop", "v"), "SHOW CREATE VIEW `shop`.`v`");
  // An empty database name drops the prefix.
  EXPECT_EQ(mysql_show_create_sql(ObjectKind::Event, "", "e`x"), "SHOW CREATE EVENT `e``x`");
  EXPECT_EQ(mysql_definition_column(ObjectKind::Trigger), "SQL Original Statement");
  EXPECT_NE(postgres_routine_sql(table_ref(Driver::Postgres, "f")).find("n.nspname = 'public' AND p.proname = 'f'"),
            std::string::npos);
  EXPECT_NE(postgres_columns_sql().find("NOT LIKE 'pg\\_toast%'"), std::string::npos);
  // A leftover {} would mean an unfilled placeholder.
  EXPECT_EQ(postgres_columns_sql().find("{}"), std::string::npos);
}

TEST(Statements, MssqlBatches) {
  EXPECT_EQ(split_batch(mssql_catalog_batch()).size(), 2u);
  const auto objects = split_batch(mssql_objects_batch());
  ASSERT_EQ(objects.size(), 4u);
  // The schema list comes last, matching the fourth row set.
  EXPECT_EQ(objects[3].rfind("SELECT name FROM sys.schemas", 0), 0u);
}

}  // namespace
}  // namespace tavix_core::catalog
