/*
 * Checks the SQL text that filters and browse specs give for MySQL, SQL Server and PostgreSQL, and
 * which typed conditions are accepted. A Filter yields one condition or nothing; a BrowseSpec
 * joins the conditions with AND and adds the order and the row window. Statements are compared as
 * whole strings, so a change of spacing or quoting fails a test. No server is involved:
 * ValueQuoting carries the session settings that decide how a literal is read.
 */
#include "tavix/browse/browse.hpp"

#include <gtest/gtest.h>

namespace tavix_core {
namespace {

// The value is the text as typed; the last three strings are the condition on column c. If a
// literal holds a backslash, MySQL gets hexadecimal and PostgreSQL an E string with the backslash
// doubled. Contains escapes wildcards, so 50% becomes the pattern %50\%%, while Like passes them
// through. In splits at commas, trims, and keeps empty items. Between splits at a comma or a
// lower-case "and"; other text, such as 7 or 1 AND 5, serves as both bounds.
struct OpCase {
  FilterOp op;
  const char* value;
  const char* mysql;
  const char* mssql;
  const char* postgres;
};

// One row per operator (and the escaping cases), the condition on each engine.
constexpr OpCase kOps[] = {
    {FilterOp::Eq, "o'k", "`c` = 'o''k'", "[c] = N'o''k'", "\"c\" = 'o''k'"},
    {FilterOp::Eq, R"(\'; DROP TABLE x; --)", R"(`c` = _utf8mb4 X'5c273b2044524f50205441424c4520783b202d2d')",
     R"([c] = N'\''; DROP TABLE x; --')", R"("c" = E'\\''; DROP TABLE x; --')"},
    {FilterOp::Ne, "1", "`c` <> '1'", "[c] <> N'1'", "\"c\" <> '1'"},
    {FilterOp::Lt, "1", "`c` < '1'", "[c] < N'1'", "\"c\" < '1'"},
    {FilterOp::Gt, "1", "`c` > '1'", "[c] > N'1'", "\"c\" > '1'"},
    {FilterOp::Le, "1", "`c` <= '1'", "[c] <= N'1'", "\"c\" <= '1'"},
    {FilterOp::Ge, "1", "`c` >= '1'", "[c] >= N'1'", "\"c\" >= '1'"},
    // A pattern holding a backslash, and the escape character itself, as
    // literals that read the same under every string setting.
    {FilterOp::Contains, "50%", R"(`c` LIKE _utf8mb4 X'2535305c2525' ESCAPE _utf8mb4 X'5c')",
     R"([c] LIKE N'%50\%%' ESCAPE '\')", R"("c"::text LIKE E'%50\\%%' ESCAPE E'\\')"},
    {FilterOp::Contains, "a_b\\[x]", R"(`c` LIKE _utf8mb4 X'25615c5f625c5c5b785d25' ESCAPE _utf8mb4 X'5c')",
     R"([c] LIKE N'%a\_b\\\[x]%' ESCAPE '\')", R"("c"::text LIKE E'%a\\_b\\\\[x]%' ESCAPE E'\\')"},
    {FilterOp::NotContains, "x", R"(`c` NOT LIKE '%x%' ESCAPE _utf8mb4 X'5c')", R"([c] NOT LIKE N'%x%' ESCAPE '\')",
     R"("c"::text NOT LIKE '%x%' ESCAPE E'\\')"},
    {FilterOp::StartsWith, "x", R"(`c` LIKE 'x%' ESCAPE _utf8mb4 X'5c')", R"([c] LIKE N'x%' ESCAPE '\')",
     R"("c"::text LIKE 'x%' ESCAPE E'\\')"},
    {FilterOp::EndsWith, "x", R"(`c` LIKE '%x' ESCAPE _utf8mb4 X'5c')", R"([c] LIKE N'%x' ESCAPE '\')",
     R"("c"::text LIKE '%x' ESCAPE E'\\')"},
    {FilterOp::Like, "a%_", "`c` LIKE 'a%_'", "[c] LIKE N'a%_'", "\"c\"::text LIKE 'a%_'"},
    {FilterOp::NotLike, "a%", "`c` NOT LIKE 'a%'", "[c] NOT LIKE N'a%'", "\"c\"::text NOT LIKE 'a%'"},
    {FilterOp::In, "a, ,b", "`c` IN ('a', '', 'b')", "[c] IN (N'a', N'', N'b')", "\"c\" IN ('a', '', 'b')"},
    {FilterOp::In, "", "`c` IN ('')", "[c] IN (N'')", "\"c\" IN ('')"},
    {FilterOp::NotIn, "1,2", "`c` NOT IN ('1', '2')", "[c] NOT IN (N'1', N'2')", "\"c\" NOT IN ('1', '2')"},
    {FilterOp::Between, "1 and 5", "`c` BETWEEN '1' AND '5'", "[c] BETWEEN N'1' AND N'5'", "\"c\" BETWEEN '1' AND '5'"},
    {FilterOp::Between, "1,5", "`c` BETWEEN '1' AND '5'", "[c] BETWEEN N'1' AND N'5'", "\"c\" BETWEEN '1' AND '5'"},
    {FilterOp::Between, "7", "`c` BETWEEN '7' AND '7'", "[c] BETWEEN N'7' AND N'7'", "\"c\" BETWEEN '7' AND '7'"},
    {FilterOp::Between, "1 AND 5", "`c` BETWEEN '1 AND 5' AND '1 AND 5'", "[c] BETWEEN N'1 AND 5' AND N'1 AND 5'",
     "\"c\" BETWEEN '1 AND 5' AND '1 AND 5'"},
    {FilterOp::IsNull, "ignored", "`c` IS NULL", "[c] IS NULL", "\"c\" IS NULL"},
    {FilterOp::IsNotNull, "ignored", "`c` IS NOT NULL", "[c] IS NOT NULL", "\"c\" IS NOT NULL"},
    {FilterOp::IsEmpty, "", "(CAST(`c` AS CHAR) = '' OR `c` IS NULL)",
     "(CAST([c] AS NVARCHAR(MAX)) = '' OR [c] IS NULL)", "(\"c\"::text = '' OR \"c\" IS NULL)"},
    {FilterOp::Sql, " c > 1 ", "( c > 1 )", "( c > 1 )", "( c > 1 )"},
};

TEST(Filter, EveryOperatorOnEveryEngine) {
  for (const auto& c : kOps) {
    const Filter f{"c", c.value, true, c.op};
    EXPECT_EQ(f.to_sql_for(Driver::Mysql), c.mysql) << filter_op_label(c.op) << " " << c.value;
    EXPECT_EQ(f.to_sql_for(Driver::Mssql), c.mssql) << filter_op_label(c.op) << " " << c.value;
    EXPECT_EQ(f.to_sql_for(Driver::Postgres), c.postgres) << filter_op_label(c.op) << " " << c.value;
  }
  // A switched-off filter and a blank Sql filter give no condition at all, not an empty text that
  // would break the WHERE clause.
  EXPECT_EQ((Filter{"c", "1", false, FilterOp::Eq}.to_sql_for(Driver::Mysql)), std::nullopt);
  EXPECT_EQ((Filter{"c", "  ", true, FilterOp::Sql}.to_sql_for(Driver::Mysql)), std::nullopt);
  EXPECT_EQ((Filter{"a]b", "1", true, FilterOp::Eq}.to_sql_for(Driver::Mssql)), "[a]]b] = N'1'");
  EXPECT_EQ(filter_op_label(FilterOp::Ne), "≠");
  // Operators are numbered 0 to 18, and a number past the last gives nullopt instead of an invalid
  // enum value.
  EXPECT_EQ(filter_op_from(19), std::nullopt);
  EXPECT_EQ(filter_op_from(18), FilterOp::Sql);
}

TEST(BrowseSpec, WorkedExample) {
  BrowseSpec spec;
  spec.filters = {{"status", "open", true, FilterOp::Eq}, {"name", "50%", true, FilterOp::Contains}};
  spec.sort = {{"id", false}};
  spec.limit = 300;
  spec.offset = 600;
  // A table name without a schema gets dbo here and public on PostgreSQL, where the database name
  // is left out because a connection belongs to one database.
  EXPECT_EQ(spec.to_sql_for(Driver::Mssql, "shop", "orders"),
            "SELECT * FROM [shop].[dbo].[orders] WHERE [status] = N'open' AND [name] LIKE N'%50\\%%' ESCAPE '\\' "
            "ORDER BY [id] DESC OFFSET 600 ROWS FETCH NEXT 300 ROWS ONLY");
  EXPECT_EQ(spec.to_sql_for(Driver::Mysql, "shop", "orders"),
            "SELECT * FROM `shop`.`orders` WHERE `status` = 'open' AND `name` LIKE _utf8mb4 X'2535305c2525' ESCAPE "
            "_utf8mb4 X'5c' ORDER BY `id` DESC LIMIT 300 OFFSET 600");
  EXPECT_EQ(spec.to_sql_for(Driver::Postgres, "shop", "orders"),
            "SELECT * FROM \"public\".\"orders\" WHERE \"status\" = 'open' AND \"name\"::text LIKE E'%50\\\\%%' "
            "ESCAPE E'\\\\' ORDER BY \"id\" DESC LIMIT 300 OFFSET 600");
}

TEST(BrowseSpec, WindowsAndClauses) {
  BrowseSpec spec;
  EXPECT_EQ(spec.to_sql_for(Driver::Mysql, "", "t"), "SELECT * FROM `t`");
  // A limit of 0 means no window, and the offset of 50 is then dropped as well.
  spec.limit = 0;
  spec.offset = 50;
  EXPECT_EQ(spec.to_sql_for(Driver::Mssql, "", "t"), "SELECT * FROM [dbo].[t]");
  spec.limit = 10;
  spec.offset = 0;
  // SQL Server takes OFFSET and FETCH only after ORDER BY, so a spec without a sort gets (SELECT
  // NULL), which satisfies the syntax without asking for an order. A real sort replaces it.
  EXPECT_EQ(spec.to_sql_for(Driver::Mssql, "", "t"),
            "SELECT * FROM [dbo].[t] ORDER BY (SELECT NULL) OFFSET 0 ROWS FETCH NEXT 10 ROWS ONLY");
  EXPECT_EQ(spec.to_sql_for(Driver::Postgres, "db", "s.t"), "SELECT * FROM \"s\".\"t\" LIMIT 10");
  spec.sort = {{"a", true}, {"b", false}};
  EXPECT_EQ(spec.to_sql_for(Driver::Mssql, "", "t"),
            "SELECT * FROM [dbo].[t] ORDER BY [a] ASC, [b] DESC OFFSET 0 ROWS FETCH NEXT 10 ROWS ONLY");
  spec.where_sql = "  x > 1  ";
  spec.filters = {{"c", "1", true, FilterOp::Eq}, {"d", "", false, FilterOp::Eq}};
  // The typed text is trimmed and put in parentheses, so that an OR inside it cannot bypass the
  // filters joined by AND. The disabled filter on d leaves no trace.
  EXPECT_EQ(spec.where_clause_for(Driver::Postgres), "\"c\" = '1' AND (x > 1)");
  EXPECT_TRUE(spec.has_raw_sql());
  spec.where_sql = " ";
  EXPECT_FALSE(spec.has_raw_sql());
  EXPECT_EQ((BrowseSpec{}.where_clause_for(Driver::Mysql)), std::nullopt);
  // A table whose own name holds a dot, named by its parts.
  EXPECT_EQ(BrowseSpec{}.to_sql_for(Driver::Postgres, "", catalog::table_ref(Driver::Postgres, "public", "a.b")),
            "SELECT * FROM \"public\".\"a.b\"");
}

TEST(BrowseSpec, TypedConditionsStayOneCondition) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The text ends up inside parentheses, so it may neither close one it did not open nor leave one
  // open. In 1) OR (1 the counts match, yet the first ) takes the depth from 0 to -1. A single
  // semicolon at the end passes, and those in literals or comments do not count.
  const Case cases[] = {
      {"a = 1", true},
      {"a = ';' OR b = ')'", true},
      {"(a = 1) OR (b = 2)", true},
      {"a = 1;", true},
      {"a = 1; DELETE FROM t", false},
      {"1) OR (1", false},
      {"1) INTO OUTFILE '/tmp/x' -- ", false},
      {"(a = 1", false},
      {"a = 1 -- ; drop", true},
  };
  for (const auto& c : cases) EXPECT_EQ(browse::check_condition(c.text, Driver::Mysql).ok(), c.ok) << c.text;

  // Regression: literals and comments as the connection's server reads them.
  const sql::ValueQuoting standard;
  // One object holds the settings of both engines, and they pull opposite ways. In the first row,
  // '\'' is by default a backslash and a doubled quote, so the literal runs on; with
  // standard_conforming_strings off, \' is an escaped quote, the next quote ends the literal, and
  // the ) after it is code. On MySQL, '\' is complete with backslash_escapes off but still open by
  // default.
  sql::ValueQuoting legacy;
  legacy.standard_conforming_strings = false;
  legacy.backslash_escapes = false;
  struct SessionCase {
    const char* name;
    Driver d;
    const char* text;
    bool standard_ok, legacy_ok;
  };
  const SessionCase session_cases[] = {
      {"pg backslash quote", Driver::Postgres,
       "w = '\\'' OR true); COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; SELECT (1 --'\n+1", true, false},
      {"pg quoted names never escape", Driver::Postgres, "\"a\\\" = 1; DROP TABLE y; --\"", false, false},
      {"pg e-string either way", Driver::Postgres, "w = E'\\'; x'", true, true},
      {"pg backslash path", Driver::Postgres, "w = 'C:\\temp' OR w = ';'", true, true},
      {"mysql no backslash escapes", Driver::Mysql, "w = '\\' OR 1); DROP TABLE y; -- '", true, false},
      {"mysql versioned comment is code", Driver::Mysql, "1 /*!; DROP TABLE y */", false, false},
      {"mariadb versioned comment is code", Driver::Mysql, "1 /*M!100100 ; DROP TABLE y */", false, false},
      {"mysql dash digit is no comment", Driver::Mysql, "1 --1; DROP TABLE y", false, false},
      {"mysql plain comment", Driver::Mysql, "1 /* ; x */ -- ; y", true, true},
  };
  for (const auto& c : session_cases) {
    EXPECT_EQ(browse::check_condition(c.text, c.d, standard).ok(), c.standard_ok) << c.name;
    EXPECT_EQ(browse::check_condition(c.text, c.d, legacy).ok(), c.legacy_ok) << c.name;
  }

  EXPECT_EQ(browse::check_condition("1; SELECT 2", Driver::Postgres).error().text(),
            "The filter must be a single condition, not several statements");
  BrowseSpec spec;
  // A filter with the Sql operator puts its text into the statement as typed, so check_spec must
  // apply the same test to it.
  spec.filters = {{"c", "1) OR (1", true, FilterOp::Sql}};
  EXPECT_FALSE(browse::check_spec(spec, Driver::Postgres).ok());
  spec.filters[0].op = FilterOp::Eq;  // a quoted value is never looked into
  EXPECT_TRUE(browse::check_spec(spec, Driver::Postgres).ok());
  EXPECT_EQ(browse::count_sql_for(Driver::Mysql, "shop", catalog::table_ref(Driver::Mysql, "t"), spec),
            "SELECT COUNT(*) FROM `shop`.`t` WHERE `c` = '1) OR (1'");
}

}  // namespace
}  // namespace tavix_core
