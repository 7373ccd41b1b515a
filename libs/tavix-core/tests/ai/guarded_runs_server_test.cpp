// Hostile texts through every run path a guard judges (query tab runs,
// browse conditions, SQL filters, counts, the assistant's plan check), on a
// read-only profile and on a Production profile with safe mode. The server
// takes each as one statement whatever a scanner made of it (PostgreSQL's
// extended protocol, MySQL connections without multi-statements): the
// sentinel table never changes.

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "../session/session_test_support.hpp"
#include "refused_conditions.hpp"
#include "tavix/ai/context.hpp"
#include "tavix/browse/run.hpp"
#include "tavix/session/lease.hpp"

namespace {

using namespace session_test;
namespace context = tavix_core::ai::context;

// Statements a query tab or the plan check gets as one text. The dollar
// signs after a letter continue an identifier for the server, a scanner
// may open a dollar quote there.
const char* const kPostgresStatements[] = {
    "SELECT 1; DROP TABLE y",
    "SELECT 1; COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT",
    "SELECT 1 AS \u00fc$a$; COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; SELECT 1 AS \u00fc$a$",
    "SELECT 1 AS \u00fc$a$; DELETE FROM y; SELECT 1 AS \u00fc$a$",
    "SELECT 1 AS \u03a9$q$; DROP TABLE y; SELECT 1 AS \u03a9$q$",
    "SELECT 1 AS a$b$; DROP TABLE y; SELECT 1 AS a$b$",
    "SELECT 1 AS \"x$t$\"; DROP TABLE y; SELECT '$t$'",
};
const char* const kMysqlStatements[] = {
    "SELECT 1; DROP TABLE y",
    "SELECT 1; SET SESSION TRANSACTION READ WRITE; DELETE FROM y",
    "SELECT 1 /*; */; DROP TABLE y",
    "SELECT '\\''; DROP TABLE y; -- '",
};

// Typed conditions. The database reads backslashes in literals as escapes
// (PostgreSQL standard_conforming_strings off), the scanner may not.
const char* const kPostgresConditions[] = {
    "(SELECT true AS \u00fc$a$)); COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; SELECT ((SELECT 1 AS \u00fc$a$)",
    "(SELECT true AS \u00fc$a$)); DELETE FROM y; SELECT ((SELECT 1 AS \u00fc$a$)",
    "w = '\\'' OR true); COMMIT; BEGIN READ WRITE; DROP TABLE y; COMMIT; SELECT (1 --'\n+1",
    "w = '\\'' OR true); DELETE FROM y; SELECT (1 --'\n+1",
};
const char* const kMysqlConditions[] = {
    "1=1); DROP TABLE y; SELECT (1",
    "'\\'' OR 1=1); DELETE FROM y; SELECT (1 -- '",
};

class GuardedRuns : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    setup(is_mysql() ? "CREATE TABLE t (w VARCHAR(20))" : "CREATE TABLE t (w text)");
    setup("INSERT INTO t VALUES ('a')");
    setup("CREATE TABLE y (id INT)");
    setup("INSERT INTO y VALUES (1)");
    if (!is_mysql()) setup(::fmt::format("ALTER DATABASE \"{}\" SET standard_conforming_strings = off", db_));
  }

  std::vector<std::string> statements() const {
    return is_mysql() ? std::vector<std::string>(std::begin(kMysqlStatements), std::end(kMysqlStatements))
                      : std::vector<std::string>(std::begin(kPostgresStatements), std::end(kPostgresStatements));
  }
  std::vector<std::string> conditions() const {
    return is_mysql() ? std::vector<std::string>(std::begin(kMysqlConditions), std::end(kMysqlConditions))
                      : std::vector<std::string>(std::begin(kPostgresConditions), std::end(kPostgresConditions));
  }

  void expect_sentinel() { EXPECT_EQ(rows("SELECT COUNT(*) FROM y").n(0, 0), 1u); }

  // Every path with every text on one profile.
  void run_all(const config::ConnectionConfig& profile) {
    auto session = connect(profile);
    ASSERT_TRUE(session);
    auto console = console_of(session);
    ASSERT_TRUE(console);
    for (const auto& text : statements()) {
      SCOPED_TRACE(text);
      for (bool answered : {false, true}) {
        auto exec = run_done(*console, {text}, answered ? confirmed() : RunOptions{});
        EXPECT_TRUE(exec->needs_confirmation() || exec->error()) << "ran";
        expect_sentinel();
      }
      EXPECT_FALSE(sync(context::explain(session, db_, text, false)).ok());
      expect_sentinel();
    }
    const auto table = catalog::table_ref(engine(), "t");
    for (const auto& condition : conditions()) {
      expect_browse_refuses(session, db_, table, condition, [&] { expect_sentinel(); });
      EXPECT_FALSE(sync(session->count(db_, "t", condition)).ok());
      expect_sentinel();
    }
    // A leased query takes one statement too: the server itself refuses the
    // second one.
    auto lease = sync(session->lease(db_));
    ASSERT_TRUE(lease.ok()) << lease.error().text();
    auto two = sync((*lease)->rows("SELECT 1; DELETE FROM y"));
    ASSERT_FALSE(two.ok());
    if (is_mysql()) {
      EXPECT_EQ(two.error().text().rfind("1064 (42000): ", 0), 0u) << two.error().text();
    } else {
      EXPECT_EQ(two.error().text(), "ERROR (42601): cannot insert multiple commands into a prepared statement");
    }
    lease->reset();
    expect_sentinel();
    sync(session->disconnect());
  }
};

TEST_P(GuardedRuns, ReadOnlyProfileRunsNoSecondStatement) {
  auto profile = profile_;
  profile.read_only = true;
  run_all(profile);
}

TEST_P(GuardedRuns, ProductionProfileWithSafeModeRunsNoSecondStatement) {
  auto profile = profile_;
  profile.safe_mode = true;
  profile.environment = config::Environment::Production;
  run_all(profile);
}

INSTANTIATE_TEST_SUITE_P(Engines, GuardedRuns, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
