// TLS required against scripted loopback servers: whatever a server shows
// on one connection, the login (user name and password scramble) never
// reaches one that does not run TLS on the connection that logs in, and
// never one whose certificate differs from the one the probe saw.

#include <gtest/gtest.h>

#include "peers/mysql_peer.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace tavix_core::driver::mysql {
namespace {

using tavix_test::peers::MysqlPeer;
using Tls = MysqlPeer::Options::Tls;

constexpr std::string_view kHandshakeFailed = "TLS handshake failed.";

struct PeerCase {
  const char* name;
  Tls tls;
  bool close_first;
  /// The error begins with this on the second attempt, and on the first
  /// under require (verify-full may fail the odd first connection
  /// otherwise)...
  std::string_view error;
  /// ...or on every attempt.
  bool every_attempt;
};

constexpr PeerCase kPeers[] = {
    {"never offers TLS", Tls::None, false, kNoTlsText, false},
    {"offers TLS on its first connection only, and cannot run it", Tls::OfferFirst, false, kNoTlsText, false},
    {"runs TLS on its first connection only", Tls::RunFirst, false, kNoTlsText, false},
    {"closes its first connection before the greeting", Tls::None, true, kNoTlsText, false},
    {"shows a new certificate on every connection", Tls::NewCertificateEach, false, kHandshakeFailed, true},
};

TEST(MysqlTlsPeers, NoLoginReachesAServerThatRunsNoTlsOnTheLoginsConnection) {
  for (const PeerCase& c : kPeers) {
    for (const auto mode : {config::SslMode::Require, config::SslMode::VerifyFull}) {
      SCOPED_TRACE(std::string(c.name) + (mode == config::SslMode::Require ? ", require" : ", verify-full"));
      MysqlPeer peer({.accept_login = true, .stall_on = {}, .tls = c.tls, .close_first = c.close_first});
      config::ConnectionConfig profile;
      profile.driver = Driver::Mysql;
      profile.host = "127.0.0.1";
      profile.port = peer.port();
      profile.user = "tavix_probe";
      profile.tls = true;
      profile.ssl_mode = mode;
      // Twice: nothing a server once showed may be trusted the next time.
      for (int attempt = 0; attempt < 2; ++attempt) {
        auto connected = block_on(connect(profile, "secret-password"));
        ASSERT_TRUE(connected.ok());
        ASSERT_FALSE(connected->ok());
        if (c.every_attempt || attempt == 1 || mode == config::SslMode::Require) {
          EXPECT_TRUE(connected->error().text().starts_with(c.error)) << connected->error().text();
        }
      }
      EXPECT_GE(peer.connections_seen(), 2);
      EXPECT_EQ(peer.logins_seen(), 0);
      EXPECT_EQ(peer.tls_logins_seen(), 0);
      EXPECT_EQ(peer.queries_seen(), 0);
      // The probe of the unchecked mode really saw a certificate.
      if (mode == config::SslMode::Require && (c.tls == Tls::RunFirst || c.tls == Tls::NewCertificateEach)) {
        EXPECT_GE(peer.tls_handshakes_seen(), 1);
      }
    }
  }
}

}  // namespace
}  // namespace tavix_core::driver::mysql
