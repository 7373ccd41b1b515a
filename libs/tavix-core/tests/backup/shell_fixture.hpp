#pragma once
// The fixture of runs against the MariaDB test server through the MySQL
// Shell stand-in: a temporary home, the stand-in's scenario, record and
// attempt-counter files, and one connection for setting up and checking.
// Include where FAKE_MYSQLSH_PATH names the stand-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backup_kit.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/json/parse.hpp"
#include "test_support.hpp"

namespace backup_kit {

class ShellRun : public ::testing::Test {
 public:
  ShellRun()
      : shell_("TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH),
        scenario_env_("FAKE_MYSQLSH_SCENARIO", (home_.path() / "scenario.json").string()),
        record_env_("FAKE_MYSQLSH_RECORD", (home_.path() / "record.jsonl").string()),
        state_env_("FAKE_MYSQLSH_STATE", (home_.path() / "state").string()),
        ca_env_("SSL_CERT_FILE", tavix_test::server_ca().value_or("/etc/ssl/certs/ca-certificates.crt")) {}

  /// Fills creds_ and conn_ from the MariaDB test server; callers return
  /// when it did not (HasFatalFailure or IsSkipped).
  void connect() {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    creds_ = {parsed->first, parsed->second};
    creds_.profile.name = "Test DB";
    auto c = sync(tavix_core::backup::db::connect(creds_));
    ASSERT_TRUE(c.ok()) << c.error().text();
    conn_ = *c;
  }
  bool ready() const { return !HasFatalFailure() && !IsSkipped(); }

  void exec(const std::string& sql) {
    auto r = sync(tavix_core::backup::db::strings(conn_, sql));
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }

  void scenario(const std::string& text) { std::ofstream(home_.path() / "scenario.json") << text; }
  /// The stand-in's attempts for the next runs, one JSON array each.
  void attempts(const std::vector<std::string>& list) {
    std::string text = R"({"attempts": [)";
    for (std::size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + list[i];
    scenario(text + "]}");
  }

  /// The stand-in's recorded calls, one JSON object each.
  std::vector<tavix_core::json::Value> calls() {
    std::vector<tavix_core::json::Value> out;
    std::ifstream in(home_.path() / "record.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(tavix_core::json::parse(line).value());
    return out;
  }
  static const tavix_core::json::Value* opt(const tavix_core::json::Value& call, std::string_view key) {
    const tavix_core::json::Value* o = call.as_object().find("opts");
    return o && o->is_object() ? o->as_object().find(key) : nullptr;
  }

  tavix_test::TempHome home_;
  tavix_test::ScopedEnv shell_, scenario_env_, record_env_, state_env_, ca_env_;
  tavix_core::backup::types::Credentials creds_;
  std::shared_ptr<tavix_core::backup::db::Connection> conn_;
  std::string name_;
  std::shared_ptr<tavix_core::backup::job::Job> job_;
};

}  // namespace backup_kit
