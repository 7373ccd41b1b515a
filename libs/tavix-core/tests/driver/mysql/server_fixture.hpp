#pragma once
// Shared set-up of the MySQL server tests: a profile for the test server
// and a database of the test group's own.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tavix/driver/mysql.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace tavix_core::driver::mysql::testing {

/// Runs an awaitable on the runtime and waits for it (the test thread is
/// not a runtime thread).
template <class T>
T sync(asio::awaitable<T> work) {
  Result<T> r = block_on(std::move(work));
  if (!r.ok()) throw std::runtime_error("task failed: " + r.error().text());
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

/// Waits (polling) until `done()` holds, for at most 10 s.
template <class F>
bool eventually(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

/// A test group's own database on the test server, dropped at the end.
class MysqlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    base_ = parsed->first;
    password_ = parsed->second;
    database_ = tavix_test::make_name("tvx_my");
    auto admin = Pool::create(base_, password_);
    auto c = sync(conn(admin));
    ASSERT_TRUE(c.ok()) << c.error().text();
    ASSERT_TRUE(sync(exec(*c, "CREATE DATABASE " + quote_ident(database_))).ok());
    profile_ = base_;
    profile_.database = database_;
    ready_ = true;
  }

  void TearDown() override {
    if (!ready_) return;
    auto admin = Pool::create(base_, password_);
    auto c = sync(conn(admin));
    if (c.ok()) (void)sync(exec(*c, "DROP DATABASE IF EXISTS " + quote_ident(database_)));
  }

  std::shared_ptr<Pool> pool(PoolOptions options = {}) { return Pool::create(profile_, password_, std::move(options)); }

  std::shared_ptr<Connection> take(const std::shared_ptr<Pool>& p) {
    auto c = sync(conn(p));
    if (!c.ok()) throw std::runtime_error(c.error().text());
    return *c;
  }

  /// Runs a statement (errors must not happen) and returns its rows.
  TextRows q(const std::shared_ptr<Connection>& c, std::string sql) {
    auto r = sync(query_text(c, sql));
    if (!r.ok()) throw std::runtime_error(sql + ": " + r.error().text());
    return *r;
  }

  void x(const std::shared_ptr<Connection>& c, std::string sql) {
    auto r = sync(exec(c, sql));
    if (!r.ok()) throw std::runtime_error(sql + ": " + r.error().text());
  }

  config::ConnectionConfig base_;
  config::ConnectionConfig profile_;
  std::string password_;
  std::string database_;
  bool ready_ = false;
};

}  // namespace tavix_core::driver::mysql::testing
