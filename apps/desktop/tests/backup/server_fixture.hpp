#pragma once
// The fixture of backup tab tests against the MariaDB test server: a
// temporary home with its own schedules and history, one connection for
// setting up and checking, and a connection store holding the profile.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tavix/backup/db.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"

namespace backup_app_test {

class ServerTab : public ::testing::Test {
 protected:
  /// Fills creds_ and conn_ from the test server; callers return when it
  /// did not (HasFatalFailure or IsSkipped).
  void connect() {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    creds_ = {parsed->first, parsed->second};
    auto c = tavix_core::block_on(tavix_core::backup::db::connect(creds_));
    ASSERT_TRUE(c.ok() && c->ok());
    conn_ = c->value();
  }
  bool ready() const { return !HasFatalFailure() && !IsSkipped(); }
  /// Names the profile and saves it with its password in a new store.
  void store_profile(const char* id, const char* name) {
    creds_.profile.id = id;
    creds_.profile.name = name;
    store_ = tavix_core::config::ConnectionStore::open_at(home_.path() / "connections.json",
                                                          tavix_core::memory_secret_store());
    ASSERT_TRUE(store_->save(creds_.profile, creds_.password).ok());
  }

  tavix_test::TempHome home_;
  tavix_test::ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
  tavix_test::ScopedEnv history_{"TAVIX_BACKUP_HISTORY", std::nullopt};
  tavix_test::ScopedEnv ca_{"SSL_CERT_FILE", tavix_test::server_ca().value_or("/etc/ssl/certs/ca-certificates.crt")};
  tavix_core::backup::types::Credentials creds_;
  std::shared_ptr<tavix_core::backup::db::Connection> conn_;
  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
};

}  // namespace backup_app_test
