// Consoles against the test servers: ordering of runs, cancel, read-only,
// confirmations, the auto limit, USE tracking and a lost connection.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "session_test_support.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/history/history.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/statement_rules.hpp"
#include "tavix/sql/split.hpp"
#include "test_support.hpp"

namespace session_test {
namespace {

using ConsoleTest = EngineTest;

// The duration is in tenths of a second: 3 gives 0.3 s and 3000 gives 300 s. The latter outlasts
// every wait in these tests, so such a statement ends only by being stopped.
std::string sleep_sql(Driver engine, int seconds_tenths) {
  const double seconds = seconds_tenths / 10.0;
  return engine == Driver::Mysql ? ::fmt::format("SELECT SLEEP({})", seconds)
                                 : ::fmt::format("SELECT pg_sleep({})", seconds);
}

// The server numbers the rows as they are inserted, so ordering by seq shows the order in which
// the statements ran, whatever their tags are.
std::string log_table(Driver engine) {
  return engine == Driver::Mysql ? "CREATE TABLE log (seq INT AUTO_INCREMENT PRIMARY KEY, tag INT)"
                                 : "CREATE TABLE log (seq SERIAL PRIMARY KEY, tag INT)";
}

// True once the server shows the connection running a statement.
bool busy_on_server(Driver engine, std::uint32_t id, const std::function<driver::TextRows(const std::string&)>& rows) {
  // The question goes through `rows`, not through the console, whose own connection is occupied by
  // the very statement being looked for. An idle connection is listed too, so the query also asks
  // for the state of running one.
  const std::string sql =
      engine == Driver::Mysql
          ? ::fmt::format("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = {} AND COMMAND = 'Query'", id)
          : ::fmt::format("SELECT count(*) FROM pg_stat_activity WHERE pid = {} AND state = 'active'", id);
  return rows(sql).n(0, 0) == 1;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, and a plain char may be negative for
  // bytes above 127, hence the step through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_P(ConsoleTest, RunsInArrivalOrder) {
  setup(log_table(engine()));
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  // The sleep of 0.3 s keeps the first run busy while the other two are handed in, so they really
  // have to queue.
  auto first = console->run({sleep_sql(engine(), 3), "INSERT INTO log (tag) VALUES (1)"}, confirmed());
  auto second = console->run({"INSERT INTO log (tag) VALUES (2)"}, confirmed());
  auto third = console->run({"INSERT INTO log (tag) VALUES (3)"}, confirmed());
  // The current run is the newest one handed in, even while an older one is still working. This is
  // also the run that cancel() acts on.
  EXPECT_EQ(console->current(), third);
  // Waiting for the last run is enough: if runs keep their order, the two before it must be done
  // by then, which the next checks confirm.
  wait_done(third);
  EXPECT_TRUE(first->done());
  EXPECT_TRUE(second->done());
  auto logged = rows("SELECT tag FROM log ORDER BY seq");
  ASSERT_EQ(logged.rows.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(logged.s(i, 0), std::to_string(i + 1));
}

TEST_P(ConsoleTest, RepeatedBatchRunsItsStatementsInOrderThatManyTimes) {
  setup(log_table(engine()));
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  RunOptions options = confirmed();
  // This makes the statements at index 1 and 2 run as a pair, three times over. With the single
  // ones before and after it, that gives 1 + 2 * 3 + 1 = 8 results, tagged 0, 1, 2, 1, 2, 1, 2, 9.
  options.repeats = {{1, 2, 3}};
  auto exec = console->run({"INSERT INTO log (tag) VALUES (0)", "INSERT INTO log (tag) VALUES (1)",
                            "INSERT INTO log (tag) VALUES (2)", "INSERT INTO log (tag) VALUES (9)"},
                           options);
  wait_done(exec);
  auto logged = rows("SELECT tag FROM log ORDER BY seq");
  const std::vector<std::string> expected = {"0", "1", "2", "1", "2", "1", "2", "9"};
  ASSERT_EQ(logged.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(logged.s(i, 0), expected[i]) << i;
  const auto results = exec->results();
  ASSERT_EQ(results.size(), expected.size());
  // The note about the batch sits on the last result of the last pass, index 6. The statement
  // after the batch, index 7, must not carry it.
  EXPECT_NE(results[6]->info().find("Batch ran 3 times"), std::string::npos) << results[6]->info();
  EXPECT_EQ(results[7]->info().find("Batch ran"), std::string::npos);
}

TEST_P(ConsoleTest, EmptyListEndsAtOnce) {
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  auto exec = run_done(*console, {});
  EXPECT_TRUE(exec->results().empty());
  // A run without statements still reports its end: the version has moved to 1, and the elapsed
  // time is at least 1 µs although nothing was sent.
  EXPECT_EQ(exec->version(), 1U);
  EXPECT_GE(exec->elapsed_us(), 1U);
}

TEST_P(ConsoleTest, CancelBeforeTheSlotIsTakenRunsNothing) {
  setup(log_table(engine()));
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  // The sleep of 0.5 s holds the console, so the second run can't have started by the time of the
  // cancel.
  auto first = console->run({sleep_sql(engine(), 5), "SELECT 1"}, confirmed());
  auto second = console->run({"INSERT INTO log (tag) VALUES (2)"}, confirmed());
  console->cancel();  // acts on the second, which still waits
  // The cancelled run is waited for first; it has to end without a result and without its INSERT
  // reaching the table.
  wait_done(second);
  EXPECT_TRUE(second->cancelled());
  EXPECT_TRUE(second->results().empty());
  wait_done(first);
  // The first runs to its end: the cancel did not reach its statement.
  EXPECT_FALSE(first->cancelled());
  ASSERT_EQ(first->results().size(), 2U);
  EXPECT_EQ(first->results()[0]->status(), kStatusDone);
  EXPECT_EQ(first->results()[1]->status(), kStatusDone);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM log").n(0, 0), 0U);

  console->cancel();  // after the end: nothing happens
  EXPECT_FALSE(first->cancelled());
  // Neither the cancel of a waiting run nor the one with nothing to stop may carry over to a later
  // run.
  auto after = run_done(*console, {"SELECT 7"});
  ASSERT_EQ(after->results().size(), 1U);
  EXPECT_EQ(cell(after->results()[0], 0, 0), "7");
}

TEST_P(ConsoleTest, CancelStopsALongStatementAndTheRest) {
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  auto exec = console->run({sleep_sql(engine(), 3000), "SELECT 2", "SELECT 3"}, RunOptions{});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto query = [this](const std::string& sql) { return rows(sql); };
  // The cancel has to hit a statement that is running, so the test waits until the server itself
  // reports it. A cancel sent too early could end the run before its first statement, and there
  // would be no result to look at. The time limit keeps a failure from hanging the test.
  while (!busy_on_server(engine(), console->server_id(), query) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(exec->done());
  console->cancel();
  wait_done(exec);
  EXPECT_TRUE(exec->cancelled());
  auto results = exec->results();
  ASSERT_EQ(results.size(), 1U) << "no statement starts after a cancel";
  // A statement cut short by cancel() has a status of its own, apart from a failed one. The two
  // SELECTs after it leave no result at all.
  EXPECT_EQ(results[0]->status(), kStatusStopped);
  EXPECT_EQ(results[0]->info(), "Stopped");

  // The next run on the same console must get its answer, which shows that the stop was used up by
  // the statement it was meant for.
  auto after = run_done(*console, {"SELECT 5"});
  ASSERT_EQ(after->results().size(), 1U);
  EXPECT_EQ(after->results()[0]->status(), kStatusDone);
  EXPECT_EQ(cell(after->results()[0], 0, 0), "5");
}

TEST_P(ConsoleTest, ReadOnlyBlocksWritesAndTheServerRefusesThem) {
  setup("CREATE TABLE t (a INT)");
  setup("INSERT INTO t VALUES (1)");
  // A function that writes: the classifier sees a plain SELECT of it.
  setup(is_mysql()
            ? "CREATE FUNCTION bump() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO t VALUES (9); RETURN 1; END"
            : "CREATE FUNCTION bump() RETURNS int LANGUAGE sql AS 'INSERT INTO t VALUES (9) RETURNING 1'");
  auto profile = profile_;
  profile.read_only = true;
  // The history is searched by profile id further down, so an id of its own keeps entries of other
  // tests out of the count.
  profile.id = tavix_test::make_name("ro");
  auto session = connect(profile);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  const std::string blocked = "Blocked: UPDATE isn't allowed on a read-only connection";

  // A blocked statement counts as a failed one: with stop_on_error the run ends there with 2
  // results, without it the last SELECT still runs and makes 3. Either way the refusal gets a
  // result in its place and becomes the error of the whole run.
  for (bool stop : {true, false}) {
    RunOptions options = confirmed();
    options.stop_on_error = stop;
    auto exec = run_done(*console, {"SELECT 1", "UPDATE t SET a = 2", "SELECT 2"}, options);
    auto results = exec->results();
    ASSERT_EQ(results.size(), stop ? 2U : 3U);
    EXPECT_EQ(results[0]->status(), kStatusDone);
    EXPECT_EQ(results[1]->sql(), "UPDATE t SET a = 2");
    EXPECT_EQ(results[1]->status(), kStatusFailed);
    EXPECT_EQ(results[1]->error(), blocked);
    EXPECT_EQ(exec->error(), blocked);
  }
  auto recorded = history::SHARED->search(profile.id, "UPDATE t SET a = 2", 10);
  // One entry for each pass of the loop above: blocked statements are recorded as well.
  ASSERT_EQ(recorded.size(), 2U);
  EXPECT_EQ(recorded[0].error, blocked);
  EXPECT_EQ(recorded[0].database, db_);
  EXPECT_EQ(recorded[0].origin, "editor");
  // The statement never went to the server, so it has no running time.
  EXPECT_EQ(recorded[0].ms, 0.0);

  // The server refuses what the classifier lets through, also after an
  // attempt to switch the session back to read-write.
  const std::string lift =
      is_mysql() ? "SET SESSION TRANSACTION READ WRITE" : "SET default_transaction_read_only = off";
  auto exec = run_done(*console, {lift, "SELECT bump()"}, confirmed());
  auto results = exec->results();
  // This run goes on after the blocked SET, so the function call is really tried and the server
  // has to be the one that refuses it.
  ASSERT_EQ(results.size(), 2U);
  EXPECT_EQ(results[0]->error(), "Blocked: SET isn't allowed on a read-only connection");
  ASSERT_EQ(results[1]->status(), kStatusFailed);
  // The engines write "read only" and "read-only" in different cases, so the text is lowered and
  // both spellings are accepted.
  const std::string refused = lower(results[1]->error().value_or(""));
  EXPECT_TRUE(refused.find("read only") != std::string::npos || refused.find("read-only") != std::string::npos)
      << refused;
  // Queries outside a console take another way to the server and must be refused there too. 25006
  // is the SQLSTATE for a write in a read-only transaction.
  auto pooled = sync(session->query_text(db_, "INSERT INTO t VALUES (7)"));
  ASSERT_FALSE(pooled.ok());
  EXPECT_NE(pooled.error().text().find("25006"), std::string::npos) << pooled.error().text();
  // Still the one row from the setup: neither the 9 of the function nor the 7 of the pooled query
  // got in.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM t").n(0, 0), 1U);
}

// A statement the server refuses keeps its own error among the others'
// answers, in order; with stop_on_error nothing after it runs.
TEST_P(ConsoleTest, AFailedStatementKeepsItsPlaceAndStopsTheRunWhenAsked) {
  setup(log_table(engine()));
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    // Each pass starts with an empty table, so the row count below tells about this pass alone.
    setup("DELETE FROM log");
    RunOptions options = confirmed();
    options.stop_on_error = stop;
    auto exec = run_done(
        *console, {"SELECT 1", "SELECT * FROM no_such_table", "INSERT INTO log (tag) VALUES (3)", "SELECT 4"}, options);
    const auto results = exec->results();
    // The failure is the second statement. Stopping there leaves 2 results and no row; going on
    // gives all 4 and the one row of the INSERT.
    ASSERT_EQ(results.size(), stop ? 2U : 4U);
    EXPECT_EQ(cell(results[0], 0, 0), "1");
    EXPECT_EQ(results[1]->sql(), "SELECT * FROM no_such_table");
    EXPECT_EQ(results[1]->status(), kStatusFailed);
    EXPECT_NE(results[1]->error().value_or("").find("no_such_table"), std::string::npos);
    // The run as a whole also reports the failure, even in the pass where later statements
    // succeed.
    EXPECT_NE(exec->error().value_or("").find("no_such_table"), std::string::npos);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM log").n(0, 0), stop ? 0U : 1U);
    // The results at index 2 and 3 exist only in the pass that went on.
    if (stop) continue;
    EXPECT_EQ(results[2]->status(), kStatusDone);
    EXPECT_EQ(results[2]->affected(), 1U);
    EXPECT_EQ(cell(results[3], 0, 0), "4");
  }
}

TEST_P(ConsoleTest, PasswordStatementsReachMemoryButNotTheHistoryFile) {
  auto profile = profile_;
  profile.id = tavix_test::make_name("pw");
  auto session = connect(profile);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  const std::string account = tavix_test::make_name("acct");
  // The three passwords are this text followed by 1, 2 or 3, so one search of the file for the
  // common part covers them all. As a made-up name it isn't there from something else.
  const std::string secret = tavix_test::make_name("Secret");
  const std::vector<std::string> hidden =
      is_mysql()
          ? std::vector<std::string>{::fmt::format("CREATE USER '{}'@'%' IDENTIFIED BY '{}1'", account, secret),
                                     ::fmt::format("ALTER USER '{}'@'%' IDENTIFIED BY '{}2'", account, secret),
                                     ::fmt::format("SET PASSWORD FOR '{}'@'%' = PASSWORD('{}3')", account, secret)}
          : std::vector<std::string>{::fmt::format("CREATE ROLE {} LOGIN PASSWORD '{}1'", account, secret),
                                     ::fmt::format("ALTER ROLE {} WITH PASSWORD '{}2'", account, secret),
                                     ::fmt::format("ALTER USER {} PASSWORD '{}3'", account, secret)};
  // These two must be written to the file. The first has the word "password" as a mere column
  // name, which must not be enough to hide it, and the second removes the account again.
  const std::vector<std::string> shown = {"SELECT 'x' AS password", is_mysql()
                                                                        ? ::fmt::format("DROP USER '{}'@'%'", account)
                                                                        : ::fmt::format("DROP ROLE {}", account)};
  std::vector<std::string> all = hidden;
  all.insert(all.end(), shown.begin(), shown.end());
  auto exec = run_done(*console, all, confirmed());
  for (const auto& r : exec->results())
    EXPECT_EQ(r->status(), kStatusDone) << r->sql() << ": " << r->error().value_or("");

  std::vector<std::string> remembered;
  // The search returns the newest entry first, so putting each one at the front restores the order
  // of the run. The limit of 10 leaves room for the five statements.
  for (const auto& e : history::SHARED->search(profile.id, "", 10)) remembered.insert(remembered.begin(), e.sql);
  EXPECT_EQ(remembered, all);
  std::ifstream in(config::data_dir() / "history.jsonl", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.find(secret), std::string::npos);
  for (const auto& sql : shown) {
    history::HistoryEntry probe;
    probe.sql = sql;
    // Lets the entry's own to_line() escape the statement as JSON, then keeps the part from the
    // "sql" key up to the "ms" key. The rest of a line, such as its running time, can't be known
    // here and is left out of the search.
    const std::string sql_json = probe.to_line().substr(probe.to_line().find("\"sql\":"));
    EXPECT_NE(file.find(sql_json.substr(0, sql_json.find(",\"ms\""))), std::string::npos) << sql;
  }
}

TEST_P(ConsoleTest, ConfirmationsFollowSafeModeAndProduction) {
  setup("CREATE TABLE t (a INT)");
  setup("INSERT INTO t VALUES (1), (2)");
  struct Case {
    bool safe_mode;
    bool production;
    const char* statement;
    const char* question;  // null: runs without asking
  };
  // Safe mode asks about any write and production does too, each with its own wording; with both
  // on, the two reasons are joined in one sentence. Reads never ask, and neither does a write when
  // both are off. That write, a DELETE for a = 100, matches no row, so the table keeps its two
  // rows for the cases after it.
  const Case cases[] = {
      {true, false, "DELETE FROM t", "DELETE without WHERE affects every row"},
      {true, false, "INSERT INTO t VALUES (5)", "INSERT changes data or schema"},
      {false, true, "UPDATE t SET a = 3 WHERE a = 1", "UPDATE on a Production connection"},
      {true, true, "DELETE FROM t", "DELETE without WHERE affects every row, on a Production connection"},
      {false, false, "DELETE FROM t WHERE a = 100", nullptr},
      {true, true, "SELECT a FROM t", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    auto profile = profile_;
    profile.safe_mode = c.safe_mode;
    profile.environment = c.production ? config::Environment::Production : config::Environment::Staging;
    auto session = connect(profile);
    auto console = console_of(session);
    ASSERT_TRUE(console);
    RunOptions options;
    options.stop_on_error = true;
    // The statement in question stands between two SELECTs. A run that stops to ask must have the
    // answer of the first, point at index 1 and not have started the last.
    auto exec = run_done(*console, {"SELECT 1", c.statement, "SELECT 2"}, options);
    if (c.question) {
      // The question is followed by an empty line and the text of the statement it is about.
      EXPECT_EQ(exec->needs_confirmation(), ::fmt::format("{}\n\n{}", c.question, c.statement));
      EXPECT_EQ(exec->stopped_at(), 1U);
      EXPECT_EQ(exec->results().size(), 1U);
      // The statement must not have run before it was confirmed, so the two rows are unchanged.
      EXPECT_EQ(rows("SELECT COUNT(*) FROM t").n(0, 0), 2U);
    } else {
      EXPECT_FALSE(exec->needs_confirmation());
      EXPECT_FALSE(exec->stopped_at());
      EXPECT_EQ(exec->results().size(), 3U);
    }
  }
  // Confirmed, the statement runs.
  auto profile = profile_;
  profile.safe_mode = true;
  auto session = connect(profile);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  auto exec = run_done(*console, {"DELETE FROM t"}, confirmed());
  EXPECT_FALSE(exec->needs_confirmation());
  ASSERT_EQ(exec->results().size(), 1U);
  // Both rows are affected, which also shows that no case above deleted one.
  EXPECT_EQ(exec->results()[0]->affected(), 2U);
}

TEST_P(ConsoleTest, AutoLimitRewritesPlainSelects) {
  setup("CREATE TABLE t (a INT)");
  setup("INSERT INTO t VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)");
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  struct Case {
    std::optional<std::uint64_t> limit;
    const char* statement;
    const char* ran;
    std::uint64_t rows;
  };
  // With a limit of 3, the closing semicolon goes and the LIMIT is added on a line of its own. A
  // statement with a LIMIT keeps it even when it is larger, here 5. A limit of 0 and no limit at
  // all both leave the statement alone, so all 10 rows come back.
  const Case cases[] = {
      {3, "SELECT a FROM t ORDER BY a;", "SELECT a FROM t ORDER BY a\nLIMIT 3", 3},
      {3, "SELECT a FROM t ORDER BY a LIMIT 5", "SELECT a FROM t ORDER BY a LIMIT 5", 5},
      {0, "SELECT a FROM t", "SELECT a FROM t", 10},
      {std::nullopt, "SELECT a FROM t", "SELECT a FROM t", 10},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.auto_limit = c.limit;
    auto exec = run_done(*console, {c.statement}, options);
    ASSERT_EQ(exec->results().size(), 1U);
    // The result carries the statement as it was sent and not as it was given, so the added LIMIT
    // is visible there.
    EXPECT_EQ(exec->results()[0]->sql(), c.ran);
    EXPECT_EQ(exec->results()[0]->row_count(), c.rows) << c.statement;
  }
}

TEST_P(ConsoleTest, FollowsTheCurrentDatabase) {
  const std::string other = tavix_test::make_name("tx_other");
  setup("CREATE DATABASE " + other);
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  EXPECT_EQ(console->database(), db_);
  const std::string current = is_mysql() ? "SELECT DATABASE()" : "SELECT current_database()";

  // USE is a MySQL statement. A PostgreSQL connection stays in the database it was opened on, so
  // that engine can change over only through use_database. The lower-case keyword and the quoted
  // name have to be recognised by the console, which must report the new name afterwards.
  if (is_mysql()) {
    auto exec = run_done(*console, {::fmt::format("use `{}`", other), current});
    EXPECT_EQ(console->database(), other);
    EXPECT_EQ(cell(exec->results()[1], 0, 0), other);
  }
  EXPECT_TRUE(sync(console->use_database(other)).ok());
  EXPECT_EQ(console->database(), other);
  EXPECT_TRUE(sync(console->use_database(db_)).ok());
  EXPECT_EQ(console->database(), db_);
  // database() gives what the console believes; asking the server shows that the connection really
  // is there.
  auto exec = run_done(*console, {current});
  EXPECT_EQ(cell(exec->results()[0], 0, 0), db_);

  auto missing = sync(console->use_database("tx_no_such_db"));
  EXPECT_FALSE(missing.ok());
  if (is_mysql()) {
    // On MySQL a switch that fails leaves both the connection and the remembered name where they
    // were.
    EXPECT_EQ(console->database(), db_);
  } else {
    // PostgreSQL keeps the new name: the next run tries it again and fails
    // as a whole, with one failed result set.
    EXPECT_EQ(console->database(), "tx_no_such_db");
    auto failed = run_done(*console, {"SELECT 1", "SELECT 2"});
    ASSERT_EQ(failed->results().size(), 1U);
    // The single result stands for the whole run, so its text is that of both statements, joined
    // with a semicolon and a line break.
    EXPECT_EQ(failed->results()[0]->sql(), "SELECT 1;\nSELECT 2");
    EXPECT_EQ(failed->results()[0]->status(), kStatusFailed);
    EXPECT_EQ(failed->version(), 2U);
    // Back to a database that exists, so that the console is left in working order.
    EXPECT_TRUE(sync(console->use_database(db_)).ok());
  }
  // The console gives up its connection before the drop. PostgreSQL refuses to drop a database
  // that is in use, and FORCE ends sessions that are still connected to it, such as one kept in a
  // pool.
  console.reset();
  const std::string drop = is_mysql() ? "DROP DATABASE " + other : "DROP DATABASE " + other + " WITH (FORCE)";
  setup(drop);
}

TEST_P(ConsoleTest, ALostConnectionIsCheckedAndReplaced) {
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  // Noted before the kill: it is needed to find the connection in the server's list and, at the
  // end, to show that a different one took its place.
  const std::uint32_t old_id = console->server_id();
  ASSERT_TRUE(sync(admin_->kill(old_id, true)).ok());
  const std::string listed =
      is_mysql() ? ::fmt::format("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = {}", old_id)
                 : ::fmt::format("SELECT count(*) FROM pg_stat_activity WHERE pid = {}", old_id);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A kill may return before the connection is really gone, so the test waits until the server no
  // longer lists it. Otherwise the next run could still get an answer over the old one.
  while (rows(listed).n(0, 0) != 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The console hasn't noticed the loss yet. The first statement meets the dead connection and
  // fails, and the other two must not be tried.
  auto broken = run_done(*console, {"SELECT 1", "SELECT 2", "SELECT 3"});
  auto results = broken->results();
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.size(), 1U) << "the run ends at the dead connection";
  EXPECT_EQ(results[0]->status(), kStatusFailed);

  const std::string current = is_mysql() ? "SELECT DATABASE()" : "SELECT current_database()";
  auto again = run_done(*console, {current});
  ASSERT_EQ(again->results().size(), 1U);
  EXPECT_EQ(again->results()[0]->status(), kStatusDone) << again->error().value_or("");
  // The new connection has to be opened on the console's database, not just on any.
  EXPECT_EQ(cell(again->results()[0], 0, 0), db_);
  EXPECT_NE(console->server_id(), old_id);
}

// A stop at any moment of a run, from before the statement is sent to while
// it runs, ends the run and leaves the connection free for the next one.
TEST_P(ConsoleTest, AStopAtAnyMomentLeavesTheConsoleUsable) {
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE(k);
    auto exec = console->run({sleep_sql(engine(), 3000)}, RunOptions{});
    // The pause grows by 200 µs with each round, from 0 to 3.8 ms, to move the cancel across the
    // start of the statement.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * k));
    console->cancel();
    wait_done(exec);
    // Stopped before its statement started (no result), as it started (a
    // failed result "Stopped") or while it ran (a stopped result).
    auto results = exec->results();
    ASSERT_LE(results.size(), 1U);
    if (!results.empty()) {
      const auto& r = results[0];
      EXPECT_TRUE(r->status() == kStatusStopped || (r->status() == kStatusFailed && r->error() == "Stopped"))
          << int(r->status()) << " " << r->error().value_or("");
    }
    // Run in every round, since a stop that arrives late would hit this harmless statement instead
    // of the one it was meant for.
    auto after = run_done(*console, {"SELECT 5"});
    ASSERT_EQ(after->results().size(), 1U);
    ASSERT_EQ(cell(after->results()[0], 0, 0), "5");
  }
}

// The times of a result count from when its statement was sent: a wait on
// the server before the first row (a sort that sleeps per row) is part of
// both, also for a statement that is not the run's first.
TEST_P(ConsoleTest, FirstRowTimeCoversTheServersWait) {
  auto session = connect(profile_);
  auto console = console_of(session);
  ASSERT_TRUE(console);
  // The sort needs the key of each row before it can return the first one, so the two sleeps of
  // 0.2 s both pass ahead of any row: 0.4 s, or 400,000 µs.
  const std::string waits = engine() == Driver::Mysql
                                ? "SELECT n FROM (SELECT 1 AS n UNION ALL SELECT 2) AS t ORDER BY SLEEP(0.2) + n"
                                : "SELECT n FROM (VALUES (1), (2)) AS t(n) ORDER BY pg_sleep(0.2)::text || n";
  // The short statement goes first, so the slow one isn't at the start of the run, where the time
  // since the run's start would give the same figures.
  auto exec = run_done(*console, {"SELECT 1", waits});
  ASSERT_EQ(exec->results().size(), 2U);
  // A copy: results() returns the list by value.
  const auto r = exec->results()[1];
  ASSERT_EQ(r->status(), kStatusDone) << r->error().value_or("");
  EXPECT_EQ(r->row_count(), 2U);
  EXPECT_GE(r->first_row_us(), 400'000U);
  EXPECT_GE(r->elapsed_us(), r->first_row_us());
  // The wait must not be counted towards the statement before it.
  EXPECT_LT(exec->results()[0]->elapsed_us(), 400'000U);
}

// The statements a run sends: each result's text, in order.
std::vector<std::string> sent_of(const std::shared_ptr<Execution>& exec) {
  std::vector<std::string> out;
  for (const auto& r : exec->results()) out.push_back(r->sql());
  return out;
}

// A run given as the query tab gives it (split under the servers' default
// setting, with its script) is split again as its connection reads strings,
// also after a statement of the run changed the setting; on a read-only
// profile the sentinel table keeps its row whatever the split.
TEST_P(ConsoleTest, SplitsItsScriptAsItsConnectionReadsStrings) {
  setup("CREATE TABLE y (w INT)");
  setup("INSERT INTO y VALUES (1)");
  // Each engine gets the setting that turns its default around: MySQL stops treating the backslash
  // as an escape, and PostgreSQL starts to.
  const std::string off = is_mysql() ? "SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                     : "SET standard_conforming_strings = off";
  // If the backslash escapes the quote after it, the string runs on to the last quote and all of
  // this is one SELECT. If it is a plain byte, the string ends at 'a\' and the DELETE becomes a
  // statement of its own, with a comment behind it.
  const std::string trick = "SELECT 'a\\'; DELETE FROM y; -- '";
  // What the server reads with the backslash as an escape, and as a plain byte.
  const std::vector<std::string> escaped = {trick};
  const std::vector<std::string> plain = {"SELECT 'a\\'", "DELETE FROM y"};
  // By default MySQL reads the backslash as an escape and PostgreSQL doesn't, so the same script
  // has one statement on the one and two on the other.
  const std::vector<std::string> by_default = is_mysql() ? escaped : plain;
  const std::vector<std::string> by_other = is_mysql() ? plain : escaped;
  struct Case {
    const char* name;
    bool set_first;  // the setting changed by an earlier run
    std::string script;
    std::vector<std::string> sent;
  };
  std::vector<Case> cases = {
      {"server default", false, trick, by_default},
      {"changed before the run", true, trick, by_other},
      {"changed by the run", false, off + ";\n" + trick, {}},
  };
  // The last case depends on the engine: the SET itself, then the rest of the script split by the
  // rule that is in force once the SET has run.
  cases[2].sent.push_back(off);
  cases[2].sent.insert(cases[2].sent.end(), by_other.begin(), by_other.end());
  for (const bool read_only : {true, false}) {
    auto profile = profile_;
    profile.read_only = read_only;
    profile.id = tavix_test::make_name("split");
    auto session = connect(profile);
    for (const auto& c : cases) {
      SCOPED_TRACE(::fmt::format("{} {}", c.name, read_only ? "read-only" : "plain"));
      // The trick's DELETE only on the read-only profile.
      const std::string script =
          read_only ? c.script : std::string(c.script).replace(c.script.find("DELETE FROM y"), 13, "SELECT 2");
      // A new console for each case, so a setting changed in the one before doesn't decide how
      // this script is read.
      auto console = console_of(session);
      ASSERT_TRUE(console);
      if (c.set_first) {
        // This SET must go through on the read-only profile as well, unlike one that would lift
        // the read-only mode.
        ASSERT_FALSE(run_done(*console, {off})->error());
      }
      RunOptions options = confirmed();
      // The script travels with the run, which lets the console split it anew. The list in `given`
      // is split by the engine's default rule and is wrong for the connection in the cases that
      // change the setting.
      options.source = RunSource{script, {}, std::nullopt, {}};
      std::vector<std::string> given;
      for (const auto& st : sql::split_for(script, engine())) given.push_back(st.text);
      auto exec = run_done(*console, given, options);
      std::vector<std::string> want = c.sent;
      // The same replacement as in the script, so that both sides agree: "DELETE FROM y" has 13
      // characters, and SELECT 2 takes its place wherever the text appears, inside a string too.
      if (!read_only)
        for (auto& w : want)
          if (auto at = w.find("DELETE FROM y"); at != std::string::npos) w.replace(at, 13, "SELECT 2");
      EXPECT_EQ(sent_of(exec), want);
      // Where the DELETE comes out as a statement it must be recognised and blocked. Where it is
      // part of a string there is nothing to block, and the whole text runs as one SELECT.
      if (read_only && want.size() > 1 && want.back() == "DELETE FROM y") {
        EXPECT_EQ(exec->results().back()->error(), "Blocked: DELETE isn't allowed on a read-only connection");
      }
      EXPECT_EQ(rows("SELECT COUNT(*) FROM y").n(0, 0), 1U);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsoleTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

using MysqlConsoleTest = EngineTest;

// A console's connection goes back to the pool reset but in the database
// it was left in: the next console there takes it without a login or a USE,
// and finds nothing of the last one's session.
TEST_P(MysqlConsoleTest, NextConsoleInTheSameDatabaseTakesTheCleanConnection) {
  const std::string other = tavix_test::make_name("tx_other");
  setup("CREATE DATABASE " + other);
  auto session = connect(profile_);
  auto pool = std::get<std::shared_ptr<driver::mysql::Pool>>(session->pool());
  // A console's connection is reset and returned after the console is gone, so a test can't look
  // at the pool straight away. This polls for up to 2000 * 5 ms = 10 s until every open connection
  // is idle, and says whether that was reached.
  const auto settled = [&] {
    for (int i = 0; i < 2000 && pool->idle_count() != pool->open_count(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pool->idle_count() == pool->open_count();
  };
  std::uint32_t id = 0;
  {
    auto console = console_of(session);
    ASSERT_TRUE(console);
    id = console->server_id();
    // Leaves four traces on the connection: a variable, a changed mode, a temporary table and
    // another current database. The last is meant to survive the reset, the other three are not.
    auto exec = run_done(*console,
                         {"SET @marker = 5", "SET SESSION sql_mode = 'ANSI_QUOTES'",
                          "CREATE TEMPORARY TABLE tmp (a INT)", ::fmt::format("USE `{}`", other)},
                         confirmed());
    ASSERT_FALSE(exec->error()) << *exec->error();
    EXPECT_EQ(console->database(), other);
  }
  ASSERT_TRUE(settled());
  auto next = sync(session->console(other));
  ASSERT_TRUE(next.ok()) << next.error().text();
  auto console = std::move(next).value();
  EXPECT_EQ(console->database(), other);
  // The server's id for the connection is unchanged, so the console got the used one back and not
  // a new login.
  EXPECT_EQ(console->server_id(), id);
  // Each part looks for one of the traces: the variable must be NULL, the mode back to normal, and
  // creating the temporary table works only if the old one is gone. The second statement reads the
  // session's own count of database changes.
  auto exec = run_done(*console,
                       {"SELECT DATABASE(), @marker IS NULL, @@session.sql_mode LIKE '%ANSI_QUOTES%', CONNECTION_ID()",
                        "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                        "WHERE VARIABLE_NAME = 'COM_CHANGE_DB'",
                        "CREATE TEMPORARY TABLE tmp (a INT)"},
                       confirmed());
  ASSERT_FALSE(exec->error()) << *exec->error();
  const auto results = exec->results();
  ASSERT_EQ(results.size(), 3U);
  EXPECT_EQ(cell(results[0], 0, 0), other);
  EXPECT_EQ(cell(results[0], 0, 1), "1");
  EXPECT_EQ(cell(results[0], 0, 2), "0");
  EXPECT_EQ(cell(results[0], 0, 3), std::to_string(id));
  EXPECT_EQ(cell(results[1], 0, 0), "0");  // no USE since the reset
  console.reset();
  ASSERT_TRUE(settled());
  // A console on the profile's database is there too, without a new login.
  const std::size_t open = pool->open_count();
  // This console wants the profile's database although the last one was left in another. The
  // number of open connections must not grow, so an idle one has to serve it.
  auto home = console_of(session);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->database(), db_);
  EXPECT_EQ(cell(run_done(*home, {"SELECT DATABASE()"})->results()[0], 0, 0), db_);
  EXPECT_EQ(pool->open_count(), open);
  // Handed back before the other database is dropped.
  home.reset();
  setup("DROP DATABASE " + other);
}

INSTANTIATE_TEST_SUITE_P(Mysql, MysqlConsoleTest, testing::Values(Driver::Mysql), engine_param_name);

using PostgresConsoleTest = EngineTest;

// This process's socket whose local port is `port`, or -1.
int socket_on_local_port(std::uint16_t port) {
  // Every open descriptor of the process appears here under its number. getsockname fails for
  // those that aren't sockets, which skips them. Ports are kept in network byte order, and the
  // connection may use either address family, so both are checked after ntohs.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
    if (addr.ss_family == AF_INET && ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port) == port) return fd;
    if (addr.ss_family == AF_INET6 && ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port) == port) return fd;
  }
  return -1;
}

// A TLS connection that ends while rows stream in is a lost connection,
// not a TLS problem: the console drops it and the next run opens a new
// one. The server ends it (pg_terminate_backend: its FATAL report), or the
// link fails under TLS (OpenSSL's "SSL SYSCALL error: EOF detected").
TEST_P(PostgresConsoleTest, TlsConnectionLostMidResultIsReplaced) {
  auto profile = profile_;
  profile.tls = true;
  profile.ssl_mode = config::SslMode::Require;
  auto session = connect(profile);
  for (const bool terminate : {true, false}) {
    SCOPED_TRACE(terminate ? "terminated by the server" : "link failed");
    auto console = console_of(session);
    ASSERT_TRUE(console);
    const std::uint32_t old_id = console->server_id();
    auto tls = run_done(*console, {"SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"});
    // Makes sure that the connection is encrypted; over a plain one the rest would pass without
    // testing TLS.
    ASSERT_EQ(cell(tls->results().at(0), 0, 0), "true");
    // The port that the server sees as the client's is the local port of the console's socket in
    // this process, which is how that socket can be found below.
    const auto port = static_cast<std::uint16_t>(
        rows(::fmt::format("SELECT client_port FROM pg_stat_activity WHERE pid = {}", old_id)).n(0, 0));
    // A million rows of more than 200 bytes each are over 200 MB, enough for the transfer to be
    // still going on when the connection is ended.
    auto exec = console->run({"SELECT g, repeat('x', 200) FROM generate_series(1, 1000000) g"}, confirmed());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The result appears once the statement has begun to answer, so the loss falls into the
    // transfer and not before it. The limit of 20 s keeps a failure from hanging the test.
    while (exec->results().empty() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (terminate) {
      ASSERT_TRUE(sync(admin_->kill(old_id, true)).ok());
    } else {
      // The socket is shut down and not closed: the link is dead in both directions, but the
      // descriptor stays with the connection that owns it and can't be reused under it.
      const int fd = socket_on_local_port(port);
      ASSERT_GE(fd, 0);
      ::shutdown(fd, SHUT_RDWR);
    }
    wait_done(exec);
    auto results = exec->results();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0]->status(), kStatusFailed);
    const std::string error = results[0]->error().value_or("");
    // The reader fails inside the TLS layer, yet the message must speak of the connection and not
    // send the user looking for a TLS setting.
    EXPECT_EQ(lower(error).find("tls"), std::string::npos) << error;
    // A terminated backend sends its FATAL report and closes; whether the
    // report is read before the closed link is found depends on timing.
    if (terminate) {
      EXPECT_TRUE(error == "FATAL (57P01): terminating connection due to administrator command" ||
                  error == "The server closed the connection")
          << error;
    } else {
      EXPECT_EQ(error, "The server closed the connection");
    }

    // The same console carries on: it must work again without being opened anew, on a connection
    // with another id.
    auto again = run_done(*console, {"SELECT 1"});
    ASSERT_EQ(again->results().size(), 1U);
    EXPECT_EQ(again->results()[0]->status(), kStatusDone) << again->error().value_or("");
    EXPECT_NE(console->server_id(), old_id);
  }
}

// COPY ... FROM STDIN sends its data lines when the server asks for them;
// one the server refuses goes on as psql does, with the text after its own
// line read as SQL, and says so in Messages.
TEST_P(PostgresConsoleTest, ARefusedCopyGoesOnAfterItsLine) {
  setup("CREATE TABLE k (a int, b int)");
  // A generated column can't be given a value, so the server refuses a COPY that names b.
  setup("CREATE TABLE g (a int, b int GENERATED ALWAYS AS (a * 2) STORED)");
  const std::string note = "The server refused the COPY: its 1 data line and the lines after it run as SQL";
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> sent;
    std::vector<std::string> infos;  // per result, "" for none
    std::uint64_t loaded;            // rows in k and g afterwards
  };
  // When the COPY is accepted, both data lines up to the \. are loaded and the SELECT follows.
  // When it is refused, it appears twice: first as the failed statement, then as the entry that
  // holds the note. After that the data line "1\t2" is sent as SQL of its own, the \. line is not
  // sent, and both SELECTs run, which makes five results and no loaded row.
  const std::vector<Case> cases = {
      {"accepted",
       "COPY k (a, b) FROM stdin;\n1\t2\n3\t4\n\\.\nSELECT 6;",
       {"COPY k (a, b) FROM stdin", "SELECT 6"},
       {"", ""},
       2},
      {"generated column",
       "COPY g (a, b) FROM stdin;\n1\t2\n\\.\nSELECT 5;\nSELECT 6;",
       {"COPY g (a, b) FROM stdin", "COPY g (a, b) FROM stdin", "1\t2", "SELECT 5", "SELECT 6"},
       {"", note, "", "", ""},
       0},
      {"header typo",
       "COPY k (a, bb) FROM stdin;\n1\t2\n\\.\nSELECT 5;\nSELECT 6;",
       {"COPY k (a, bb) FROM stdin", "COPY k (a, bb) FROM stdin", "1\t2", "SELECT 5", "SELECT 6"},
       {"", note, "", "", ""},
       0},
  };
  auto session = connect(profile_);
  // The outcome must be the same whether the console has the script or just the list of statements
  // cut from it.
  for (const bool with_script : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::fmt::format("{}{}", c.name, with_script ? "" : " without its script"));
      // Just k needs clearing: the one COPY into g is refused each time, so g stays empty.
      setup("DELETE FROM k");
      auto console = console_of(session);
      ASSERT_TRUE(console);
      RunOptions options = confirmed();
      if (with_script) options.source = RunSource{c.script, {}, std::nullopt, {}};
      std::vector<std::string> given;
      for (const auto& st : sql::split_for(c.script, Driver::Postgres)) given.push_back(st.text);
      auto exec = run_done(*console, given, options);
      EXPECT_EQ(sent_of(exec), c.sent);
      const auto results = exec->results();
      // Both lengths bound the loop, so a wrong number of results is reported by the check above
      // and isn't read past the end here. An empty entry in `infos` means that the text isn't
      // checked.
      for (std::size_t i = 0; i < results.size() && i < c.infos.size(); ++i) {
        if (!c.infos[i].empty()) {
          EXPECT_EQ(results[i]->info(), c.infos[i]);
        }
      }
      // The last statement must really have been answered, with 6, after whatever failed before
      // it. A run of another length has already been reported.
      if (results.size() == c.sent.size()) {
        EXPECT_EQ(cell(results.back(), 0, 0), "6");
      }
      // The sum over both tables is 2 for the accepted COPY and 0 for the refused ones, so a line
      // that was loaded in spite of the error would show.
      EXPECT_EQ(rows("SELECT (SELECT count(*) FROM k) + (SELECT count(*) FROM g)").n(0, 0), c.loaded);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresConsoleTest, testing::Values(Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace session_test
