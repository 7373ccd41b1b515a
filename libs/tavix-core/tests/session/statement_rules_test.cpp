// The per-statement rules of a console run, and the texts a session sends.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tavix/session/statement_rules.hpp"

namespace tavix_core {
namespace {

using Action = StatementPlan::Action;

// Sets just the fields the rules look at and leaves the rest at their defaults. A profile that
// isn't production is Development, so no row depends on the default environment.
config::ConnectionConfig profile(Driver driver, bool read_only, bool safe_mode, bool production) {
  config::ConnectionConfig p;
  p.driver = driver;
  p.read_only = read_only;
  p.safe_mode = safe_mode;
  p.environment = production ? config::Environment::Production : config::Environment::Development;
  return p;
}

// One call of plan_statement: the profile flags and run options that go in, then the plan that
// must come out.
struct PlanCase {
  const char* name;
  Driver driver;
  bool read_only, safe_mode, production, confirmed;
  // Unset and 0 both mean that the statement keeps its own row count.
  std::optional<std::uint64_t> auto_limit;
  const char* statement;
  Action action;
  // What this holds depends on the action: the SQL to send for Run, the refusal for Blocked, and
  // for Confirm the reason, a blank line and the statement.
  const char* text;
  // True when the statement switches the database, in either letter case. The read-only,
  // production row shows that USE runs without a question.
  bool use;
};

// The rows fix the order of the rules. Read-only comes first, so a confirmed DROP is still
// blocked. A confirmation then answers both safe mode and production. Production asks even with
// safe mode off, and it adds to a warning instead of replacing it: "TRUNCATE removes every row, on
// a Production connection". The limit comes last and changes the text: "SELECT * FROM t;  " loses
// its semicolon and blanks and gains "LIMIT 100" on a new line, while SQL Server takes TOP (5)
// after DISTINCT. A statement with its own LIMIT 3 is left as it is.
const PlanCase kPlanCases[] = {
    {"read_only_blocks_update", Driver::Mysql, true, false, false, false, std::nullopt, "UPDATE t SET a = 1",
     Action::Blocked, "Blocked: UPDATE isn't allowed on a read-only connection", false},
    {"read_only_blocks_even_when_confirmed", Driver::Postgres, true, true, true, true, std::nullopt, "DROP TABLE t",
     Action::Blocked, "Blocked: DROP isn't allowed on a read-only connection", false},
    {"read_only_lets_select_run", Driver::Mysql, true, true, false, false, std::nullopt, "SELECT 1", Action::Run,
     "SELECT 1", false},
    {"read_only_blocks_mysql_read_write_switch", Driver::Mysql, true, false, false, false, std::nullopt,
     "SET SESSION TRANSACTION READ WRITE", Action::Blocked, "Blocked: SET isn't allowed on a read-only connection",
     false},
    {"read_only_blocks_mysql_read_only_variable", Driver::Mysql, true, false, false, false, std::nullopt,
     "SET @@session.transaction_read_only = 0", Action::Blocked, "Blocked: SET isn't allowed on a read-only connection",
     false},
    {"read_only_blocks_mysql_read_write_transaction", Driver::Mysql, true, false, false, false, std::nullopt,
     "START TRANSACTION READ WRITE", Action::Blocked, "Blocked: START isn't allowed on a read-only connection", false},
    {"read_only_blocks_mariadb_set_statement_for", Driver::Mysql, true, false, false, false, std::nullopt,
     "SET STATEMENT max_statement_time = 1 FOR UPDATE t SET a = 1", Action::Blocked,
     "Blocked: SET isn't allowed on a read-only connection", false},
    {"read_only_blocks_versioned_read_write_switch", Driver::Mysql, true, false, false, false, std::nullopt,
     "/* x */ /*!40101 SET SESSION TRANSACTION READ WRITE */", Action::Blocked,
     "Blocked: SET isn't allowed on a read-only connection", false},
    {"read_only_lets_set_names_run", Driver::Mysql, true, false, false, false, std::nullopt, "SET NAMES utf8mb4",
     Action::Run, "SET NAMES utf8mb4", false},
    {"read_only_blocks_pg_read_only_off", Driver::Postgres, true, false, false, false, std::nullopt,
     "SET default_transaction_read_only = off", Action::Blocked, "Blocked: SET isn't allowed on a read-only connection",
     false},
    {"writable_profile_may_switch", Driver::Mysql, false, false, false, false, std::nullopt,
     "SET SESSION TRANSACTION READ WRITE", Action::Run, "SET SESSION TRANSACTION READ WRITE", false},
    {"safe_mode_asks_with_warning", Driver::Mysql, false, true, false, false, std::nullopt, "DELETE FROM t",
     Action::Confirm, "DELETE without WHERE affects every row\n\nDELETE FROM t", false},
    {"safe_mode_asks_with_verb", Driver::Postgres, false, true, false, false, std::nullopt, "INSERT INTO t VALUES (1)",
     Action::Confirm, "INSERT changes data or schema\n\nINSERT INTO t VALUES (1)", false},
    {"production_asks_without_safe_mode", Driver::Mysql, false, false, true, false, std::nullopt,
     "UPDATE t SET a = 1 WHERE id = 2", Action::Confirm,
     "UPDATE on a Production connection\n\nUPDATE t SET a = 1 WHERE id = 2", false},
    {"production_keeps_the_warning", Driver::Mssql, false, true, true, false, std::nullopt, "TRUNCATE TABLE t",
     Action::Confirm, "TRUNCATE removes every row, on a Production connection\n\nTRUNCATE TABLE t", false},
    {"no_question_without_safe_mode", Driver::Mysql, false, false, false, false, std::nullopt, "DELETE FROM t",
     Action::Run, "DELETE FROM t", false},
    {"confirmed_runs", Driver::Mysql, false, true, true, true, std::nullopt, "DELETE FROM t", Action::Run,
     "DELETE FROM t", false},
    {"auto_limit_mysql", Driver::Mysql, false, true, false, false, 100, "SELECT * FROM t;  ", Action::Run,
     "SELECT * FROM t\nLIMIT 100", false},
    {"auto_limit_sql_server", Driver::Mssql, false, true, false, false, 5, "SELECT DISTINCT a FROM t", Action::Run,
     "SELECT DISTINCT TOP (5) a FROM t", false},
    {"auto_limit_keeps_own_limit", Driver::Postgres, false, true, false, false, 100, "SELECT * FROM t LIMIT 3",
     Action::Run, "SELECT * FROM t LIMIT 3", false},
    {"auto_limit_zero_is_none", Driver::Mysql, false, true, false, false, 0, "SELECT * FROM t", Action::Run,
     "SELECT * FROM t", false},
    {"use_is_marked", Driver::Mysql, true, true, true, false, 100, "USE `shop`", Action::Run, "USE `shop`", true},
    {"use_on_sql_server", Driver::Mssql, false, true, false, false, std::nullopt, "use [sales]", Action::Run,
     "use [sales]", true},
};

// Carries no state of its own; it ties the rows to the test below.
class PlanStatement : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanStatement, FollowsTheRules) {
  const PlanCase& c = GetParam();
  RunOptions options;
  options.auto_limit = c.auto_limit;
  options.confirmed = c.confirmed;
  // No string setting is passed here; the rows that depend on it are in the PlanRules test.
  const auto plan = plan_statement(c.statement, profile(c.driver, c.read_only, c.safe_mode, c.production), options);
  EXPECT_EQ(plan.action, c.action);
  EXPECT_EQ(plan.text, c.text);
  EXPECT_EQ(plan.use, c.use);
}

// Row names become test names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlanStatement, testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The session's current string setting and the plan check's rule.
TEST(PlanRules, JudgeByTheSessionsStringSettingAndPlanChecksTakeOnlyReads) {
  struct Case {
    const char* name;
    Driver driver;
    // `setting_off` clears both string flags at once, so a row needn't say which of them its
    // engine reads.
    bool read_only, production, plan_check, setting_off;
    const char* statement;
    Action action;
  };
  // In the first two rows the SQL is the same: 'a\' ' , lo_unlink(1) -- '. With standard strings
  // the backslash is plain text, 'a\' ends there and the call sits inside a second string, so it
  // runs. With escapes the \' stays inside the first string, which ends one quote later; the call
  // is then code and the rest a comment, so read-only blocks it. MySQL turns this around: without
  // escapes 'a\' is complete and INTO OUTFILE is code.
  const Case cases[] = {
      {"string read as standard", Driver::Postgres, true, false, false, false, "SELECT 'a\\' ' , lo_unlink(1) -- '",
       Action::Run},
      {"string read with escapes", Driver::Postgres, true, false, false, true, "SELECT 'a\\' ' , lo_unlink(1) -- '",
       Action::Blocked},
      {"production asks under escapes", Driver::Postgres, false, true, false, true,
       "SELECT 'a\\' ' , lo_unlink(1) -- '", Action::Confirm},
      {"mysql outfile without escapes", Driver::Mysql, false, true, false, true,
       "SELECT 'a\\' INTO OUTFILE '/tmp/x' -- '", Action::Confirm},
      {"plan check of a read", Driver::Postgres, false, false, true, false, "EXPLAIN SELECT 1", Action::Run},
      {"plan check of a writing call", Driver::Postgres, false, false, true, false, "EXPLAIN SELECT lo_unlink(1)",
       Action::Blocked},
      {"plan check of a delete", Driver::Mysql, false, false, true, false, "EXPLAIN DELETE FROM t", Action::Blocked},
      {"plan check of a session switch", Driver::Postgres, false, false, true, false,
       "EXPLAIN SELECT set_config('default_transaction_read_only', 'off', false)", Action::Blocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.plan_check = c.plan_check;
    sql::ValueQuoting quoting;
    quoting.backslash_escapes = !c.setting_off;
    quoting.standard_conforming_strings = !c.setting_off;
    // Safe mode is on for each row, so a blocked plan check also shows that a write is refused
    // outright instead of leading to a question.
    const auto plan = plan_statement(c.statement, profile(c.driver, c.read_only, true, c.production), options, quoting);
    EXPECT_EQ(plan.action, c.action);
    // A plan check has one fixed refusal. The read-only row that is blocked carries another
    // message, so the text is compared for plan checks alone.
    if (c.plan_check && c.action == Action::Blocked) {
      EXPECT_EQ(plan.text, kPlanCheckRefused);
    }
  }
}

// The edition number decides first: 5 gives the Azure name whatever the version says. Otherwise
// the major version picks the release year.
TEST(MssqlVersionText, NamesTheReleaseYearOrTheCloud) {
  struct Case {
    const char* product;
    std::uint64_t edition;
    const char* version;
  };
  // The major version is the number before the first dot, or the whole text when there is none:
  // "16" still gives 2022. A leading plus sign is accepted, so "+14.0.1" gives 2017, but "v16.0.1"
  // isn't a number. Majors without a year here, such as 10, 18 or one with eleven digits, fall
  // back to the plain version text, and an empty version leaves the prefix with its trailing
  // space.
  const Case cases[] = {
      {"15.0.2000.5", 2, "SQL Server 2019 (15.0.2000.5)"},
      {"16.0.1000.6", 3, "SQL Server 2022 (16.0.1000.6)"},
      {"11.0.7001.0", 4, "SQL Server 2012 (11.0.7001.0)"},
      {"17.0.100.1", 2, "SQL Server 2025 (17.0.100.1)"},
      {"10.50.6000.34", 3, "SQL Server 10.50.6000.34"},
      {"18.0.1.1", 3, "SQL Server 18.0.1.1"},
      {"12.0.2000.8", 5, "Azure SQL 12.0.2000.8"},
      {"16", 2, "SQL Server 2022 (16)"},
      {"+14.0.1", 2, "SQL Server 2017 (+14.0.1)"},
      {"v16.0.1", 2, "SQL Server v16.0.1"},
      {"99999999999.0", 2, "SQL Server 99999999999.0"},
      {"", 0, "SQL Server "},
      {"", 5, "Azure SQL "},
  };
  for (const auto& c : cases) EXPECT_EQ(mssql_version_text(c.product, c.edition), c.version) << c.product;
}

TEST(MssqlAnswers, VersionRowAndLivenessCheck) {
  // The first list holds column names, the second the rows. The version is read from column 0 and
  // the edition number from column 3, as text.
  driver::TextRows version{{"v", "e", "spid", "ee"}, {{"15.0.2000.5", "Developer Edition", "53", "2"}}};
  EXPECT_EQ(mssql_version_from(version), "SQL Server 2019 (15.0.2000.5)");
  // Changing the number alone moves the answer to Azure; the edition name in column 1 still says
  // Developer Edition and doesn't count.
  version.rows[0][3] = "5";
  version.rows[0][0] = "12.0.2000.8";
  EXPECT_EQ(mssql_version_from(version), "Azure SQL 12.0.2000.8");
  // A result without rows must not be indexed; it reads like an empty version with edition 0.
  EXPECT_EQ(mssql_version_from(driver::TextRows{}), "SQL Server ");

  // The check compares the shape and the text: exactly one row whose cell is "1". Two rows, NULL,
  // no rows and "01", although equal as a number, all count as no answer.
  const driver::TextRows one{{""}, {{"1"}}};
  EXPECT_TRUE(mssql_alive_answer(one));
  EXPECT_FALSE(mssql_alive_answer(driver::TextRows{{""}, {{"1"}, {"1"}}}));
  EXPECT_FALSE(mssql_alive_answer(driver::TextRows{{""}, {{"01"}}}));
  EXPECT_FALSE(mssql_alive_answer(driver::TextRows{{""}, {{std::nullopt}}}));
  EXPECT_FALSE(mssql_alive_answer(driver::TextRows{}));
}

TEST(CountQuery, QuotesTheTableAndAppendsTheFilter) {
  struct Case {
    Driver driver;
    const char* database;
    const char* table;
    std::optional<std::string> filter;
    const char* query;
  };
  // SQL Server and PostgreSQL split "sales.orders" at the dot into schema and table and fall back
  // to dbo and public; MySQL takes "a.b" as one name. PostgreSQL leaves the database out, and SQL
  // Server does so when it is empty. A closing quote inside a name is doubled, so or"ders becomes
  // "or""ders". A blank filter adds no WHERE; any other is appended unchanged, blanks included. A
  // semicolon inside a string or at the very end still makes one condition.
  const Case cases[] = {
      {Driver::Mssql, "shop", "orders", std::nullopt, "SELECT COUNT(*) FROM [shop].[dbo].[orders]"},
      {Driver::Mssql, "shop", "orders", "  ", "SELECT COUNT(*) FROM [shop].[dbo].[orders]"},
      {Driver::Mssql, "shop", "orders", "status = 'new'",
       "SELECT COUNT(*) FROM [shop].[dbo].[orders] WHERE status = 'new'"},
      {Driver::Mssql, "", "sales.orders", std::nullopt, "SELECT COUNT(*) FROM [sales].[orders]"},
      {Driver::Postgres, "db", "sales.orders", std::nullopt, "SELECT COUNT(*) FROM \"sales\".\"orders\""},
      {Driver::Postgres, "", "or\"ders", " a > 1 ", "SELECT COUNT(*) FROM \"public\".\"or\"\"ders\" WHERE  a > 1 "},
      {Driver::Mysql, "sh`op", "orders", std::nullopt, "SELECT COUNT(*) FROM `sh``op`.`orders`"},
      {Driver::Mysql, "", "a.b", "x = 'a;b'", "SELECT COUNT(*) FROM `a.b` WHERE x = 'a;b'"},
      {Driver::Postgres, "", "t", "a = 1;", "SELECT COUNT(*) FROM \"public\".\"t\" WHERE a = 1;"},
  };
  for (const auto& c : cases) {
    auto query = count_query(c.driver, c.database, c.table, c.filter);
    // Stops before the value of a failed result is read.
    ASSERT_TRUE(query.ok()) << c.query;
    EXPECT_EQ(*query, c.query);
  }
}

TEST(CountQuery, RefusesASecondStatementInTheFilter) {
  // The filter is joined into the query as text, so "1 = 1; DROP TABLE t" would give the server
  // two statements. The refusal must hold for each engine.
  for (Driver d : {Driver::Mysql, Driver::Mssql, Driver::Postgres}) {
    auto query = count_query(d, "db", "t", std::string("1 = 1; DROP TABLE t"));
    // Must be fatal, since error() below is valid just for a failed result.
    ASSERT_FALSE(query.ok());
    EXPECT_TRUE(query.error().is_message());
    EXPECT_EQ(query.error().text(), "The filter must be a single condition, not several statements");
  }
}

// The last argument chooses between ending the running statement and ending the whole connection.
// SQL Server's KILL always ends the session, so both values give the same text there.
TEST(KillQuery, PerEngine) {
  EXPECT_EQ(kill_query(Driver::Mysql, 42, false), "KILL QUERY 42");
  EXPECT_EQ(kill_query(Driver::Mysql, 42, true), "KILL 42");
  EXPECT_EQ(kill_query(Driver::Mssql, 42, false), "KILL 42");
  EXPECT_EQ(kill_query(Driver::Mssql, 42, true), "KILL 42");
  EXPECT_EQ(kill_query(Driver::Postgres, 42, false), "SELECT pg_cancel_backend(42)");
  // The largest 32-bit id must be printed unsigned; as a signed number it would come out as -1.
  EXPECT_EQ(kill_query(Driver::Postgres, 4294967295u, true), "SELECT pg_terminate_backend(4294967295)");
}

TEST(SessionTexts, DatabaseSelection) {
  // The switch travels in the same batch as the statement, so the two can't be separated. An empty
  // name adds no USE, and a closing bracket in a name is doubled.
  EXPECT_EQ(mssql_batch_in("sales", "SELECT 1"), "USE [sales];\nSELECT 1");
  EXPECT_EQ(mssql_batch_in("a]b", "SELECT 1"), "USE [a]]b];\nSELECT 1");
  EXPECT_EQ(mssql_batch_in("", "SELECT 1"), "SELECT 1");
  EXPECT_EQ(mysql_use_statement("a`b"), "USE `a``b`");
  EXPECT_EQ(current_database_query(Driver::Mysql), "SELECT DATABASE()");
  EXPECT_EQ(current_database_query(Driver::Mssql), "SELECT DB_NAME()");
  // A PostgreSQL connection stays with one database for its whole life, so there is no query to
  // send.
  EXPECT_FALSE(current_database_query(Driver::Postgres));
}

// A batch is written as first statement, number of statements, times to run. One that reaches past
// the end is cut to what exists: of two statements, {1, 5, 2} repeats statement 1 twice, which
// gives 0, 1, 1. The later {0, 1, 3} starts before that point and is ignored.
TEST(RepeatedBatches, FromGoCountsToTheRunOrder) {
  const auto statements =
      sql::split_for("SELECT 1\nGO\nINSERT INTO t SELECT 2;\nSELECT 3\nGO 3\nSELECT 4\nGO 2\nSELECT 5", Driver::Mssql);
  const auto batches = repeated_batches(statements);
  // The split gives five statements, numbered from 0. GO 3 closes the batch of statements 1 and 2,
  // and GO 2 the batch of statement 3. The plain GO after statement 0 repeats nothing and isn't
  // listed.
  ASSERT_EQ(batches, (std::vector<RepeatedBatch>{{1, 2, 3}, {3, 1, 2}}));
  // Ten entries: 0 once, the pair 1, 2 three times, 3 twice and 4 once. The pair is repeated as a
  // whole, not each statement on its own.
  EXPECT_EQ(run_order(statements.size(), batches), (std::vector<std::size_t>{0, 1, 2, 1, 2, 1, 2, 3, 3, 4}));
  EXPECT_EQ(run_order(3, {}), (std::vector<std::size_t>{0, 1, 2}));
  // Batches that overlap or lie past the end are passed over, never read out of range.
  EXPECT_EQ(run_order(2, {{1, 5, 2}, {0, 1, 3}, {7, 1, 2}}), (std::vector<std::size_t>{0, 1, 1}));
  // Without a first part the separator is left out too.
  EXPECT_EQ(repeat_note("", 4), "Batch ran 4 times");
  EXPECT_EQ(repeat_note("1 row affected", 4), "1 row affected \u00b7 Batch ran 4 times");
}

}  // namespace
}  // namespace tavix_core
