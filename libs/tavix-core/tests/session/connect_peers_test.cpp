// Session::connect against scripted loopback servers: a MySQL server that
// offers no TLS, and servers that stall once the login has passed.

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "peers/mysql_peer.hpp"
#include "peers/postgres_peer.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/console.hpp"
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

// The limit and sentence of a first connect hold for every later one.
void expect_timed_out(const char* what, const std::function<Status()>& open) {
  SCOPED_TRACE(what);
  const auto start = std::chrono::steady_clock::now();
  const Status opened = open();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), "Timed out after 12 s");
  EXPECT_LT(took, std::chrono::seconds(20));
}

template <class T>
Status status_of(Result<T> outcome) {
  if (!outcome.ok()) return std::move(outcome).error();
  return Status();
}

TEST(ConnectPeers, PostgresConnectionsAfterTheFirstTimeOutWhenTheServerStalls) {
  // The first connection is served; every later one stalls on its setup.
  PostgresPeer peer("pg_backend_pid", 1);
  auto session = connect(profile_for(Driver::Postgres, peer.port(), false));
  ASSERT_TRUE(session.ok()) << session.error().text();
  auto s = *session;
  expect_timed_out("console on another database",
                   [&] { return status_of(spawn(s->console(std::string("other"))).block_on().value()); });
  expect_timed_out("pooled query on another database",
                   [&] { return status_of(spawn(s->query_text("elsewhere", "SELECT 1")).block_on().value()); });
  (void)spawn(s->disconnect()).block_on();
}

TEST(ConnectPeers, MysqlPooledConnectionsAfterTheFirstTimeOutWhenTheServerStalls) {
  // The connect's own connection fails its reset (the peer answers
  // SELECT DATABASE() without rows) and closes; the first console opens the
  // second connection, every later one stalls on its setup.
  MysqlPeer peer({.accept_login = true, .stall_on = "SET NAMES", .answered_connections = 2});
  auto session = connect(profile_for(Driver::Mysql, peer.port(), false));
  ASSERT_TRUE(session.ok()) << session.error().text();
  auto s = *session;
  auto first = spawn(s->console(std::nullopt)).block_on().value();
  ASSERT_TRUE(first.ok()) << first.error().text();
  expect_timed_out("second console", [&] { return status_of(spawn(s->console(std::nullopt)).block_on().value()); });
  expect_timed_out("pooled query", [&] { return status_of(spawn(s->query_text("", "SELECT 1")).block_on().value()); });
  (void)spawn(s->disconnect()).block_on();

  // A console's switch to its database belongs to its open.
  MysqlPeer switching({.accept_login = true, .stall_on = "USE ", .answered_connections = 0});
  auto other = connect(profile_for(Driver::Mysql, switching.port(), false));
  ASSERT_TRUE(other.ok()) << other.error().text();
  auto o = *other;
  expect_timed_out("console on another database",
                   [&] { return status_of(spawn(o->console(std::string("other"))).block_on().value()); });
  (void)spawn(o->disconnect()).block_on();
}

}  // namespace
}  // namespace tavix_core
