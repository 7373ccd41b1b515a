// The pool: dead connections replaced, used ones reset before reuse (and
// taken again by their database), the cap with its waiters, idle ones swept.

#include "server_fixture.hpp"

namespace tavix_core::driver::mysql::testing {
namespace {

using PoolTest = MysqlServerTest;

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

// The session's counters show whether a reset ran: it zeroes them.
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
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto p = pool();
    std::uint32_t id = 0;
    {
      auto c = take(p);
      id = c->id();
      for (const char* read : {"SELECT 1", "SELECT 2", "SELECT 3"}) ASSERT_TRUE(sync(read_text(c, read)).ok());
      EXPECT_EQ(sync(read_text(c, k.last)).ok(), !k.fails);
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

}  // namespace
}  // namespace tavix_core::driver::mysql::testing
