#pragma once
// Shared pieces of the PostgreSQL driver tests: a database of their own on
// the test server and blocking calls into the runtime.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tavix/config/connection_config.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace pg_test {

namespace pg = tavix_core::driver::postgres;
using tavix_core::Result;

/// Runs a coroutine on the runtime and waits for it (test thread only).
template <class T>
T run(asio::awaitable<T> work) {
  auto r = tavix_core::block_on(std::move(work));
  if (!r.ok()) ADD_FAILURE() << "task failed: " << r.error().text();
  return std::move(r).value();
}

/// The test server's profile and password; none when no server runs.
std::optional<std::pair<tavix_core::config::ConnectionConfig, std::string>> server_profile(const std::string& url);

/// A database of the test group's own, created at set-up and dropped at
/// tear-down, with pools for it (a plain profile).
class TestDatabase {
 public:
  TestDatabase(tavix_core::config::ConnectionConfig profile, std::string password, const std::string& prefix);
  ~TestDatabase();

  const std::string& name() const { return name_; }
  /// The profile, its database set to this one.
  const tavix_core::config::ConnectionConfig& profile() const { return profile_; }
  const std::string& password() const { return password_; }
  pg::Pools& pools() const { return *pools_; }

  /// Runs a text on a pooled connection; fails the test on error.
  std::vector<pg::SimpleMessage> exec(const std::string& text) const;
  /// The first cell of a text's answer ("" when none).
  std::string scalar(const std::string& text) const;

 private:
  tavix_core::config::ConnectionConfig profile_;
  std::string password_;
  std::string name_;
  std::shared_ptr<pg::Pools> admin_;
  std::shared_ptr<pg::Pools> pools_;
};

/// A TestDatabase on the "pg" test server; null when none is configured.
std::unique_ptr<TestDatabase> open_test_database(const std::string& prefix);

/// Text run on a connection, blocking.
Result<std::vector<pg::SimpleMessage>> exec_on(pg::PgConn& conn, const std::string& text);

}  // namespace pg_test
