// Session::connect against scripted loopback servers: a MySQL server that
// offers no TLS, and servers that stall once the login has passed.

#include <chrono>

#include <gtest/gtest.h>

#include "peers/mysql_peer.hpp"
#include "peers/postgres_peer.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/session.hpp"

namespace tavix_core {
namespace {

using tavix_test::peers::MysqlPeer;
using tavix_test::peers::PostgresPeer;

config::ConnectionConfig profile_for(Driver driver, std::uint16_t port, bool tls) {
  config::ConnectionConfig p;
  p.driver = driver;
  p.host = "127.0.0.1";
  p.port = port;
  p.user = "tavix_probe";
  p.tls = tls;
  p.ssl_mode = tls ? config::SslMode::Require : config::SslMode::Disable;
  return p;
}

Result<std::shared_ptr<Session>> connect(const config::ConnectionConfig& profile) {
  auto outcome = spawn(Session::connect(profile, "secret-password")).block_on();
  if (!outcome.ok()) return std::move(outcome).error();
  return std::move(outcome).value();
}

// The login (user name and password scramble) must never reach a server
// that cannot encrypt it; "prefer" asks for TLS as much as "require".
TEST(ConnectPeers, MysqlRequiringTlsSendsNoLoginToAServerWithoutIt) {
  for (const auto mode : {config::SslMode::Require, config::SslMode::Prefer, config::SslMode::VerifyFull}) {
    MysqlPeer peer({.accept_login = true, .stall_on = {}});
    auto profile = profile_for(Driver::Mysql, peer.port(), true);
    profile.ssl_mode = mode;
    auto connected = connect(profile);
    ASSERT_FALSE(connected.ok());
    EXPECT_EQ(connected.error().text(), "The server doesn't offer TLS, and this connection requires it.");
    EXPECT_EQ(peer.logins_seen(), 0);
    EXPECT_EQ(peer.queries_seen(), 0);
  }
}

struct StallCase {
  const char* name;
  Driver driver;
  const char* stall_on;
};

// Each answers the login and its setup, then stalls on the version query.
constexpr StallCase kStalls[] = {
    {"MySQL", Driver::Mysql, "VERSION()"},
    {"PostgreSQL", Driver::Postgres, "server_version"},
};

TEST(ConnectPeers, ServerStallingAfterTheLoginTimesOutWithinTheLimit) {
  for (const auto& c : kStalls) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MysqlPeer> my;
    std::unique_ptr<PostgresPeer> pg;
    std::uint16_t port = 0;
    if (c.driver == Driver::Mysql) {
      my = std::make_unique<MysqlPeer>(MysqlPeer::Options{.accept_login = true, .stall_on = c.stall_on});
      port = my->port();
    } else {
      pg = std::make_unique<PostgresPeer>(c.stall_on);
      port = pg->port();
    }
    const auto start = std::chrono::steady_clock::now();
    auto connected = connect(profile_for(c.driver, port, false));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(connected.ok());
    EXPECT_EQ(connected.error().text(), "Timed out after 12 s");
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_GT(my ? my->queries_seen() : pg->queries_seen(), 0);
  }
}

}  // namespace
}  // namespace tavix_core
