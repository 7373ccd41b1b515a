#pragma once
// Sessions of the tests that watch and kill server work: a plain session, and
// a second one whose console sleeps.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/console.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/session.hpp"

namespace server_test {

using tavix_core::Session;
using tavix_core::config::ConnectionConfig;

inline std::shared_ptr<Session> open(const std::string& url, std::optional<std::string> database = std::nullopt,
                                     std::optional<std::pair<std::string, std::string>> login = std::nullopt) {
  auto parsed = ConnectionConfig::from_url(url);
  EXPECT_TRUE(parsed.ok());
  auto [profile, password] = std::move(parsed).value();
  if (database) profile.database = *database;
  if (login) {
    profile.user = login->first;
    password = login->second;
  }
  auto s = tavix_core::block_on(Session::connect(profile, password));
  EXPECT_TRUE(s.ok() && s->ok()) << (s.ok() && !s->ok() ? s->error().text() : std::string());
  return s.ok() && s->ok() ? s->value() : nullptr;
}

/// A second session whose console runs a long sleep.
struct Sleeper {
  std::shared_ptr<Session> session;
  std::shared_ptr<tavix_core::Console> console;
  std::shared_ptr<tavix_core::Execution> run;
  std::uint64_t id = 0;

  Sleeper(const std::string& url, bool pg, const char* sql = nullptr) {
    session = open(url);
    if (!session) return;
    auto c = tavix_core::block_on(session->console(std::nullopt));
    if (!c.ok() || !c->ok()) return;
    console = c->value();
    id = console->server_id();
    run = console->run({sql ? sql : (pg ? "SELECT pg_sleep(30)" : "SELECT SLEEP(30)")}, {});
  }
  ~Sleeper() {
    if (!console) return;
    console->cancel();
    // A run still ending on the runtime would race the process's exit.
    for (int i = 0; i < 200 && run && !run->done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
};

}  // namespace server_test
