// The pool: dead connections replaced, used ones reset before reuse, the
// cap with its waiters, idle ones swept.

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

TEST_F(PoolTest, ConnectionThatMovedAwayWithoutADefaultDatabaseIsClosed) {
  config::ConnectionConfig no_db = profile_;
  no_db.database.clear();
  auto p = Pool::create(no_db, password_);
  {
    auto c = take(p);
    x(c, "USE " + quote_ident(database_));
  }
  ASSERT_TRUE(eventually([&] { return p->open_count() == 0; }));
  EXPECT_EQ(p->idle_count(), 0u);
  EXPECT_EQ(q(take(p), "SELECT DATABASE()").rows.at(0).at(0), std::nullopt);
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
