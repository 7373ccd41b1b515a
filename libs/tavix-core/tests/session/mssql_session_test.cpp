// SQL Server sessions and consoles against the scripted TDS responder: the
// connect and its version line, console runs, USE, stops, and the texts of
// the session's own queries.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "home_environment.hpp"
#include "tavix/driver/mssql.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/server_queries.hpp"
#include "tavix/session/session.hpp"
#include "tds/responder.hpp"
#include "test_support.hpp"

namespace {

using namespace tavix_core;
namespace tds = tavix_test::tds;
namespace ms = driver::mssql;
using tds::Type;
using tds::Value;
using Cells = std::vector<std::vector<std::optional<std::string>>>;

// The shared history store is created on first use: keep it in a folder
// of its own for the whole process.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

// Drives a coroutine to its end on the calling thread. Two kinds of failure stay apart: a task
// that did not finish is handled here, while an error the session returns travels inside T and is
// left for the test to check. There is no T to hand back after a failed task, so the process
// aborts.
template <class T>
T sync(asio::awaitable<T> work) {
  auto outcome = block_on(std::move(work));
  if (!outcome.ok()) {
    ADD_FAILURE() << "task failed: " << outcome.error().text();
    std::abort();
  }
  return std::move(outcome).value();
}

// Polls every 2 ms for up to 30 seconds. The condition is tested before the deadline, so one that
// already holds returns true at once. A timeout returns false, and the caller has to assert on it.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Copies a result into plain strings for comparison. NULL becomes nullopt and so stays distinct
// from an empty string. The rows are fetched once, so the count and the cells come from the same
// object.
Cells cells(const ResultSet& rs) {
  Cells out;
  auto rows = rs.rows();
  for (std::uint64_t r = 0; r < rows->count(); ++r) {
    auto& row = out.emplace_back();
    for (std::size_t c = 0; c < rs.columns().size(); ++c) {
      auto cell = rows->cell(r, c);
      row.push_back(cell.has_value() ? std::optional<std::string>(std::string(cell.bytes())) : std::nullopt);
    }
  }
  return out;
}

// Serves both as the matcher that answers these batches and as the filter that hides them in
// batches().
bool is_textsize(const std::string& sql) { return sql.starts_with("set textsize "); }

// One row of four unnamed columns, read by position. The edition text and the 51 are the same in
// each reply; the tests vary only the product version in the first column and the engine edition
// in the last.
tds::Response version_reply(const std::string& product, std::int64_t engine_edition) {
  return tds::Response().result(
      {{"", Type::nvarchar(128)}, {"", Type::nvarchar(256)}, {"", Type::intn(2)}, {"", Type::intn(4)}},
      {{Value::text(product), Value::text("Developer Edition (64-bit)"), Value::integer(51),
        Value::integer(engine_edition)}});
}

tds::Response one_int(std::int64_t n) { return tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(n)}}); }

// A responder that answers the connect batches, and a SQL Server profile
// that reaches it with the login database "sales".
class MssqlSession : public testing::Test {
 protected:
  // The console query gets a fixed answer, database "sales" and id 57, whichever database a
  // console asked for. A test can script a text again: the later answer replaces the one given
  // here.
  MssqlSession() {
    server_.on(is_textsize, tds::Response().done());
    server_.on(std::string(kMssqlVersionQuery), version_reply("16.0.1000.6", 3));
    server_.on(std::string(kMssqlConsoleQuery), tds::Response().result({{"", Type::nvarchar(256)}, {"", Type::intn(2)}},
                                                                       {{Value::text("sales"), Value::integer(57)}}));
    server_.on(std::string(kMssqlAliveQuery), one_int(1));
    profile_.name = "responder";
    profile_.driver = Driver::Mssql;
    profile_.host = server_.address();
    profile_.port = server_.port();
    profile_.user = "tavix";
    profile_.database = "sales";
    profile_.trust_cert = true;
  }

  // Deals with the error that Session::connect returns as a value; sync() has already dealt with a
  // task that broke off. A test body cannot go on without a session, hence the abort.
  std::shared_ptr<Session> connect() {
    auto session = sync(Session::connect(profile_, "secret"));
    if (!session.ok()) {
      ADD_FAILURE() << "connect failed: " << session.error().text();
      std::abort();
    }
    return std::move(session).value();
  }

  // With a database the open sends USE and then the console query; with nullopt it sends the
  // console query alone.
  std::shared_ptr<Console> console(const std::shared_ptr<Session>& session,
                                   std::optional<std::string> database = std::nullopt) {
    auto opened = sync(session->console(std::move(database)));
    if (!opened.ok()) {
      ADD_FAILURE() << "console failed: " << opened.error().text();
      std::abort();
    }
    return std::move(opened).value();
  }

  // console.run() hands back an execution that may still be in progress, so this waits for done()
  // before the results are read. The check is an EXPECT because a gtest ASSERT cannot be used in a
  // function that returns a value.
  static std::shared_ptr<Execution> run_done(Console& console, std::vector<std::string> statements) {
    auto exec = console.run(std::move(statements), RunOptions{});
    EXPECT_TRUE(eventually([&] { return exec->done(); }));
    return exec;
  }

  // Batches after the connect, without the textsize batches of each login.
  std::vector<std::string> batches() const {
    std::vector<std::string> out;
    // The liveness query is deliberately left in, so a check that reached the server would show up
    // in a test's expected list.
    for (auto& b : server_.batches()) {
      if (!is_textsize(b) && b != kMssqlVersionQuery) out.push_back(b);
    }
    return out;
  }

  // Returns a shared owner, so a test can still ask the pool about its state after the session has
  // disconnected. std::get throws if the session holds another driver's pool.
  std::shared_ptr<ms::Pool> pool_of(const Session& session) const {
    return std::get<std::shared_ptr<ms::Pool>>(session.pool());
  }

  tds::Responder server_;
  config::ConnectionConfig profile_;
};

// The product and edition are what the responder reports; the version is the line the session
// should make of them.
struct VersionCase {
  const char* name;
  const char* product;
  std::int64_t edition;
  const char* version;
};

// Major version 16 is shown with its year and the full number in parentheses. 10.50 has no year,
// so the number stands alone. Edition 5 changes the prefix to "Azure SQL" and also leaves the year
// out.
constexpr VersionCase kVersions[] = {
    {"year", "16.0.1000.6", 3, "SQL Server 2022 (16.0.1000.6)"},
    {"no_year", "10.50.6000.34", 2, "SQL Server 10.50.6000.34"},
    {"azure", "12.0.2000.8", 5, "Azure SQL 12.0.2000.8"},
};

// The version query runs on the first client, which then waits in the pool
// for the session's next borrower; disconnect closes the pool.
TEST_F(MssqlSession, ConnectReadsTheVersionAndSeedsThePool) {
  for (const auto& c : kVersions) {
    SCOPED_TRACE(c.name);
    server_.on(std::string(kMssqlVersionQuery), version_reply(c.product, c.edition));
    // The responder counts logins over the whole loop, so each case compares with the count from
    // before its own connect.
    const std::size_t logins = server_.logins_seen();

    auto session = connect();

    EXPECT_EQ(session->version(), c.version);
    EXPECT_EQ(session->driver(), Driver::Mssql);
    EXPECT_EQ(server_.logins_seen(), logins + 1);
    EXPECT_EQ(server_.logins().back().database, "sales");
    // Taken before the disconnect, so that the closed state can be read from it afterwards.
    auto pool = pool_of(*session);
    EXPECT_EQ(pool->idle_count(), 1u);
    EXPECT_TRUE(sync(session->ping()).ok());
    EXPECT_EQ(server_.logins_seen(), logins + 1);  // the ping borrowed that client
    sync(session->disconnect());
    EXPECT_TRUE(pool->closed());
    EXPECT_EQ(pool->idle_count(), 0u);
  }
}

TEST_F(MssqlSession, ConnectFailsWithTheLoginError) {
  tds::LoginOptions login;
  login.mode = tds::LoginMode::FailLogin;
  // The mode has to be in place before the connect, since the login is the first thing that it
  // refuses. The failure comes back as a value whose text is a plain sentence followed by the
  // server's own message in parentheses.
  server_.set_login(login);

  auto session = sync(Session::connect(profile_, "secret"));

  ASSERT_FALSE(session.ok());
  EXPECT_EQ(session.error().text(), "Login failed: wrong user name or password. (Login failed for user 'tavix'.)");
}

// The password of the stored client settings; an empty one is none.
TEST_F(MssqlSession, PasswordIsTheOneItsClientsLogInWith) {
  // The first password has an apostrophe in it and must come back unchanged. The second is passed
  // as "" and must come back as nullopt, not as an empty string.
  struct Case {
    const char* name;
    std::string given;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"given", "s3cr'et", "s3cr'et"},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = sync(Session::connect(profile_, c.given));
    ASSERT_TRUE(session.ok()) << session.error().text();
    EXPECT_EQ(sync((*session)->password()), c.answer);
    sync((*session)->disconnect());
  }
}

// A console logs in on a client of its own, selects the database it is
// given and reads its name and session id back.
TEST_F(MssqlSession, ConsoleRunsOnItsOwnClientAndFollowsUse) {
  server_.on("USE [shop]", tds::Response().use_database("shop", "sales").done());
  server_.on("USE [archive]", tds::Response().use_database("archive", "shop").done());
  server_.on("USE [nope]", tds::Response()
                               .error(tds::Message{911, 1, 16,
                                                   "Database 'nope' does not exist. Make sure that the name "
                                                   "is entered correctly.",
                                                   "TAVIXTDS", "", 1})
                               .done(tds::kDoneError));
  server_.on("SELECT name FROM items",
             tds::Response().result({{"name", Type::nvarchar(40)}}, {{Value::text("pen")}, {Value::null()}}));
  // This answer is constant, so it suits just the one read-back that follows the run of USE
  // [archive].
  server_.on("SELECT DB_NAME()", tds::Response().result({{"", Type::nvarchar(256)}}, {{Value::text("archive")}}));
  auto session = connect();
  const std::size_t logins = server_.logins_seen();

  // Asks for "shop" while the scripted reply says "sales". The name checked below therefore shows
  // that the console believes the server and not its own argument.
  auto con = console(session, "shop");

  EXPECT_EQ(server_.logins_seen(), logins + 1);
  EXPECT_EQ(con->server_id(), 57u);
  EXPECT_EQ(con->database(), "sales");  // the scripted DB_NAME() of the console query

  auto exec = run_done(*con, {"SELECT name FROM items"});
  auto results = exec->results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->status(), kStatusDone);
  EXPECT_EQ(cells(*results[0]), (Cells{{"pen"}, {std::nullopt}}));

  // A USE statement in a run: the console reads its database back.
  run_done(*con, {"USE [archive]"});
  EXPECT_EQ(con->database(), "archive");

  // use_database() takes the new name without a read-back: in the batch list below, USE [shop] is
  // followed directly by USE [nope], with no SELECT DB_NAME() between them.
  ASSERT_TRUE(sync(con->use_database("shop")).ok());
  EXPECT_EQ(con->database(), "shop");
  // A refused change is a server error and leaves the console's database name as it was.
  auto missing = sync(con->use_database("nope"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_server());
  EXPECT_EQ(con->database(), "shop");

  EXPECT_EQ(batches(),
            (std::vector<std::string>{"USE [shop]", std::string(kMssqlConsoleQuery), "SELECT name FROM items",
                                      "USE [archive]", "SELECT DB_NAME()", "USE [shop]", "USE [nope]"}));
  EXPECT_EQ(server_.logins_seen(), logins + 1);  // all on the console's client
}

TEST_F(MssqlSession, ConsoleOpenFailsWhenTheDatabaseCannotBeSelected) {
  server_.on("USE [nope]", tds::Response()
                               .error(tds::Message{911, 1, 16, "Database 'nope' does not exist.", "TAVIXTDS", "", 1})
                               .done(tds::kDoneError));
  auto session = connect();

  // USE is the first batch of the open, so its error ends the open before the console query is
  // sent. The batch list below holds that one statement.
  auto opened = sync(session->console("nope"));

  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().is_server());
  EXPECT_EQ(batches(), (std::vector<std::string>{"USE [nope]"}));
}

// The runner sends the attention itself; the console keeps its client.
TEST_F(MssqlSession, CancelStopsALongResult) {
  // Rows are made on demand from their index, row i holding the number i, so the result is still
  // running when the cancel arrives.
  server_.on("SELECT endless",
             tds::Response().stream(tds::Stream{
                 {{"n", Type::intn(8)}},
                 [](std::uint64_t i) { return std::vector<Value>{Value::integer(static_cast<std::int64_t>(i))}; },
                 0}));
  server_.on("SELECT 2", one_int(2));
  auto session = connect();
  auto con = console(session);
  const std::size_t logins = server_.logins_seen();

  // Calls run() directly, because run_done() would wait for the end of a statement that is meant
  // to be interrupted.
  auto exec = con->run({"SELECT endless", "SELECT 2"}, RunOptions{});
  // Waits for a first row, so that the cancel lands in the middle of the result and not before the
  // statement has started.
  ASSERT_TRUE(eventually([&] {
    auto r = exec->results();
    return !r.empty() && r[0]->row_count() > 0;
  }));
  con->cancel();
  ASSERT_TRUE(eventually([&] { return exec->done(); }));

  auto results = exec->results();
  ASSERT_EQ(results.size(), 1u);  // the second statement never ran
  EXPECT_EQ(results[0]->status(), kStatusStopped);
  EXPECT_EQ(results[0]->info(), "Stopped");
  EXPECT_EQ(server_.attentions_seen(), 1u);

  // The client must be usable after the stop: the next run gets its own row, with nothing left
  // over from the endless result, and the login count has not moved.
  auto next = run_done(*con, {"SELECT 2"});
  ASSERT_EQ(next->results().size(), 1u);
  EXPECT_EQ(cells(*next->results()[0]), (Cells{{"2"}}));
  EXPECT_EQ(server_.logins_seen(), logins);
}

// A connection lost under a statement fails the liveness check: the run
// ends there and the next run logs in again.
TEST_F(MssqlSession, LostConnectionIsReopenedByTheNextRun) {
  server_.on("SELECT boom", tds::Response().disconnect());
  server_.on("SELECT 3", one_int(3));
  // Needed for the reopen: the console selects the database it last reported, "sales", although it
  // was opened without naming one.
  server_.on("USE [sales]", tds::Response().use_database("sales", "sales").done());
  auto session = connect();
  auto con = console(session);
  const std::size_t logins = server_.logins_seen();

  // Two statements go in and one result comes out. The second is not tried, because the connection
  // is gone after the first.
  auto failed = run_done(*con, {"SELECT boom", "SELECT 3"});
  auto results = failed->results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->status(), kStatusFailed);

  // This run logs in once more and repeats the opening steps, USE and the console query, before
  // its own statement. That is why the list below shows the console query twice.
  auto next = run_done(*con, {"SELECT 3"});
  ASSERT_EQ(next->results().size(), 1u);
  EXPECT_EQ(cells(*next->results()[0]), (Cells{{"3"}})) << next->results()[0]->info();
  EXPECT_EQ(server_.logins_seen(), logins + 1);
  // Reopened in the console's database; the check itself never reached the server.
  EXPECT_EQ(batches(), (std::vector<std::string>{std::string(kMssqlConsoleQuery), "SELECT boom", "USE [sales]",
                                                 std::string(kMssqlConsoleQuery), "SELECT 3"}));
}

// query_text, count and kill on the pooled client: the texts sent.
TEST_F(MssqlSession, PooledQueriesSendTheirTexts) {
  // Answers each text that has no script with 42, so the calls below succeed and the batch list is
  // the real check. The counts equal 42 for this reason; the 42 given to kill() is a separate
  // number.
  server_.on_unscripted([](const std::string&) { return one_int(42); });
  auto session = connect();

  // A database name becomes a USE line in the same batch as the query. An empty name sends the
  // query untouched.
  auto in_db = sync(session->query_text("sales", "SELECT 1 AS x"));
  auto plain = sync(session->query_text("", "SELECT 1 AS x"));
  // A bare table name gets the dbo schema, so "orders" in "shop" becomes [shop].[dbo].[orders],
  // while "sales.orders" is split at the dot. A missing filter and a blank one both leave out the
  // WHERE.
  auto all = sync(session->count("shop", "orders", std::nullopt));
  auto blank = sync(session->count("shop", "orders", std::string("  ")));
  auto filtered = sync(session->count("shop", "sales.orders", std::string("status = 'new'")));
  // Stopping a query and ending a session send the same text here, KILL with the id, so the flag
  // makes no difference to the batch.
  auto stop = sync(session->kill(42, false));
  auto end = sync(session->kill(42, true));

  ASSERT_TRUE(in_db.ok()) << in_db.error().text();
  EXPECT_EQ(in_db->s(0, 0), "42");
  ASSERT_TRUE(plain.ok());
  // Holds pointers to the results, hence the double dereference: one step to the result and one to
  // its count.
  for (const auto* counted : {&all, &blank, &filtered}) {
    ASSERT_TRUE(counted->ok()) << counted->error().text();
    EXPECT_EQ(**counted, 42u);
  }
  EXPECT_TRUE(stop.ok());
  EXPECT_TRUE(end.ok());
  EXPECT_EQ(batches(), (std::vector<std::string>{
                           "USE [sales];\nSELECT 1 AS x",
                           "SELECT 1 AS x",
                           "USE [shop];\nSELECT COUNT(*) FROM [shop].[dbo].[orders]",
                           "USE [shop];\nSELECT COUNT(*) FROM [shop].[dbo].[orders]",
                           "USE [shop];\nSELECT COUNT(*) FROM [shop].[sales].[orders] WHERE status = 'new'",
                           "KILL 42",
                           "KILL 42",
                       }));
  EXPECT_EQ(server_.logins_seen(), 1u);
  EXPECT_EQ(pool_of(*session)->idle_count(), 1u);
}

// A failed KILL (a server error) still gives its client back.
TEST_F(MssqlSession, FailedKillReturnsTheClient) {
  server_.on("KILL 7",
             tds::Response()
                 .error(tds::Message{6106, 1, 16, "Process ID 7 is not an active process ID.", "TAVIXTDS", "", 1})
                 .done(tds::kDoneError));
  auto session = connect();

  auto killed = sync(session->kill(7, true));

  ASSERT_FALSE(killed.ok());
  EXPECT_TRUE(killed.error().is_server());
  // One idle client means that the borrowed one came back on the error path too.
  EXPECT_EQ(pool_of(*session)->idle_count(), 1u);
}

}  // namespace
