// Connections, TLS modes and per-database pools against the test server.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pg_test_support.hpp"
#include "tavix/text/utf8.hpp"
#include "test_support.hpp"

using tavix_test::ScopedEnv;

namespace {

namespace config = tavix_core::config;
namespace pg = tavix_core::driver::postgres;
using pg_test::run;
using tavix_core::Result;

// Blocks the test thread until the coroutine ends. A refused connection comes back in the Result
// for the test to judge; run itself reports a failure only when the task breaks down.
Result<pg::Connected> connect(const config::ConnectionConfig& profile, const std::string& password) {
  return run(pg::connect(profile, password));
}

// Folds a failure into the returned text, so that a comparison with the expected value fails and
// prints the server's own sentence. An answer without a usable cell gives "", which a caller can't
// tell from an empty string.
std::string scalar_on(pg::PgConn& conn, const std::string& text) {
  auto r = pg_test::exec_on(conn, text);
  if (!r.ok()) return "error: " + r.error().text();
  return pg::first_cell(*r).value_or("");
}

// The lease ends when this returns, so the connection is back with its pool before the caller
// reads an idle count.
std::string scalar_pooled(pg::Pools& pools, const std::string& db, const std::string& text) {
  auto conn = run(pools.get(db));
  if (!conn.ok()) return "error: " + conn.error().text();
  return scalar_on(**conn, text);
}

class PgConnect : public ::testing::Test {
 protected:
  // Each test starts from the server's plain profile and changes a copy of it. server_profile
  // turns TLS off, so a test that wants TLS must set ssl_mode itself.
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("pg", url);
    auto p = pg_test::server_profile(url);
    ASSERT_TRUE(p);
    profile_ = p->first;
    password_ = p->second;
  }
  config::ConnectionConfig profile_;
  std::string password_;
};

TEST_F(PgConnect, TlsModesNegotiateAsTheProfileAsks) {
  auto ca = tavix_test::server_ca();
  struct Case {
    const char* name;
    config::SslMode mode;
    std::string host;
    std::optional<std::string> ca_file;  // SSL_CERT_FILE: the trust store verify-full uses
    bool connects;
    const char* ssl;  // pg_stat_ssl.ssl of the session
  };
  const Case kCases[] = {
      {"disable", config::SslMode::Disable, "127.0.0.1", std::nullopt, true, "false"},
      {"prefer", config::SslMode::Prefer, "127.0.0.1", std::nullopt, true, "true"},
      {"require takes the self-signed chain", config::SslMode::Require, "127.0.0.1", std::nullopt, true, "true"},
      {"verify-full against the system store", config::SslMode::VerifyFull, "127.0.0.1", std::nullopt, false, ""},
      {"verify-full with the test CA", config::SslMode::VerifyFull, "127.0.0.1", ca, true, "true"},
      {"verify-full with the test CA by name", config::SslMode::VerifyFull, "localhost", ca, true, "true"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.ca_file && !ca) GTEST_SKIP() << "no test CA";
    // Must be in place before connect runs, and is declared inside the loop so that it belongs to
    // one case only.
    ScopedEnv trust("SSL_CERT_FILE", c.ca_file);
    auto profile = profile_;
    profile.ssl_mode = c.mode;
    profile.host = c.host;
    auto connected = connect(profile, password_);
    // The error is read only on the failed side, since a Result that holds a connection has no
    // error to print.
    ASSERT_EQ(connected.ok(), c.connects) << (connected.ok() ? "" : connected.error().text());
    if (!connected.ok()) continue;
    EXPECT_TRUE(connected->version.starts_with("PostgreSQL 15.")) << connected->version;
    // "PostgreSQL " is 11 characters long, so the search starts at the version number itself: in
    // "PostgreSQL 15.4" offset 11 is the "1". A further space would mean that the build and
    // platform text of the server's long version string was left in.
    EXPECT_EQ(connected->version.find(' ', 11), std::string::npos) << connected->version;
    // Asks the server about the very session that runs the query, so the check does not rest on
    // what the client believes it negotiated. The cast to text gives "true" or "false" rather than
    // "t" or "f".
    EXPECT_EQ(
        scalar_pooled(*connected->pools, "postgres", "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()"),
        c.ssl);
  }
}

TEST_F(PgConnect, FirstConnectionGoesToTheProfileDatabaseOrPostgres) {
  auto connected = connect(profile_, password_);
  ASSERT_TRUE(connected.ok()) << connected.error().text();
  // connect leaves its first connection idle in the pools it returns, filed under the database it
  // went to. This must be read before the queries below borrow that connection.
  EXPECT_EQ(connected->pools->idle_count("postgres"), 1u);
  EXPECT_EQ(scalar_pooled(*connected->pools, "postgres", "SELECT current_database()"), "postgres");
  EXPECT_EQ(scalar_pooled(*connected->pools, "postgres", "SELECT current_setting('application_name')"), "Tavix");
}

TEST_F(PgConnect, UnixSocketFolderAsHost) {
  auto ca = tavix_test::server_ca();
  if (!ca) GTEST_SKIP() << "test server folder unknown";
  // The server's folder is found from the CA file: two levels up from the file, then down into pg.
  const auto folder = std::filesystem::path(*ca).parent_path().parent_path() / "pg";
  // PostgreSQL names its socket file after the port, so port 5432 would give .s.PGSQL.5432. The
  // port therefore still matters when the host is a folder.
  const auto socket = folder / (".s.PGSQL." + std::to_string(profile_.port));
  if (!std::filesystem::exists(socket)) GTEST_SKIP() << "no socket " << socket;
  auto profile = profile_;
  profile.host = folder.string();
  auto connected = connect(profile, password_);
  ASSERT_TRUE(connected.ok()) << connected.error().text();
  // inet_client_addr() is NULL for a session over a Unix socket, and coalesce turns that into the
  // word expected here. A connection that went over TCP would show an address instead.
  EXPECT_EQ(scalar_pooled(*connected->pools, "postgres", "SELECT coalesce(inet_client_addr()::text, 'socket')"),
            "socket");
}

TEST_F(PgConnect, FailuresReadAsPlainSentences) {
  struct Case {
    const char* name;
    std::string user, password, database;
    std::uint16_t port;
    tavix_core::Error::Kind kind;
    const char* starts;
  };
  // The empty password case has an empty beginning to match, which fits any text, so there only
  // the error's kind is checked. The last case needs port 1 to have no listener.
  const Case kCases[] = {
      {"wrong password", profile_.user, "not-the-password", "", profile_.port, tavix_core::Error::Kind::Friendly,
       "Authentication failed: password authentication failed for user"},
      {"empty password is not sent", profile_.user, "", "", profile_.port, tavix_core::Error::Kind::Io, ""},
      {"unknown database", profile_.user, password_, "tavix_no_such_db", profile_.port,
       tavix_core::Error::Kind::Friendly, "database \"tavix_no_such_db\" does not exist. Check the database name"},
      {"nothing listening", profile_.user, password_, "", 1, tavix_core::Error::Kind::Friendly, "Connection refused"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto profile = profile_;
    profile.user = c.user;
    profile.database = c.database;
    profile.port = c.port;
    auto connected = connect(profile, c.password);
    ASSERT_FALSE(connected.ok());
    EXPECT_EQ(connected.error().kind(), c.kind) << connected.error().text();
    EXPECT_TRUE(connected.error().text().starts_with(c.starts)) << connected.error().text();
  }
}

// The server names what the client sent, byte for byte: the text must
// still be UTF-8 (invalid bytes as U+FFFD).
TEST_F(PgConnect, ConnectErrorsAreUtf8WhateverTheServerSent) {
  auto profile = profile_;
  // Neither byte can occur in UTF-8. The underscore after \xfe also ends the escape: a "d" or "b"
  // straight after it would be read as further hex digits.
  profile.database = "tavix_\xff\xfe_db";
  auto connected = connect(profile, password_);
  ASSERT_FALSE(connected.ok());
  const std::string& text = connected.error().text();
  EXPECT_TRUE(tavix_core::chars::is_valid_utf8(text)) << text;
  // EF BF BD is U+FFFD in UTF-8. The match stops after one of them, so it does not fix how many
  // replace the two bad bytes.
  EXPECT_NE(text.find("tavix_\xEF\xBF\xBD"), std::string::npos) << text;
}

TEST_F(PgConnect, SilentServerTimesOut) {
  // A listener that never answers: the start-up message waits forever.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port stays 0 and the kernel picks a free one; getsockname reads it back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes TCP handshakes for a listening socket even if accept is never called. The
  // client therefore connects, and the wait falls on the server's answer.
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  auto settings = pg::settings_for(profile_, password_);
  settings.port = ntohs(addr.sin_port);
  // Keeps the wait short; this limit, not the test, must end the attempt.
  settings.connect_timeout = std::chrono::seconds(1);
  auto pools = pg::Pools::create(settings, nullptr, false, config::SslMode::Disable);
  // The listener has to stay open until this returns. Closed earlier, it would refuse or reset the
  // connection and the error would not be a timeout.
  auto opened = run(pools->open("postgres"));
  ::close(fd);
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().text().starts_with("Timed out")) << opened.error().text();
}

// One database serves the whole suite, because creating one is slow work for the server, while
// each test builds pools of its own.
class PgPools : public ::testing::Test {
 protected:
  // Ownership passes to the raw static pointer, and TearDownTestSuite deletes it, which drops the
  // database. It is null when no server is configured, and deleting null does nothing.
  static void SetUpTestSuite() { db_ = pg_test::open_test_database("pgpool").release(); }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("pg", url);
    ASSERT_NE(db_, nullptr);
  }
  // New pools start with no idle connections, so the counts in a test depend on that test alone
  // and not on db_'s own pools.
  std::shared_ptr<pg::Pools> fresh_pools(bool read_only = false) const {
    auto profile = db_->profile();
    profile.read_only = read_only;
    return pg::Pools::create(pg::settings_for(profile, db_->password()), nullptr, read_only, config::SslMode::Disable);
  }
  static pg_test::TestDatabase* db_;
};
pg_test::TestDatabase* PgPools::db_ = nullptr;

TEST_F(PgPools, ReadOnlyProfilesRefuseWritesOnTheServer) {
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "read-write");
    auto pools = fresh_pools(read_only);
    auto conn = run(pools->get(db_->name()));
    ASSERT_TRUE(conn.ok()) << conn.error().text();
    // The setting is asked of the server, so the refusal below comes from PostgreSQL and not from
    // a check of the statement's text in the client.
    EXPECT_EQ(scalar_on(**conn, "SHOW default_transaction_read_only"), read_only ? "on" : "off");
    const std::string table = tavix_test::make_name("ro");
    auto created = pg_test::exec_on(**conn, fmt::format("CREATE TABLE {} (a int)", table));
    EXPECT_EQ(created.ok(), !read_only);
    if (!created.ok()) {
      EXPECT_EQ(created.error().kind(), tavix_core::Error::Kind::Server);
      EXPECT_EQ(created.error().text(), "ERROR (25006): cannot execute CREATE TABLE in a read-only transaction");
    } else {
      EXPECT_TRUE(pg_test::exec_on(**conn, fmt::format("DROP TABLE {}", table)).ok());
    }
  }
}

TEST_F(PgPools, ReusesTheNewestAndKeepsSixPerDatabase) {
  auto pools = fresh_pools();
  std::vector<pg::Pooled> lent;
  // The leases are held together, so none can be reused and seven separate connections are opened.
  for (int i = 0; i < 7; ++i) {
    auto conn = run(pools->get(db_->name()));
    ASSERT_TRUE(conn.ok()) << conn.error().text();
    EXPECT_EQ(std::to_string((*conn)->backend_pid), scalar_on(**conn, "SELECT pg_backend_pid()"));
    lent.push_back(std::move(conn).value());
  }
  // The check against this pid relies on clear() giving the leases back from front to back: the
  // seventh then meets a list that already holds six.
  const std::uint32_t last_pid = lent.back()->backend_pid;
  lent.clear();  // the seventh one returned is closed
  EXPECT_EQ(pools->idle_count(db_->name()), 6u);
  EXPECT_EQ(pools->idle_count("postgres"), 0u);
  {
    auto again = run(pools->get(db_->name()));
    ASSERT_TRUE(again.ok());
    EXPECT_NE((*again)->backend_pid, last_pid);  // the last returned was the one dropped
    // One of the six is out on loan, which leaves five; it returns at the end of this block and
    // the count is six again below.
    EXPECT_EQ(pools->idle_count(db_->name()), 5u);
  }
  // Another database keeps its own list; names are exact.
  { auto other = run(pools->get("postgres")); }
  EXPECT_EQ(pools->idle_count("postgres"), 1u);
  EXPECT_EQ(pools->idle_count("Postgres"), 0u);
  EXPECT_EQ(pools->idle_count(db_->name()), 6u);
}

TEST_F(PgPools, ClosedPoolsStillLendButKeepNothing) {
  auto pools = fresh_pools();
  auto held = run(pools->get(db_->name()));
  ASSERT_TRUE(held.ok());
  { auto idle = run(pools->get(db_->name())); }
  EXPECT_EQ(pools->idle_count(db_->name()), 1u);
  // Drops the idle connection but not the one still lent. When held is given up below, it finds
  // closed pools and is not kept either.
  pools->close();
  EXPECT_EQ(pools->idle_count(db_->name()), 0u);
  { auto dropped = std::move(held).value(); }
  EXPECT_EQ(pools->idle_count(db_->name()), 0u);
  auto fresh = run(pools->get(db_->name()));
  ASSERT_TRUE(fresh.ok()) << fresh.error().text();
  EXPECT_EQ(scalar_on(**fresh, "SELECT 1"), "1");
}

TEST_F(PgPools, TerminatedConnectionIsReplaced) {
  auto pools = fresh_pools();
  std::uint32_t pid = 0;
  {
    auto conn = run(pools->get(db_->name()));
    ASSERT_TRUE(conn.ok());
    pid = (*conn)->backend_pid;
  }
  ASSERT_EQ(pools->idle_count(db_->name()), 1u);
  // Sent over db_'s own pools, because a backend can't be asked to report on its own end.
  EXPECT_EQ(db_->scalar(fmt::format("SELECT pg_terminate_backend({})::text", pid)), "true");
  // The connection's task sees the server hang up.
  auto conn = run(pools->get(db_->name()));
  // Waits up to 500 times 10 ms, about five seconds. Two outcomes are fine: the pool had already
  // noticed the hang-up and lent a new connection, or it lent the old one, which must then turn
  // closed.
  for (int i = 0; i < 500 && (*conn)->backend_pid == pid && !(*conn)->is_closed(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if ((*conn)->backend_pid == pid) {
    ASSERT_TRUE((*conn)->is_closed());
    // get runs before the assignment gives up the old lease, so the dead connection is still out
    // at that moment and can't be the one lent.
    conn = run(pools->get(db_->name()));  // the dead one is dropped, not lent
  }
  ASSERT_TRUE(conn.ok()) << conn.error().text();
  EXPECT_NE((*conn)->backend_pid, pid);
  EXPECT_EQ(scalar_on(**conn, "SELECT 2"), "2");
}

// Leases taken one after another while the connection is idle pass its
// watching task by: each gets its own answer, and the task watches again
// after them.
TEST_F(PgPools, QuickLeasesLeaveTheHangUpWatchInPlace) {
  auto pools = fresh_pools();
  for (int i = 0; i < 50; ++i) {
    auto rows = run(pg::query_text(*pools, db_->name(), fmt::format("SELECT {}", i)));
    ASSERT_TRUE(rows.ok()) << rows.error().text();
    ASSERT_EQ(rows->s(0, 0), std::to_string(i));
  }
  // A single idle connection after fifty queries shows that they shared it, which is what puts its
  // watching task to the test.
  ASSERT_EQ(pools->idle_count(db_->name()), 1u);
  std::uint32_t pid = 0;
  {
    auto conn = run(pools->get(db_->name()));
    ASSERT_TRUE(conn.ok());
    pid = (*conn)->backend_pid;
  }
  EXPECT_EQ(db_->scalar(fmt::format("SELECT pg_terminate_backend({})::text", pid)), "true");
  auto conn = run(pools->get(db_->name()));
  ASSERT_TRUE(conn.ok());
  for (int i = 0; i < 500 && (*conn)->backend_pid == pid && !(*conn)->is_closed(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Passes if the dead connection was replaced at once or noticed while lent. If the watch had
  // been lost, the old pid would stay and look open.
  EXPECT_TRUE((*conn)->backend_pid != pid || (*conn)->is_closed());
}

TEST_F(PgPools, ConnectionLeftInATransactionIsNotKept) {
  auto pools = fresh_pools();
  {
    auto conn = run(pools->get(db_->name()));
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(pg_test::exec_on(**conn, "BEGIN").ok());
  }
  // Keeping it would hand the next borrower someone else's open transaction.
  EXPECT_EQ(pools->idle_count(db_->name()), 0u);
  {
    auto conn = run(pools->get(db_->name()));
    // A transaction that was begun and ended within the lease does no harm, so this connection is
    // kept.
    ASSERT_TRUE(pg_test::exec_on(**conn, "BEGIN; COMMIT").ok());
  }
  EXPECT_EQ(pools->idle_count(db_->name()), 1u);
}

TEST_F(PgPools, PingAndFirstCell) {
  auto pools = fresh_pools();
  EXPECT_TRUE(run(pg::ping(*pools, db_->name())).ok());
  EXPECT_TRUE(run(pg::ping(*pools, "")).ok());
  // The ping with an empty name went to postgres, as its idle connection shows.
  EXPECT_EQ(pools->idle_count("postgres"), 1u);
  auto conn = run(pools->get(db_->name()));
  auto answer = pg_test::exec_on(**conn, "SELECT NULL UNION ALL SELECT 'b' UNION ALL SELECT 'c'; SELECT 'd'");
  ASSERT_TRUE(answer.ok());
  // The NULL in the first row is passed over: of NULL, b, c and then d, the answer is b. With
  // nothing but a NULL there is no value at all.
  EXPECT_EQ(pg::first_cell(*answer), "b");
  auto none = pg_test::exec_on(**conn, "SELECT NULL::text");
  EXPECT_EQ(pg::first_cell(*none), std::nullopt);
}

}  // namespace
