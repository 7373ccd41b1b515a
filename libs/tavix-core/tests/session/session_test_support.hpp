#pragma once
// Sessions against the test servers: one fixture per engine, each test in a
// database of its own, and blocking helpers for the runtime's awaitables.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/awaitable.hpp>

#include "tavix/config/connection_config.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"

namespace session_test {

using namespace tavix_core;

/// Runs an awaitable on the runtime and waits for it (test thread only).
template <class T>
T sync(asio::awaitable<T> work) {
  auto outcome = block_on(std::move(work));
  if (!outcome.ok()) {
    ADD_FAILURE() << "task failed: " << outcome.error().text();
    std::abort();
  }
  if constexpr (!std::is_void_v<T>) return std::move(outcome).value();
}

/// Waits until the execution is done (a guard of 60 s against a hang).
void wait_done(const std::shared_ptr<Execution>& exec);

/// A run's execution once it is done.
std::shared_ptr<Execution> run_done(Console& console, std::vector<std::string> statements, RunOptions options = {});

/// The cell's text, "<null>" for NULL, "<none>" when absent.
std::string cell(const std::shared_ptr<ResultSet>& result, std::uint64_t row, std::size_t col);

/// Options that count every question as answered.
RunOptions confirmed();

/// "mysql" or "pg".
const char* server_name(Driver engine);

/// Engine fixture: a writable admin session and a fresh database `db_`,
/// dropped afterwards. `profile_` points at that database.
class EngineTest : public testing::TestWithParam<Driver> {
 protected:
  void SetUp() override;
  void TearDown() override;

  Driver engine() const { return GetParam(); }
  bool is_mysql() const { return GetParam() == Driver::Mysql; }

  /// A session for the profile (the fixture's password); fails the test on error.
  std::shared_ptr<Session> connect(const config::ConnectionConfig& profile);
  /// Runs setup SQL in the test database on the admin session.
  void setup(const std::string& sql);
  /// Rows of a query in the test database on the admin session.
  driver::TextRows rows(const std::string& sql);
  /// A console of `session` in the test database.
  std::shared_ptr<Console> console_of(const std::shared_ptr<Session>& session);
  /// Runs a SQL script file into `db` with the engine's own client (psql
  /// with ON_ERROR_STOP, mariadb); fails the test when the client does.
  void run_script(const std::string& db, const std::string& script);
  /// One text per row of the table in `db`, every column in a lossless
  /// form (PostgreSQL row text; MariaDB hex of each value), sorted.
  std::vector<std::string> table_rows(const std::string& db, const std::string& table);

  config::ConnectionConfig profile_;
  std::string password_;
  std::string db_;
  std::shared_ptr<Session> admin_;
};

/// Printable engine names for test parameters.
std::string engine_param_name(const testing::TestParamInfo<Driver>& info);

}  // namespace session_test
