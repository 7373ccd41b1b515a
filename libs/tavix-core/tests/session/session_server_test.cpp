// Sessions against the test servers: connect, version, ping, dedicated
// connections, text queries, counts, kills, and passwords kept out of the
// history and the logs.

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "session_test_support.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/history/history.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/databases.hpp"
#include "test_support.hpp"

namespace session_test {
namespace {

using SessionTest = EngineTest;

// Runs once for each engine, with is_mysql() choosing what to expect. The history check compares
// pointers: a connected session uses the shared store itself, not a store of its own.
TEST_P(SessionTest, ConnectsPingsAndNamesTheServer) {
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->config(), profile_);
  EXPECT_EQ(session->history(), history::SHARED.get());
  if (is_mysql()) {
    // VERSION() unchanged, suffixes and all.
    auto version = rows("SELECT VERSION()");
    EXPECT_EQ(session->version(), version.s(0, 0));
    EXPECT_NE(session->version().find("MariaDB"), std::string::npos);
  } else {
    EXPECT_TRUE(session->version().starts_with("PostgreSQL 15.")) << session->version();
    // "PostgreSQL " is 11 characters long, so the search starts at the first digit. "PostgreSQL
    // 15.4" has no later blank and passes; a build note after the number would put a blank at 15
    // and fail.
    EXPECT_EQ(session->version().find(' ', 11), std::string::npos) << "only the version number";
  }
  EXPECT_TRUE(sync(session->ping()).ok());
  sync(session->disconnect());
}

TEST_P(SessionTest, ConnectFailuresAreSentences) {
  auto wrong = profile_;
  // A generated password is unlikely to occur in the message by chance, so the search below can
  // tell whether the error repeats it.
  const std::string bad_password = "Wr0ng-" + tavix_test::make_name("pw");
  auto denied = sync(Session::connect(wrong, bad_password));
  ASSERT_FALSE(denied.ok());
  EXPECT_TRUE(denied.error().is_friendly()) << denied.error().text();
  EXPECT_EQ(denied.error().text().find(bad_password), std::string::npos);

  // The right password is used from here on, which leaves the port as the one cause of failure.
  wrong.port = 1;  // nothing listens there
  auto refused = sync(Session::connect(wrong, password_));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text().find("Connection refused"), std::string::npos) << refused.error().text();
}

TEST_P(SessionTest, OpenConnReportsItsDatabaseAndServerId) {
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto conn = sync(session->open_conn(db_));
  ASSERT_TRUE(conn.ok()) << conn.error().text();
  EXPECT_EQ(conn->database, db_);
  // Both handles, the connection and the one used for cancelling, must belong to the engine under
  // test.
  EXPECT_EQ(driver::driver_of(conn->conn), engine());
  EXPECT_EQ(driver::driver_of(conn->cancel), engine());
  // Asks the server which connection it is serving. The answer comes through the console built on
  // that connection, so it must equal the id recorded when the connection was opened.
  const std::string own_id = is_mysql() ? "SELECT CONNECTION_ID()" : "SELECT pg_backend_pid()";
  // The opened connection moves into the console here, so the checks on its fields have to come
  // before this line.
  auto console = Console::create(session, std::move(conn).value());
  auto exec = run_done(*console, {own_id});
  ASSERT_EQ(exec->results().size(), 1U);
  EXPECT_EQ(cell(exec->results()[0], 0, 0), std::to_string(console->server_id()));

  // No database asked: MySQL reports the pooled connection's (the
  // profile's), PostgreSQL opens the profile's.
  auto plain = sync(session->open_conn(std::nullopt));
  ASSERT_TRUE(plain.ok()) << plain.error().text();
  EXPECT_EQ(plain->database, db_);
}

TEST_P(SessionTest, EmptyDatabaseMeansTheDefault) {
  auto profile = profile_;
  // Clears the database on a copy, so that no default is left in the profile for the session to
  // fall back on.
  profile.database.clear();
  auto session = connect(profile);
  ASSERT_TRUE(session);
  auto console = sync(session->console(std::nullopt));
  ASSERT_TRUE(console.ok()) << console.error().text();
  // PostgreSQL runs in "postgres"; MySQL has no current database.
  EXPECT_EQ((*console)->database(), is_mysql() ? "" : "postgres");
  // An empty name lets the query run without choosing a database. On MySQL DATABASE() is then
  // NULL, which s() gives back as empty text.
  auto current = sync(session->query_text("", is_mysql() ? "SELECT DATABASE()" : "SELECT current_database()"));
  ASSERT_TRUE(current.ok()) << current.error().text();
  EXPECT_EQ(current->s(0, 0), is_mysql() ? "" : "postgres");
}

TEST_P(SessionTest, QueryTextRunsInTheNamedDatabase) {
  setup("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(20))");
  setup("INSERT INTO items VALUES (1, 'a'), (2, NULL)");
  auto profile = profile_;
  // Without a database in the profile, the unqualified table name can be found only if
  // query_text() really switches to db_.
  profile.database.clear();
  auto session = connect(profile);
  ASSERT_TRUE(session);
  auto got = sync(session->query_text(db_, "SELECT id, name FROM items ORDER BY id"));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->columns, (std::vector<std::string>{"id", "name"}));
  ASSERT_EQ(got->rows.size(), 2U);
  EXPECT_EQ(got->rows[0][1], "a");
  // NULL arrives as nullopt and not as an empty string.
  EXPECT_EQ(got->rows[1][1], std::nullopt);

  auto failed = sync(session->query_text(db_, "SELECT * FROM no_such_table"));
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().is_server()) << failed.error().text();
}

// The rows query_text holds, handed on one at a time; failures as there.
TEST_P(SessionTest, StreamTextHandsOnTheRowsOfQueryText) {
  setup("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(20))");
  // Row 2 holds NULL and row 3 an empty string, so the comparison below also shows that streaming
  // keeps the two apart.
  setup("INSERT INTO items VALUES (1, 'a'), (2, NULL), (3, '')");
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  using Rows = std::vector<std::vector<std::optional<std::string>>>;
  // Copies each row view into owned strings inside the callback, so the rows can be compared once
  // the stream has ended.
  const auto stream = [&](const std::string& query, Rows& into) {
    return sync(
        session->stream_text(db_, query, [&](driver::TextRowView row) { into.emplace_back(row.begin(), row.end()); }));
  };
  const std::string query = "SELECT id, name FROM items ORDER BY id";
  // The held result is the yardstick: the streamed rows must equal it in order and in content. The
  // literal list after it keeps both from being wrong in the same way.
  auto held = sync(session->query_text(db_, query));
  ASSERT_TRUE(held.ok()) << held.error().text();
  Rows streamed;
  auto done = stream(query, streamed);
  ASSERT_TRUE(done.ok()) << done.error().text();
  EXPECT_EQ(streamed, held->rows);
  EXPECT_EQ(streamed, (Rows{{"1", "a"}, {"2", std::nullopt}, {"3", ""}}));

  Rows none;
  auto missing = stream("SELECT * FROM no_such_table", none);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_server()) << missing.error().text();
  EXPECT_TRUE(none.empty());
  if (!is_mysql()) {
    // The rows before the failing one have arrived; the failure still ends it.
    Rows before;
    // The series gives 10/2 = 5 for g = 1 and 10/1 = 10 for g = 2, then divides by zero at g = 3.
    // Two rows reach the callback before the error, and the rows for 4 and 5 are not produced.
    auto failed = stream("SELECT 10 / (3 - g) FROM generate_series(1, 5) g", before);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().text().find("division by zero"), std::string::npos) << failed.error().text();
    EXPECT_EQ(before, (Rows{{"5"}, {"10"}}));
  }
  // Streams again after the failures, because a failed stream must leave the session's connection
  // fit for another query.
  Rows again;
  ASSERT_TRUE(stream(query, again).ok()) << "the pooled connection serves the next query";
  EXPECT_EQ(again, streamed);
}

TEST_P(SessionTest, ListsDatabasesAndTheirSizes) {
  setup("CREATE TABLE a (id INT PRIMARY KEY, name VARCHAR(20))");
  setup("CREATE TABLE b (id INT PRIMARY KEY)");
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto listed = sync(list_databases(session));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  // Looks for the test's own database by name, since the server may list others beside it.
  auto own = std::find_if(listed->begin(), listed->end(), [&](const DatabaseInfo& d) { return d.name == db_; });
  ASSERT_NE(own, listed->end());
  EXPECT_FALSE(own->system);
  EXPECT_FALSE(own->collation.empty());
  EXPECT_TRUE(sizes_after_list(engine()));
  // The list leaves the counts and sizes to the size reads.
  EXPECT_EQ(own->tables, 0u);
  EXPECT_EQ(own->bytes, 0u);
  EXPECT_FALSE(own->charset.empty());
  // The sizes come from a second call for one database, which fills in what the list left at zero.
  auto size = sync(database_size(session, db_));
  ASSERT_TRUE(size.ok()) << size.error().text();
  // PostgreSQL measures the database's files and counts no tables.
  EXPECT_EQ(size->tables, is_mysql() ? 2u : 0u);
  EXPECT_GT(size->bytes, 0u);
  // The name is a bound value: quotes and wildcards match nothing.
  for (const std::string& name : {db_ + "' OR '1'='1", std::string("%"), std::string("no_such_database")}) {
    // A name that matches nothing is not an error: the call succeeds with a default DatabaseSize,
    // whose fields are zero.
    auto none = sync(database_size(session, name));
    ASSERT_TRUE(none.ok()) << none.error().text();
    EXPECT_EQ(*none, DatabaseSize{}) << name;
  }
}

TEST_P(SessionTest, CountsRowsWithAndWithoutAFilter) {
  // PostgreSQL gets a table in a schema of its own, so the dotted form of the name is tested
  // there; MySQL uses the bare name.
  const std::string table = is_mysql() ? "orders" : "sales.orders";
  if (!is_mysql()) setup("CREATE SCHEMA sales");
  setup(::fmt::format("CREATE TABLE {} (id INT, status VARCHAR(10))", table));
  setup(::fmt::format("INSERT INTO {} VALUES (1, 'new'), (2, 'new'), (3, 'paid')", table));
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  struct Case {
    std::optional<std::string> filter;
    std::uint64_t count;
  };
  // Of the three rows, two have the status 'new' and none has an id above 5. A blank filter counts
  // like a missing one, and blanks around a real filter do no harm.
  const Case cases[] = {{std::nullopt, 3}, {"   ", 3}, {"status = 'new'", 2}, {" id > 5 ", 0}};
  for (const auto& c : cases) {
    auto n = sync(session->count(db_, table, c.filter));
    ASSERT_TRUE(n.ok()) << n.error().text();
    EXPECT_EQ(*n, c.count) << c.filter.value_or("(none)");
  }
  // The filter carries a second statement. An error alone would not prove that the DELETE was held
  // back, so the rows are counted again and must still be three.
  auto smuggled = sync(session->count(db_, table, std::string("1 = 1; DELETE FROM ") + table));
  EXPECT_FALSE(smuggled.ok());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table).n(0, 0), 3U);

  auto missing = sync(session->count(db_, "no_such_table", std::nullopt));
  EXPECT_FALSE(missing.ok());
}

TEST_P(SessionTest, KillEndsAnotherSession) {
  auto session = connect(profile_);
  ASSERT_TRUE(session);
  auto victim = console_of(session);
  ASSERT_TRUE(victim);
  // With true the whole connection is ended; with false, further down, just its running query is
  // stopped.
  EXPECT_TRUE(sync(session->kill(victim->server_id(), true)).ok());
  // The killed connection is gone: the server no longer lists it.
  const std::string listed =
      is_mysql()
          ? ::fmt::format("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = {}", victim->server_id())
          : ::fmt::format("SELECT count(*) FROM pg_stat_activity WHERE pid = {}", victim->server_id());
  // The server may accept the kill before it has removed the connection from its list, so the list
  // is polled for up to 20 seconds.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Starts at 1 so that the loop is entered and the check cannot pass without asking the server.
  std::uint64_t still = 1;
  while (still != 0 && std::chrono::steady_clock::now() < give_up) {
    still = rows(listed).n(0, 0);
    if (still != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(still, 0U);
  // Stopping the query of an idle session is accepted.
  auto other = console_of(session);
  ASSERT_TRUE(other);
  EXPECT_TRUE(sync(session->kill(other->server_id(), false)).ok());
}

TEST_P(SessionTest, PasswordsStayOutOfHistoryAndLogs) {
  const std::string user = tavix_test::make_name("tx_user");
  const std::string secret = "Pw-" + tavix_test::make_name("secret");
  if (is_mysql()) {
    setup(::fmt::format("CREATE USER '{}'@'%' IDENTIFIED BY '{}'", user, secret));
    setup(::fmt::format("GRANT ALL ON {}.* TO '{}'@'%'", db_, user));
  } else {
    setup(::fmt::format("CREATE ROLE {} LOGIN PASSWORD '{}'", user, secret));
    // The run below creates a table in public. From PostgreSQL 15 on, an ordinary role has no
    // CREATE right there unless it is granted.
    setup(::fmt::format("GRANT ALL ON SCHEMA public TO {}", user));
  }
  // The setup statements above ran on the admin session outside any runner;
  // the history must not hold them either way.
  testing::internal::CaptureStderr();
  auto profile = profile_;
  profile.user = user;
  {
    // The inner block ends the session and releases the console before the captured log is read,
    // so output from closing them is searched too.
    auto session = sync(Session::connect(profile, secret));
    ASSERT_TRUE(session.ok()) << session.error().text();
    auto console = sync((*session)->console(db_));
    ASSERT_TRUE(console.ok()) << console.error().text();
    // The last statement fails on purpose, which puts an error text through the history and the
    // log as well. It still counts as a result, hence four.
    auto exec = run_done(
        **console,
        {"CREATE TABLE t (a INT)", "INSERT INTO t VALUES (1)", "SELECT * FROM t", "SELECT * FROM no_such_table"},
        confirmed());
    EXPECT_EQ(exec->results().size(), 4U);
    // The wrong password begins with the right one, so a message that quoted what was sent would
    // be caught by the search for the secret.
    auto denied = sync(Session::connect(profile, secret + "x"));
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error().text().find(secret), std::string::npos);
    sync((*session)->disconnect());
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find(secret), std::string::npos);

  std::ifstream file(config::data_dir() / "history.jsonl");
  std::stringstream lines;
  lines << file.rdbuf();
  // Shows that the file was found and holds these runs. Without this, the next check would also
  // pass on an empty or missing file.
  EXPECT_NE(lines.str().find("INSERT INTO t VALUES (1)"), std::string::npos) << "the runs were recorded";
  EXPECT_EQ(lines.str().find(secret), std::string::npos);

  if (is_mysql()) {
    setup(::fmt::format("DROP USER '{}'@'%'", user));
  } else {
    // PostgreSQL refuses to drop a role that still owns objects or holds rights. This removes
    // table t and the grant on public first; MySQL needs no such step.
    setup(::fmt::format("DROP OWNED BY {}", user));
    setup(::fmt::format("DROP ROLE {}", user));
  }
}

// The password a session's connections sign in with: the one it was
// opened with, none for a login without one, and none on MySQL when the
// pool can hand out no connection.
TEST_P(SessionTest, PasswordIsTheOneItsConnectionsSignInWith) {
  const std::string user = tavix_test::make_name("tx_pw");
  const std::string secret = "Pw-" + tavix_test::make_name("s");
  auto profile = profile_;
  profile.user = user;
  if (is_mysql()) {
    setup(::fmt::format("CREATE USER '{}'@'%' IDENTIFIED BY '{}'", user, secret));
    setup(::fmt::format("GRANT ALL ON {}.* TO '{}'@'%'", db_, user));
  } else {
    // No grant on the schema is needed, since this role signs in but creates nothing.
    setup(::fmt::format("CREATE ROLE {} LOGIN PASSWORD '{}'", user, secret));
  }
  {
    auto session = sync(Session::connect(profile, secret));
    ASSERT_TRUE(session.ok()) << session.error().text();
    // The answer must be the password given to connect(). The second call matters on its own: a
    // connection that was borrowed and not returned could leave it without an answer.
    EXPECT_EQ(sync((*session)->password()), secret);
    // Asking again finds the connection it gave back.
    EXPECT_EQ(sync((*session)->password()), secret);
    sync((*session)->disconnect());
  }
  if (is_mysql()) {
    const std::string open_user = user + "_open";
    setup(::fmt::format("CREATE USER '{}'@'%'", open_user));
    setup(::fmt::format("GRANT ALL ON {}.* TO '{}'@'%'", db_, open_user));
    auto open_profile = profile_;
    open_profile.user = open_user;
    // The account has no password and "" is passed for it. The session must report nullopt, not an
    // empty string.
    auto session = sync(Session::connect(open_profile, ""));
    ASSERT_TRUE(session.ok()) << session.error().text();
    EXPECT_EQ(sync((*session)->password()), std::nullopt);
    sync((*session)->disconnect());
    setup(::fmt::format("DROP USER '{}'@'%'", open_user));

    // A session whose pool is closed can lend nothing: no answer.
    auto closed = sync(Session::connect(profile, secret));
    ASSERT_TRUE(closed.ok()) << closed.error().text();
    // The disconnect comes before the question on purpose. The login and its password are valid,
    // so the closed pool is what makes the answer nullopt.
    sync((*closed)->disconnect());
    EXPECT_EQ(sync((*closed)->password()), std::nullopt);
    setup(::fmt::format("DROP USER '{}'@'%'", user));
  } else {
    // A session built without a password: its settings carry none.
    auto tls = driver::postgres::tls_for(profile.ssl_mode);
    ASSERT_TRUE(tls.ok());
    // Builds the pools directly from settings with an empty password, in place of going through
    // connect() as the MySQL half does.
    auto pools =
        driver::postgres::Pools::create(driver::postgres::settings_for(profile, ""), *tls, false, profile.ssl_mode);
    auto session = Session::create(profile, "PostgreSQL", driver::Pool(pools), nullptr);
    EXPECT_EQ(sync(session->password()), std::nullopt);
    // The session was put together by hand and is not disconnected here, so the test closes the
    // pools itself before dropping the role.
    pools->close();
    setup(::fmt::format("DROP ROLE {}", user));
  }
}

// Each test above runs once with MySQL and once with PostgreSQL. A new test must therefore hold
// for both or branch on is_mysql().
INSTANTIATE_TEST_SUITE_P(Engines, SessionTest, testing::Values(Driver::Mysql, Driver::Postgres), engine_param_name);

}  // namespace
}  // namespace session_test
