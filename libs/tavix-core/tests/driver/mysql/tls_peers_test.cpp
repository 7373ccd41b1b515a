// TLS required against scripted loopback servers: whatever a server shows
// on one connection, the login (user name and password scramble) never
// reaches one that does not run TLS on the connection that logs in.

#include <gtest/gtest.h>

#include "peers/mysql_peer.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace tavix_core::driver::mysql {
namespace {

using tavix_test::peers::MysqlPeer;

struct PeerCase {
  const char* name;
  MysqlPeer::Options options;
};

const PeerCase kPeers[] = {
    {"never offers TLS", {.accept_login = true, .stall_on = {}, .offer_tls_first = false, .close_first = false}},
    {"offers TLS on its first connection only",
     {.accept_login = true, .stall_on = {}, .offer_tls_first = true, .close_first = false}},
    {"closes its first connection before the greeting",
     {.accept_login = true, .stall_on = {}, .offer_tls_first = false, .close_first = true}},
};

TEST(MysqlTlsPeers, NoLoginReachesAServerThatRunsNoTls) {
  for (const PeerCase& c : kPeers) {
    for (const auto mode : {config::SslMode::Require, config::SslMode::VerifyFull}) {
      SCOPED_TRACE(std::string(c.name) + (mode == config::SslMode::Require ? ", require" : ", verify-full"));
      MysqlPeer peer(c.options);
      config::ConnectionConfig profile;
      profile.driver = Driver::Mysql;
      profile.host = "127.0.0.1";
      profile.port = peer.port();
      profile.user = "tavix_probe";
      profile.tls = true;
      profile.ssl_mode = mode;
      // Twice: nothing a server once showed may be trusted the next time.
      // The first may fail on the odd first connection (a handshake cut
      // short); by the second the server shows no TLS at all.
      for (int attempt = 0; attempt < 2; ++attempt) {
        auto connected = block_on(connect(profile, "secret-password"));
        ASSERT_TRUE(connected.ok());
        ASSERT_FALSE(connected->ok());
        if (attempt == 1 || mode == config::SslMode::Require) {
          EXPECT_EQ(connected->error().text(), kNoTlsText);
        }
      }
      EXPECT_GE(peer.connections_seen(), 2);
      EXPECT_EQ(peer.logins_seen(), 0);
      EXPECT_EQ(peer.queries_seen(), 0);
    }
  }
}

}  // namespace
}  // namespace tavix_core::driver::mysql
