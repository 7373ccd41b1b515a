/*
 * Gives the workspace tests a bounded wait that keeps the event loop running, and direct access to
 * a test server by URL. The SQL helper splits the URL into profile and password, connects, runs
 * one text and disconnects, blocking throughout.
 */
#pragma once
// Helpers of the workspace tests that use the test servers.

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <string>
#include <utility>

#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/session.hpp"

namespace workspace_test {

inline bool wait_for(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

inline std::pair<tavix_core::config::ConnectionConfig, std::string> profile_of(const std::string& url) {
  auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
  EXPECT_TRUE(parsed.ok());
  auto [profile, password] = std::move(parsed).value();
  return {profile, password};
}

/// Runs SQL on a session of its own (setup and cleanup).
inline void admin(const std::string& url, const std::string& database, const std::string& sql) {
  auto [profile, password] = profile_of(url);
  auto session = tavix_core::block_on(tavix_core::Session::connect(profile, password));
  // There are two results, one around the other: the outer from block_on, the inner from
  // connecting. Both must be good before value() is used.
  ASSERT_TRUE(session.ok() && session->ok());
  auto done = tavix_core::block_on(session->value()->query_text(database, sql));
  ASSERT_TRUE(done.ok());
  ASSERT_TRUE(done->ok()) << sql << ": " << done->error().text();
  auto closed = tavix_core::block_on(session->value()->disconnect());
  (void)closed;
}

}  // namespace workspace_test
