/*
 * Checks the SQL built for running a query with a row limit, for showing its plan and for browsing
 * a table. The limit is written as TOP after SELECT for SQL Server and as a LIMIT line at the end
 * for MySQL and Postgres. Statements that cannot take it, or already have one, give no value
 * instead of a copy.
 */
#include <gtest/gtest.h>

#include "tavix/sql/limit.hpp"

namespace tavix_core::sql {
namespace {

constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

struct Case {
  Driver d;
  std::string_view sql;
  const char* limited;  // nullptr: unchanged
};

// Limit words inside strings, comments or parentheses do not count, so a subquery with LIMIT 5
// still gets an outer LIMIT 50. LIMIT goes on a new line because a closing "-- c" would otherwise
// swallow it. TOP has to follow DISTINCT or ALL, and a column named distinctive must not be taken
// for DISTINCT. A SQL Server UNION stays as it is, since TOP after the first SELECT would limit
// that branch alone.
constexpr Case kCases[] = {
    {My, "SELECT * FROM t;  ", "SELECT * FROM t\nLIMIT 50"},
    {My, "select a from t;; \n", "select a from t\nLIMIT 50"},
    {My, "select a from t ; ;", "select a from t ;\nLIMIT 50"},
    {My, "SELECT * FROM t LIMIT 5", nullptr},
    {My, "SELECT * FROM (SELECT * FROM t LIMIT 5) x", "SELECT * FROM (SELECT * FROM t LIMIT 5) x\nLIMIT 50"},
    {My, "SELECT 'limit' FROM t -- into", "SELECT 'limit' FROM t -- into\nLIMIT 50"},
    {My, "SELECT a /* for */ FROM t", "SELECT a /* for */ FROM t\nLIMIT 50"},
    // Regression: an escaped quote keeps the rest of the string a string.
    {My, R"(SELECT 'a\' limit ' FROM t)", "SELECT 'a\\' limit ' FROM t\nLIMIT 50"},
    {My, "SELECT a INTO @x FROM t", nullptr},
    {My, "SELECT * FROM t FOR UPDATE", nullptr},
    {My, "SELECT * FROM t LOCK IN SHARE MODE", nullptr},
    {My, "WITH x AS (SELECT 1) SELECT * FROM x", nullptr},
    {My, "(SELECT 1)", nullptr},
    {My, "UPDATE t SET a = 1", nullptr},
    {My, "SeLeCt 1", "SeLeCt 1\nLIMIT 50"},
    {My, "SELECT 1 UNION SELECT 2", "SELECT 1 UNION SELECT 2\nLIMIT 50"},
    {Pg, "SELECT * FROM t OFFSET 10", "SELECT * FROM t OFFSET 10\nLIMIT 50"},
    {Pg, "SELECT * FROM t FETCH FIRST 3 ROWS ONLY", nullptr},
    {Pg, "SELECT * FROM t -- c", "SELECT * FROM t -- c\nLIMIT 50"},
    {Pg, "SELECT $$limit$$", "SELECT $$limit$$\nLIMIT 50"},
    {Ms, "SELECT DISTINCT a FROM t", "SELECT DISTINCT TOP (50) a FROM t"},
    {Ms, "select all a from t;", "select all TOP (50) a from t"},
    {Ms, "SELECT distinctive FROM t", "SELECT TOP (50) distinctive FROM t"},
    {Ms, "SELECT TOP 5 * FROM t", nullptr},
    {Ms, "SELECT a FROM t UNION SELECT b FROM u", nullptr},
    {Ms, "SELECT a FROM t ORDER BY a OFFSET 5 ROWS FETCH NEXT 5 ROWS ONLY", nullptr},
    {Ms, "SELECT", "SELECT TOP (50)"},
    {Ms, "/* select */ SELECT [top] FROM t", "/* select */ SELECT TOP (50) [top] FROM t"},
    {Ms, "SELECT (SELECT TOP 1 a FROM u) FROM t", "SELECT TOP (50) (SELECT TOP 1 a FROM u) FROM t"},
};

TEST(AutoLimit, CaseTable) {
  for (const auto& c : kCases) {
    const auto got = with_auto_limit_for(c.sql, 50, c.d);
    EXPECT_EQ(got, c.limited ? std::optional<std::string>(c.limited) : std::nullopt) << c.sql;
    if (c.d == My) {
      EXPECT_EQ(got, with_auto_limit(c.sql, 50));
    }
  }
}

// Order is part of the result. SHOWPLAN_TEXT is a session setting: the query must come after ON to
// yield a plan, and without the closing OFF later statements in that session would not run either.
TEST(Explain, PerDialect) {
  EXPECT_EQ(explain_for("SELECT 1", My),
            (std::vector<std::string>{"EXPLAIN FORMAT=TREE SELECT 1", "EXPLAIN SELECT 1"}));
  EXPECT_EQ(explain_for("SELECT 1", Ms),
            (std::vector<std::string>{"SET SHOWPLAN_TEXT ON", "SELECT 1", "SET SHOWPLAN_TEXT OFF"}));
  EXPECT_EQ(explain_for("SELECT 1", Pg), (std::vector<std::string>{"EXPLAIN SELECT 1"}));
}

// Columns and table go in as given, so the caller quotes them for the dialect beforehand.
TEST(SelectTop, PerDialect) {
  EXPECT_EQ(select_top(Ms, "*", "[dbo].[t]", 100), "SELECT TOP (100) *\nFROM [dbo].[t];");
  EXPECT_EQ(select_top(My, "*", "`t`", 100), "SELECT *\nFROM `t`\nLIMIT 100;");
  // The extra clause is placed before LIMIT, which has to come after ORDER BY.
  EXPECT_EQ(select_top(Pg, "a", "\"t\"", "ORDER BY a", 5), "SELECT a\nFROM \"t\"\nORDER BY a\nLIMIT 5;");
  EXPECT_EQ(select_top(Ms, "a", "t", "WHERE a > 1", 5), "SELECT TOP (5) a\nFROM t\nWHERE a > 1;");
}

}  // namespace
}  // namespace tavix_core::sql
