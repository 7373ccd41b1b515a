// The pool: dead connections replaced, used ones reset before reuse (and
// taken again by their database), the cap with its waiters, idle ones swept.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <utility>

#include "server_fixture.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mysql::testing {
namespace {

using PoolTest = MysqlServerTest;

// read_pooled's rows, kept.
Result<TextRows> read(const std::shared_ptr<Pool>& p, std::string sql) {
  auto rows = std::make_shared<TextRows>();
  auto sink = [rows](TextRowView row) { append_row(*rows, row); };
  Status read = sync(read_pooled(p, std::move(sql), std::move(sink)));
  if (!read.ok()) return std::move(read).error();
  return *rows;
}

// This process's socket whose local TCP port is `port`; -1 when none.
int socket_on_port(std::uint16_t port) {
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_storage at{};
    socklen_t size = sizeof at;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) continue;
    if (at.ss_family == AF_INET && ntohs(reinterpret_cast<sockaddr_in*>(&at)->sin_port) == port) return fd;
    if (at.ss_family == AF_INET6 && ntohs(reinterpret_cast<sockaddr_in6*>(&at)->sin6_port) == port) return fd;
  }
  return -1;
}

TEST_F(PoolTest, KilledIdleConnectionIsReplaced) {
  auto p = pool();
  std::uint32_t first_id = 0;
  {
    auto c = take(p);
    first_id = c->id();
    q(c, "SELECT 1");
  }
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  ASSERT_TRUE(sync(kill(p, first_id, true)).ok());
  auto again = take(p);
  EXPECT_NE(again->id(), first_id);
  EXPECT_EQ(q(again, "SELECT 2").s(0, 0), "2");
  EXPECT_EQ(p->open_count(), 1u);
}

TEST_F(PoolTest, ReturnedConnectionIsResetBeforeReuse) {
  auto p = pool();
  auto other = take(p);
  x(other, "CREATE TABLE t (a INT) ENGINE=InnoDB");
  x(other, "SET SESSION lock_wait_timeout = 5");
  std::uint32_t id = 0;
  {
    auto c = take(p);
    id = c->id();
    x(c, "SET @marker = 5");
    x(c, "SET SESSION sql_mode = 'ANSI_QUOTES'");
    x(c, "START TRANSACTION");
    x(c, "INSERT INTO t VALUES (1)");
    x(c, "USE information_schema");
  }
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  {
    auto c = take(p);
    ASSERT_EQ(c->id(), id);  // the same connection
    const TextRows state = q(c, "SELECT @marker, DATABASE(), @@session.sql_mode LIKE '%ANSI_QUOTES%'");
    EXPECT_EQ(state.rows.at(0).at(0), std::nullopt);
    EXPECT_EQ(state.s(0, 1), database_);
    EXPECT_EQ(state.s(0, 2), "0");
    EXPECT_EQ(q(c, "SELECT COUNT(*) FROM t").s(0, 0), "0");  // rolled back
    EXPECT_EQ(q(c, "SELECT @@character_set_client").s(0, 0), "utf8mb4");
    x(c, "LOCK TABLES t WRITE");
  }
  // The lock goes with the reset: another connection can write.
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  x(other, "INSERT INTO t VALUES (2)");
}

// The session's counters show whether a reset ran: it zeroes them. Reads
// on a taken connection, and the server tab's reads (on the poll thread).
TEST_F(PoolTest, ReadsGoBackWithoutAResetUnlessTheyLeftSomething) {
  struct Case {
    const char* name;
    const char* last;  // run after three plain reads
    bool fails;
    bool reset;
  };
  const Case cases[] = {
      {"plain reads", "SELECT 4", false, false},
      {"a read that failed", "SELECT * FROM no_such_table", true, true},
      {"a statement that left a transaction open", "START TRANSACTION", false, true},
  };
  auto pooled = [](const std::shared_ptr<Pool>& p, const char* sql) {
    auto read = spawn(poll_executor(), read_pooled(p, sql, [](TextRowView) {})).block_on();
    return read.ok() && read->ok();
  };
  for (const bool server_read : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(server_read ? "read_pooled: " : "read_text: ") + k.name);
      auto p = pool();
      std::uint32_t id = 0;
      {
        auto c = take(p);
        id = c->id();
        if (server_read) c.reset();
        for (const char* read : {"SELECT 1", "SELECT 2", "SELECT 3"}) {
          ASSERT_TRUE(server_read ? pooled(p, read) : sync(read_text(c, read)).ok());
        }
        EXPECT_EQ(server_read ? pooled(p, k.last) : sync(read_text(c, k.last)).ok(), !k.fails);
      }
      ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
      auto c = take(p);
      ASSERT_EQ(c->id(), id);
      const TextRows state = q(c,
                               "SELECT @@in_transaction, (SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                               "WHERE VARIABLE_NAME = 'COM_SELECT')");
      EXPECT_EQ(state.s(0, 0), "0");
      EXPECT_EQ(state.n(0, 1) >= 3, !k.reset) << "selects counted: " << state.s(0, 1);
    }
  }
}

// USE and select_db count in the session's status; the reset zeroes it.
constexpr const char* kDatabaseSwitches =
    "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'COM_CHANGE_DB'";

TEST_F(PoolTest, ConsoleConnectionHandedBackKeepsOnlyItsDatabase) {
  auto p = pool();
  const std::string other = database_ + "_o";
  const std::string third = database_ + "_t";
  {
    auto c = take(p);
    x(c, "CREATE DATABASE " + quote_ident(other));
    x(c, "CREATE DATABASE " + quote_ident(third));
    x(c, "CREATE TABLE " + quote_ident(other) + ".t (a INT) ENGINE=InnoDB");
  }
  struct Case {
    const char* name;
    std::string database;  // asked for when taken again
    const char* switches;
  };
  const Case cases[] = {{"the same database: no USE", other, "0"}, {"another database: switched", third, "1"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
    std::uint32_t id = 0;
    {
      auto opened = sync(open_conn(p, other));
      ASSERT_TRUE(opened.ok()) << opened.error().text();
      id = opened->id;
      for (const char* dirt : {"SET @marker = 5", "SET SESSION sql_mode = 'ANSI_QUOTES'", "SET NAMES latin1",
                               "CREATE TEMPORARY TABLE tmp (a INT)", "START TRANSACTION", "INSERT INTO t VALUES (1)"})
        x(opened->conn, dirt);
    }
    ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
    auto again = sync(open_conn(p, k.database));
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ(again->database, k.database);
    EXPECT_EQ(again->id, id);  // no login
    EXPECT_EQ(p->open_count(), 1u);
    const TextRows state = q(again->conn,
                             "SELECT DATABASE(), @marker IS NULL, @@session.sql_mode LIKE '%ANSI_QUOTES%', "
                             "@@character_set_client, CONNECTION_ID()");
    EXPECT_EQ(state.s(0, 0), k.database);
    EXPECT_EQ(state.s(0, 1), "1");
    EXPECT_EQ(state.s(0, 2), "0");
    EXPECT_EQ(state.s(0, 3), "utf8mb4");
    EXPECT_EQ(state.n(0, 4), id);
    EXPECT_EQ(q(again->conn, kDatabaseSwitches).s(0, 0), k.switches);
    EXPECT_EQ(q(again->conn, "SELECT COUNT(*) FROM " + quote_ident(other) + ".t").s(0, 0), "0");  // rolled back
    x(again->conn, "CREATE TEMPORARY TABLE tmp (a INT)");  // the old one went with the reset
  }
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  auto c = take(p);
  x(c, "DROP DATABASE " + quote_ident(other));
  x(c, "DROP DATABASE " + quote_ident(third));
}

TEST_F(PoolTest, ConnectionInTheAskedDatabaseIsTakenFirst) {
  auto p = pool();
  const std::string other = database_ + "_o";
  x(take(p), "CREATE DATABASE " + quote_ident(other));
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  std::uint32_t in_other = 0;
  {
    auto a = sync(open_conn(p, other));
    auto b = sync(open_conn(p, database_));
    ASSERT_TRUE(a.ok() && b.ok());
    in_other = a->id;
    x(a->conn, "SELECT 1");
    a->conn.reset();
    ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  }
  // The other link came back last; the one in `other` is still the one taken.
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 2; }));
  auto again = sync(open_conn(p, other));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->id, in_other);
  EXPECT_EQ(q(again->conn, kDatabaseSwitches).s(0, 0), "0");
  x(again->conn, "DROP DATABASE " + quote_ident(other));
}

TEST_F(PoolTest, ConnectionThatMovedAwayWithoutADefaultDatabaseIsKept) {
  config::ConnectionConfig no_db = profile_;
  no_db.database.clear();
  auto p = Pool::create(no_db, password_);
  std::uint32_t id = 0;
  {
    auto c = take(p);
    id = c->id();
    x(c, "USE " + quote_ident(database_));
  }
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  EXPECT_EQ(p->open_count(), 1u);
  {
    auto opened = sync(open_conn(p, database_));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->id, id);
    EXPECT_EQ(opened->database, database_);
    EXPECT_EQ(q(opened->conn, kDatabaseSwitches).s(0, 0), "0");
  }
  ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
  // Asked for no database, it is in none again (logged in anew on the same connection).
  auto bare = take(p);
  const TextRows state = q(bare, "SELECT DATABASE(), CONNECTION_ID(), @@character_set_client");
  EXPECT_EQ(state.rows.at(0).at(0), std::nullopt);
  EXPECT_EQ(state.n(0, 1), id);
  EXPECT_EQ(state.s(0, 2), "utf8mb4");
  EXPECT_EQ(p->open_count(), 1u);
}

TEST_F(PoolTest, WaitersGetConnectionsInTurnAtTheCap) {
  PoolOptions options;
  options.max_connections = 1;
  auto p = pool(options);
  auto held = take(p);
  auto waiting = spawn(conn(p));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(waiting.is_finished());
  const std::uint32_t id = held->id();
  held.reset();
  auto got = waiting.block_on();
  ASSERT_TRUE(got.ok() && got->ok());
  EXPECT_EQ((**got)->id(), id);
  EXPECT_EQ(p->open_count(), 1u);

  // Closing the pool wakes a waiter with an error.
  auto late = spawn(conn(p));
  p->close();
  auto refused = late.block_on();
  ASSERT_TRUE(refused.ok());
  ASSERT_FALSE(refused->ok());
  EXPECT_EQ(refused->error().text(), "The connection pool is closed");
}

TEST_F(PoolTest, IdleConnectionsAreSwept) {
  PoolOptions options;
  options.idle_timeout = std::chrono::seconds(0);
  options.sweep_interval = std::chrono::seconds(1);
  auto p = pool(options);
  take(p);
  take(p);
  EXPECT_TRUE(eventually([&] { return p->open_count() == 0; }));
}

// The server-wide reads take an idle connection without a ping: one the
// server closed while it was idle is replaced, and so is one whose send
// fails, and the read still succeeds, its statement sent once.
TEST_F(PoolTest, ServerReadsReplaceAConnectionThatDiedIdle) {
  auto admin = pool();
  auto watcher = take(admin);
  auto gone = [&](std::uint64_t id) {
    return q(watcher, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id)).s(0, 0) ==
           "0";
  };
  int writer = -1;
  struct Case {
    const char* name;
    std::function<void(const std::shared_ptr<Pool>&, std::uint32_t)> kill;
  };
  const Case cases[] = {
      {"killed from another connection",
       [&](const std::shared_ptr<Pool>& p, std::uint32_t id) {
         ASSERT_TRUE(sync(kill(p, id, true)).ok());
         ASSERT_TRUE(eventually([&] { return gone(id); }));
       }},
      {"timed out by the server",
       [&](const std::shared_ptr<Pool>& p, std::uint32_t id) {
         {
           auto c = take(p);
           ASSERT_EQ(c->id(), id);
           // Read as a statement that leaves nothing, so no reset undoes it.
           ASSERT_TRUE(sync(read_text(c, "SET SESSION wait_timeout = 1")).ok());
         }
         ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
         ASSERT_TRUE(eventually([&] { return gone(id); }));
       }},
      {"a send that fails (its socket shows nothing)",
       [&](const std::shared_ptr<Pool>&, std::uint32_t id) {
         const std::string host =
             q(watcher, "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id)).s(0, 0);
         const int fd = socket_on_port(static_cast<std::uint16_t>(std::stoi(host.substr(host.rfind(':') + 1))));
         ASSERT_GE(fd, 0) << host;
         // An empty pipe in the socket's place: nothing to read, no send goes.
         int ends[2];
         ASSERT_EQ(::pipe(ends), 0);
         ASSERT_GE(::dup2(ends[0], fd), 0);
         ::close(ends[0]);
         writer = ends[1];  // open, or the pipe reads as ended
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto p = pool();
    auto first = read(p, "SELECT CONNECTION_ID()");
    ASSERT_TRUE(first.ok()) << first.error().text();
    const auto id = static_cast<std::uint32_t>(first->n(0, 0));
    ASSERT_TRUE(eventually([&] { return p->idle_count() == 1; }));
    k.kill(p, id);
    auto again = read(p, "SELECT CONNECTION_ID()");
    ASSERT_TRUE(again.ok()) << again.error().text();
    ASSERT_EQ(again->rows.size(), 1u);
    EXPECT_NE(again->n(0, 0), id);
    EXPECT_TRUE(eventually([&] { return p->open_count() == 1; }));
    if (writer >= 0) ::close(std::exchange(writer, -1));
  }
}

// A statement that reached the server is never sent again: not when its
// connection dies before the answer, nor when the answer is late (the
// connection is then closed). On the workers and on the poll thread, where
// the server tab runs them.
TEST_F(PoolTest, ServerReadsNeverSendAStatementTwice) {
  auto watcher = take(pool());
  // Marked apart each time: a sleep whose read gave up runs on.
  std::string marked;
  int round = 0;
  auto running = [&] {
    return q(watcher, "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = '" + marked + "'");
  };
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool kill;
  };
  const Case cases[] = {{"killed while it runs", kConnectLimit, true},
                        {"no answer within the limit", std::chrono::milliseconds(300), false}};
  const std::pair<const char*, asio::any_io_executor> places[] = {{"on the workers", runtime().get_executor()},
                                                                  {"on the poll thread", poll_executor()}};
  for (const auto& [where, executor] : places) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(where) + ": " + k.name);
      marked = "SELECT SLEEP(5) AS " + quote_ident(database_ + "_" + std::to_string(++round));
      auto p = pool();
      auto rows = std::make_shared<TextRows>();
      auto sink = [rows](TextRowView row) { append_row(*rows, row); };
      const auto start = std::chrono::steady_clock::now();
      auto reading = std::async(std::launch::async, [&, ex = executor] {
        auto read = spawn(ex, read_pooled(p, marked, sink, k.limit)).block_on();
        return read.ok() ? std::move(read).value() : Status(std::move(read).error());
      });
      if (k.kill) {
        ASSERT_TRUE(eventually([&] { return running().rows.size() == 1; }));
        ASSERT_TRUE(sync(kill(p, running().n(0, 0), true)).ok());
      }
      // Sent again (or waited for), the sleep would run its 5 s and succeed.
      EXPECT_FALSE(reading.get().ok());
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
      EXPECT_TRUE(rows->rows.empty());
      EXPECT_TRUE(eventually([&] { return p->open_count() == 0; }));
    }
  }
}

}  // namespace
}  // namespace tavix_core::driver::mysql::testing
