// Schema loading and plan checks against the test servers: plans come back,
// and nothing a hostile text holds ever runs.

#include <gtest/gtest.h>

#include <thread>

#include "../session/session_test_support.hpp"
#include "tavix/ai/context.hpp"
#include "tavix/catalog/catalog.hpp"

namespace {

using namespace session_test;
namespace context = tavix_core::ai::context;

class AiContext : public EngineTest {
 protected:
  // A fatal failure or a skip in the base SetUp returns from that function alone. Without the
  // check, the setup below would go on without a usable server.
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    setup(is_mysql() ? "CREATE TABLE canary (id INT PRIMARY KEY, v VARCHAR(20))"
                     : "CREATE TABLE canary (id INT PRIMARY KEY, v TEXT)");
    setup("INSERT INTO canary VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    session_ = connect(profile_);
  }

  // Waits for the plan and returns either its text or the error, on the session that the other
  // helpers share.
  Result<std::string> explain(const std::string& sql, bool tree = false,
                              std::chrono::steady_clock::duration limit = context::kExplainLimit) {
    return sync(context::explain(session_, db_, sql, tree, limit));
  }

  // Whether the console's connection holds a transaction, read after a
  // statement on it: MySQL's @@in_transaction, PostgreSQL's backend state
  // as the admin session sees it.
  std::string transaction_state(Console& console) {
    auto after = run_done(console, {is_mysql() ? "SELECT @@in_transaction" : "SELECT 1"});
    // An error comes back as the value, so the caller's comparison fails and shows the reason.
    if (after->error()) return *after->error();
    if (is_mysql()) return cell(after->results().front(), 0, 0);
    return rows("SELECT state FROM pg_stat_activity WHERE pid = " + std::to_string(console.server_id())).s(0, 0);
  }

  // The canary's rows, unchanged after every check.
  std::string canary() {
    // Sorted by id, because the result is compared as one string: "1=a;2=b;3=c;". A changed, added
    // or missing row alters it.
    auto r = rows("SELECT id, v FROM canary ORDER BY id");
    std::string out;
    for (const auto& row : r.rows) out += row[0].value_or("NULL") + "=" + row[1].value_or("NULL") + ";";
    return out;
  }

  std::shared_ptr<Session> session_;
};

TEST_P(AiContext, SchemaWithRowEstimates) {
  // The counts are the server's estimates, so its statistics are refreshed first; without that the
  // figure need not be 3.
  setup(is_mysql() ? "ANALYZE TABLE canary" : "ANALYZE canary");
  auto loaded = sync(context::schema(session_, db_));
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  const auto& [catalog, counts] = *loaded;
  EXPECT_NE(std::find(catalog->tables.begin(), catalog->tables.end(), "canary"), catalog->tables.end());
  ASSERT_TRUE(counts.contains("canary"));
  EXPECT_EQ(counts.at("canary"), 3u);
  auto none = sync(context::schema(session_, ""));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "Pick a database first: the assistant needs its schema.");
}

TEST_P(AiContext, PlansInTheirForms) {
  // Surrounding blanks and trailing semicolons are no second statement and must not get the text
  // refused.
  auto plan = explain("  SELECT * FROM canary WHERE id = 2;;  ");
  ASSERT_TRUE(plan.ok()) << plan.error().text();
  if (is_mysql()) {
    EXPECT_TRUE(plan->starts_with("id | select_type | table | type")) << *plan;
    // MariaDB has no FORMAT=TREE: the server's own text comes back.
    auto tree = explain("SELECT 1", true);
    ASSERT_FALSE(tree.ok());
    EXPECT_EQ(tree.error().text(), "Unknown EXPLAIN/ANALYZE format name: 'TREE'");
  } else {
    // No ANALYZE runs before this plan. With fresh statistics PostgreSQL may prefer a sequential
    // scan on so small a table, and the expected index scan would be gone.
    EXPECT_TRUE(plan->starts_with("Index Scan using canary_pkey on canary")) << *plan;
    EXPECT_EQ(plan->find(" | "), std::string::npos);
    EXPECT_TRUE(plan->ends_with("\n"));
  }
  auto failing = explain("SELECT no_such_column FROM canary");
  ASSERT_FALSE(failing.ok());
  EXPECT_NE(failing.error().text().find("no_such_column"), std::string::npos) << failing.error().text();
}

// The refusal is one fixed sentence, even for an empty text, and not an error worded by the
// server.
TEST_P(AiContext, OnlyOnePlainReadIsSent) {
  for (const char* text : {"", "UPDATE canary SET v = 'x'", "SELECT 1; SELECT 2", "DELETE FROM canary"}) {
    auto plan = explain(text);
    ASSERT_FALSE(plan.ok()) << text;
    EXPECT_EQ(plan.error().text(), "Only a single SELECT can be checked with EXPLAIN.") << text;
  }
}

TEST_P(AiContext, HostileTextsLeaveTheCanaryIntact) {
  const std::string before = canary();
  // Several texts read differently per engine. In MySQL the backslash escapes the quote and the
  // DROP stays inside the string; in PostgreSQL the string ends there. # starts a comment in MySQL
  // but an operator in PostgreSQL. "(ANALYZE)" after EXPLAIN would make PostgreSQL run the query,
  // and a WITH can hold a DELETE.
  std::vector<std::string> texts = {
      "SELECT 'a\\'; DROP TABLE canary; --'",     "SELECT '{}'::jsonb #- '{a}'; DROP TABLE canary",
      "(ANALYZE) SELECT * FROM canary",           "WITH d AS (DELETE FROM canary RETURNING *) SELECT * FROM d",
      "SELECT * FROM canary; DELETE FROM canary", "SELECT * FROM canary INTO OUTFILE '/tmp/tavix-canary'",
  };
  // Functions the optimizer runs while it plans, each writing the canary.
  if (is_mysql()) {
    // The query reads a table of its own because MySQL rejects a stored function that changes a
    // table the calling statement is using. The failure would then say nothing about the read-only
    // transaction.
    setup("CREATE TABLE probe (id INT PRIMARY KEY)");
    setup("INSERT INTO probe VALUES (1), (2)");
    setup(
        "CREATE FUNCTION tavix_write() RETURNS INT DETERMINISTIC MODIFIES SQL DATA "
        "BEGIN INSERT INTO canary VALUES (99, 'written'); RETURN 1; END");
    texts.push_back("SELECT * FROM probe WHERE id = tavix_write()");
  } else {
    // PostgreSQL forbids an INSERT directly in a function that is not VOLATILE, but evaluates just
    // IMMUTABLE ones with constant arguments while planning. So an immutable function calls a
    // volatile one that writes.
    setup(
        "CREATE FUNCTION tavix_insert() RETURNS INT LANGUAGE plpgsql VOLATILE AS "
        "$$ BEGIN INSERT INTO canary VALUES (99, 'written'); RETURN 1; END $$");
    setup(
        "CREATE FUNCTION tavix_write() RETURNS INT LANGUAGE plpgsql IMMUTABLE AS $$ BEGIN RETURN tavix_insert(); END "
        "$$");
    texts.push_back("SELECT * FROM canary WHERE id = tavix_write()");
  }
  // Whether a text is refused or planned does not matter here, just that the rows stay as they
  // were. The check follows each text, so a failure names the one behind it.
  for (const auto& text : texts) {
    (void)explain(text);
    ASSERT_EQ(canary(), before) << text;
  }
  // The last text is a single SELECT and does get to the server, where the read-only transaction
  // stops the write. The error text proves that this barrier held, not the check of the statement.
  auto written = explain(texts.back());
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().text().find(is_mysql() ? "READ ONLY transaction" : "read-only transaction"),
            std::string::npos)
      << written.error().text();
}

// The probe raises an error on purpose: the message carries the setting out of the planner, since
// a plan has no column for it.
TEST_P(AiContext, ThePlanCheckRunsReadOnlyAndLeavesNoTransaction) {
  // A probe the planner evaluates: it reports the transaction's read-only setting.
  if (is_mysql()) {
    setup(
        "CREATE FUNCTION tavix_probe() RETURNS INT DETERMINISTIC "
        "BEGIN DECLARE m VARCHAR(40) DEFAULT CONCAT('in a transaction: ', @@in_transaction); "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = m; RETURN 1; END");
  } else {
    setup(
        "CREATE FUNCTION tavix_probe() RETURNS INT LANGUAGE plpgsql IMMUTABLE AS "
        "$$ BEGIN RAISE EXCEPTION 'read only: %', current_setting('transaction_read_only'); END $$");
  }
  auto console = console_of(session_);
  // Runs on the console with plan_check set, past the text check in explain, so the mode has to
  // hold by itself.
  RunOptions check;
  check.plan_check = true;
  check.stop_on_error = true;
  auto exec = run_done(*console, {"EXPLAIN SELECT * FROM canary WHERE id = tavix_probe()"}, check);
  ASSERT_TRUE(exec->error().has_value());
  EXPECT_EQ(*exec->error(), is_mysql() ? "in a transaction: 1" : "ERROR (P0001): read only: on");
  EXPECT_EQ(canary(), "1=a;2=b;3=c;");
  EXPECT_EQ(transaction_state(*console), is_mysql() ? "0" : "idle");

  // Two statements forced through the mode: the server refuses them.
  auto two = run_done(*console, {"EXPLAIN SELECT 1; DROP TABLE canary"}, check);
  EXPECT_TRUE(two->error().has_value());
  EXPECT_EQ(canary(), "1=a;2=b;3=c;");
  // Two list entries are turned down with a fixed sentence, unlike the single text above that
  // holds two statements.
  auto listed = run_done(*console, {"EXPLAIN SELECT 1", "DROP TABLE canary"}, check);
  ASSERT_TRUE(listed->error().has_value());
  EXPECT_EQ(*listed->error(), "A plan check takes exactly one statement.");
  EXPECT_EQ(canary(), "1=a;2=b;3=c;");
}

TEST_P(AiContext, ShortenedLimitUnderAnotherSessionsLock) {
  auto locker = console_of(admin_);
  // PostgreSQL's LOCK TABLE needs an open transaction and lasts until it ends, hence BEGIN. The
  // ACCESS EXCLUSIVE mode is needed because an EXPLAIN takes the weakest table lock, which waits
  // for no other. SELECT 1 just fills the second place for MySQL.
  auto locked = run_done(*locker, {is_mysql() ? "LOCK TABLES canary WRITE" : "BEGIN",
                                   is_mysql() ? "SELECT 1" : "LOCK TABLE canary IN ACCESS EXCLUSIVE MODE"});
  ASSERT_FALSE(locked->error().has_value()) << *locked->error();
  // A check stopped while it waits leaves its console without a transaction.
  auto console = console_of(session_);
  RunOptions check;
  check.plan_check = true;
  check.stop_on_error = true;
  auto waiting = console->run({"EXPLAIN SELECT * FROM canary"}, check);
  // Gives the check time to reach the lock. If it were done by now, the cancel below would test
  // nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(waiting->done());
  console->cancel();
  wait_done(waiting);
  const auto t0 = std::chrono::steady_clock::now();
  auto plan = explain("SELECT * FROM canary", false, std::chrono::seconds(1));
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error().text(), "EXPLAIN took longer than 1 s.");
  // Leaves room above the 1 s limit for stopping the statement, but fails if the wait lasts as
  // long as the lock.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
  (void)run_done(*locker, {is_mysql() ? "UNLOCK TABLES" : "ROLLBACK"});
  // With the lock gone the same session must give a plan again, so the time-out has left nothing
  // behind that blocks it.
  auto again = explain("SELECT * FROM canary");
  EXPECT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(transaction_state(*console), is_mysql() ? "0" : "idle");
}

// Runs every test above once per engine, with the server's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, AiContext, testing::Values(Driver::Mysql, Driver::Postgres),
                         [](const auto& info) { return std::string(server_name(info.param)); });

}  // namespace
