// Connecting through FreeTDS to the scripted TDS responder: the login it
// carries, encryption offers, login failures and their sentences, the
// connect limit, redirects, named instances, use_db and the pool.

#include <unistd.h>

#include "mssql_test_support.hpp"
#include "tds/ssrp.hpp"

using namespace mssql_test;
using tavix_core::Error;

namespace {

// Only the database is set here; the user, password and other values come with peer.config(). The
// login record shows what reached the server by way of FreeTDS.
TEST(MssqlConnect, LoginCarriesTheConfiguration) {
  Peer peer;
  auto config = peer.config();
  config.database = "sales";

  auto client = connect(config);

  // The text after << is built only when the check fails, so error() is not called on a client
  // that connected.
  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ((*client)->database(), "sales");
  EXPECT_FALSE((*client)->is_dead());
  ASSERT_EQ(peer.server.logins().size(), 1u);
  const tds::LoginRecord login = peer.server.logins()[0];
  EXPECT_EQ(login.tds_version, 0x74000004u);
  EXPECT_EQ(login.user_name, "tavix");
  EXPECT_EQ(login.password, "secret");
  EXPECT_EQ(login.app_name, "Tavix");
  EXPECT_EQ(login.database, "sales");
  // The host itself, as a server named by the user would see it.
  EXPECT_EQ(login.server_name, "127.0.0.1");
  // tls off: TLS offered for the login only (ENCRYPT_OFF).
  EXPECT_EQ(login.prelogin_encryption, tds::kEncryptOff);
  // Long values are asked for whole.
  EXPECT_EQ(peer.server.batches(), (std::vector<std::string>{"set textsize 2147483647 "}));
}

TEST(MssqlConnect, NoDatabaseLeavesTheLoginDefault) {
  Peer peer;
  tds::LoginOptions options;
  // The database the responder puts the session in when the login names none. The client reports
  // it, which shows that database() follows the server's reply and not the configuration.
  options.database = "userdb";
  peer.server.set_login(options);

  auto client = connect(peer.config());

  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ(peer.server.logins()[0].database, "");
  EXPECT_EQ((*client)->database(), "userdb");
}

TEST(MssqlConnect, DotIsTheLoopbackHost) {
  Peer peer;
  auto config = peer.config();
  config.host = ".";

  auto client = connect(config);

  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ(peer.server.logins()[0].server_name, "localhost");
}

// One pairing of client settings and server answer. In the cases below, offer follows from the
// client's encryption setting and tls_attempted from the server's answer.
struct EncryptionCase {
  const char* name;
  mssql::Encryption encryption;
  bool trust_cert;
  std::uint8_t server_answer;
  std::uint8_t offer;  // what the PRELOGIN carried
  bool tls_attempted;
  std::optional<std::string> error;  // none: connects
};

// GoogleTest finds this overload by the argument's type, so it must stay in the same namespace;
// without it a failure would print the struct as raw bytes.
void PrintTo(const EncryptionCase& c, std::ostream* os) { *os << c.name; }

class MssqlEncryption : public testing::TestWithParam<EncryptionCase> {};

// The responder has no TLS: a handshake it is asked for is counted and the
// connection dropped, which is all that can be seen of TLS here.
TEST_P(MssqlEncryption, OfferAndOutcome) {
  const auto& c = GetParam();
  Peer peer;
  tds::LoginOptions options;
  options.prelogin_encryption = c.server_answer;
  peer.server.set_login(options);
  auto config = peer.config();
  config.encryption = c.encryption;
  config.trust_cert = c.trust_cert;

  auto client = connect(config);

  ASSERT_EQ(peer.server.prelogins().size(), 1u);
  EXPECT_EQ(peer.server.prelogins()[0].encryption, c.offer);
  EXPECT_EQ(peer.server.tls_handshakes_seen(), c.tls_attempted ? 1u : 0u);
  // The checks below read the error, so a case that should connect ends here.
  if (!c.error) {
    EXPECT_TRUE(client.ok()) << client.error().text();
    return;
  }
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error().text(), *c.error);
  EXPECT_TRUE(client.error().is_friendly() || client.error().is_io());
}

// Shared by the four failing cases. RequiredPlainServer gets it without any handshake: the server
// answers that it has no TLS, and the connection is given up.
const std::string kTlsFailed =
    "TLS handshake failed (Adaptive Server connection failed (127.0.0.1)). For a self-signed certificate turn on "
    "\"Trust server certificate\".";

// With encryption off and a server without TLS the client connects, and trust_cert makes no
// difference there. The names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, MssqlEncryption,
                         testing::Values(EncryptionCase{"OffPlainServer", mssql::Encryption::Off, true,
                                                        tds::kEncryptNotSup, tds::kEncryptOff, false, std::nullopt},
                                         EncryptionCase{"OffPlainServerChecked", mssql::Encryption::Off, false,
                                                        tds::kEncryptNotSup, tds::kEncryptOff, false, std::nullopt},
                                         // FreeTDS 1.3 offers ENCRYPT_ON for "require"; it cannot send ENCRYPT_REQ.
                                         EncryptionCase{"RequiredPlainServer", mssql::Encryption::Required, true,
                                                        tds::kEncryptNotSup, tds::kEncryptOn, false, kTlsFailed},
                                         // A server that offers TLS gets the login encrypted even with tls off.
                                         EncryptionCase{"OffServerOffers", mssql::Encryption::Off, false,
                                                        tds::kEncryptOff, tds::kEncryptOff, true, kTlsFailed},
                                         EncryptionCase{"OffServerRequires", mssql::Encryption::Off, false,
                                                        tds::kEncryptReq, tds::kEncryptOff, true, kTlsFailed},
                                         EncryptionCase{"RequiredServerRequires", mssql::Encryption::Required, true,
                                                        tds::kEncryptReq, tds::kEncryptOn, true, kTlsFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// required_password is what the responder insists on: in WrongPassword it is "other" while the
// client sends "secret", so even the Accept mode refuses.
struct LoginFailureCase {
  const char* name;
  tds::LoginMode mode;
  std::optional<std::string> required_password;
  const char* database;
  const char* sentence;
};

void PrintTo(const LoginFailureCase& c, std::ostream* os) { *os << c.name; }

class MssqlLoginFailure : public testing::TestWithParam<LoginFailureCase> {};

TEST_P(MssqlLoginFailure, PlainSentence) {
  const auto& c = GetParam();
  Peer peer;
  tds::LoginOptions options;
  options.mode = c.mode;
  options.password = c.required_password;
  peer.server.set_login(options);
  auto config = peer.config();
  config.database = c.database;

  auto client = connect(config);

  ASSERT_FALSE(client.ok());
  EXPECT_TRUE(client.error().is_friendly());
  EXPECT_EQ(client.error().text(), c.sentence);
}

// The first two cases reach the same sentence in two ways, by the FailLogin mode and by a password
// mismatch. The server's own words stay at the end in brackets.
INSTANTIATE_TEST_SUITE_P(
    Modes, MssqlLoginFailure,
    testing::Values(LoginFailureCase{"FailLogin", tds::LoginMode::FailLogin, std::nullopt, "sales",
                                     "Login failed: wrong user name or password. (Login failed for user 'tavix'.)"},
                    LoginFailureCase{"WrongPassword", tds::LoginMode::Accept, "other", "sales",
                                     "Login failed: wrong user name or password. (Login failed for user 'tavix'.)"},
                    // The server sends 4060, then 18456: the first names the cause.
                    LoginFailureCase{
                        "UnknownDatabase", tds::LoginMode::FailDatabase, std::nullopt, "nodb",
                        "Cannot open database \"nodb\" requested by the login. The login failed. Check the default "
                        "database, or leave it empty."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MssqlConnect, NetworkFailuresInPlainWords) {
  struct Case {
    const char* host;
    std::uint16_t port;
    const char* sentence;
  };
  // Each host fails for a different reason: a port with no listener, a name under the reserved
  // .invalid domain, which does not resolve, and text that cannot be a host name.
  const Case cases[] = {
      {"127.0.0.1", 1,
       "Connection refused: nothing is listening on that host and port. Is the server running, and is the port right?"},
      {"nosuchhost.invalid", 1433, "Unknown host: the host name couldn't be resolved."},
      // Not a host name at all: never written into FreeTDS's configuration.
      {"bad host\n[global]", 1433, "Unknown host: the host name couldn't be resolved."},
  };
  for (const auto& c : cases) {
    mssql::ClientConfig config;
    config.host = c.host;
    config.port = c.port;
    config.user = "tavix";
    config.trust_cert = true;
    auto client = connect(config);
    ASSERT_FALSE(client.ok()) << c.host;
    EXPECT_EQ(client.error().text(), c.sentence) << c.host;
    EXPECT_TRUE(client.error().is_friendly()) << c.host;
  }
}

// Takes the full 12 s: the limit is the behaviour under test.
TEST(MssqlConnect, ServerThatNeverAnswersTheLoginTimesOut) {
  Peer peer;
  tds::LoginOptions options;
  options.mode = tds::LoginMode::Silent;
  peer.server.set_login(options);

  auto client = connect(peer.config());

  ASSERT_FALSE(client.ok());
  EXPECT_TRUE(client.error().is_friendly());
  EXPECT_EQ(client.error().text(), "Timed out after 12 s");
  // The login did arrive, so the time ran out waiting for its answer and not while opening the
  // connection.
  EXPECT_EQ(peer.server.logins_seen(), 1u);
}

// Points to another responder on the loopback host. That Peer must exist first, since its port is
// known only then.
tds::LoginOptions redirect_to(std::uint16_t port) {
  tds::LoginOptions o;
  o.mode = tds::LoginMode::Redirect;
  o.redirect_host = "127.0.0.1";
  o.redirect_port = port;
  return o;
}

TEST(MssqlConnect, RedirectIsFollowedOnceWithTheSameLogin) {
  Peer target;
  // Just the target has this answer scripted, so reading "target" back proves which server holds
  // the session.
  target.server.on("SELECT @@SERVERNAME",
                   tds::Response().result({{"", Type::nvarchar(256)}}, {{Value::text("target")}}));
  Peer gateway;
  gateway.server.set_login(redirect_to(target.server.port()));
  auto config = gateway.config();
  config.database = "sales";

  auto client = connect(config);

  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ(gateway.server.logins_seen(), 1u);
  ASSERT_EQ(target.server.logins().size(), 1u);
  const tds::LoginRecord login = target.server.logins()[0];
  EXPECT_EQ(login.user_name, "tavix");
  EXPECT_EQ(login.password, "secret");
  EXPECT_EQ(login.database, "sales");
  EXPECT_EQ(login.app_name, "Tavix");
  // The login's settings travel with it: the encryption offer, and the
  // text size that only the driver's configuration asks for.
  EXPECT_EQ(login.prelogin_encryption, tds::kEncryptOff);
  // The new connection needs a textsize batch of its own, as session settings do not carry over
  // from another connection.
  EXPECT_EQ(target.server.batches().front(), "set textsize 2147483647 ");
  auto answer = run(mssql::rows(*client, "SELECT @@SERVERNAME"));
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(answer->s(0, 0), "target");
  EXPECT_TRUE(batches(gateway.server).empty());
}

// The chain is built from its far end because each Peer needs the port of the next. The client
// follows outer to inner, then refuses inner's redirect, so target sees no login.
TEST(MssqlConnect, SecondRedirectFails) {
  Peer target;
  Peer inner;
  inner.server.set_login(redirect_to(target.server.port()));
  Peer outer;
  outer.server.set_login(redirect_to(inner.server.port()));

  auto client = connect(outer.config());

  ASSERT_FALSE(client.ok());
  EXPECT_TRUE(client.error().is_io()) << client.error().text();
  EXPECT_EQ(outer.server.logins_seen(), 1u);
  EXPECT_EQ(inner.server.logins_seen(), 1u);
  EXPECT_EQ(target.server.logins_seen(), 0u);
}

// The instance lookup asks UDP 1434 of the host, a privileged port: a
// loopback address of its own keeps parallel runs apart.
TEST(MssqlConnect, NamedInstanceIsLookedUp) {
  const std::string host = "127.78." + std::to_string(::getpid() % 250 + 1) + ".1";
  // On the same address as the lookup, whose entries give a port and no host.
  Peer peer(host);
  std::unique_ptr<tds::SsrpResponder> browser;
  try {
    // "OTHER" comes first with a different port, so taking the first entry would fail. "TAVIX" is
    // found by a request for "tavix", so the case of the name does not matter.
    browser = std::make_unique<tds::SsrpResponder>(
        host, 1434, std::vector<tds::SsrpInstance>{{"OTHER", 1}, {"TAVIX", peer.server.port()}});
  } catch (const std::system_error& e) {
    // Whether this address and port can be bound depends on the machine and says nothing about the
    // driver, so the test is skipped.
    GTEST_SKIP() << "cannot bind UDP " << host << ":1434 (" << e.what() << ")";
  }
  tavix_core::config::ConnectionConfig profile;
  profile.host = host;
  profile.port = 1;  // unused: the instance names the port
  profile.user = "tavix";
  // build_config strips the blanks; the lookup and the PRELOGIN below both carry the bare name.
  profile.instance = " tavix ";
  auto config = mssql::build_config(profile, "secret", std::nullopt);

  auto client = connect(config);

  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ(browser->instance_requests(), (std::vector<std::string>{"tavix"}));
  EXPECT_EQ(peer.server.prelogins()[0].instance, "tavix");
}

// A closing bracket inside a quoted name is doubled, so a]b is sent as [a]]b].
TEST(MssqlUseDb, QuotesTheNameAndReadsTheReply) {
  Peer peer;
  // The first name is the new database, the second the old one; the client takes database() from
  // this reply.
  peer.server.on("USE [a]]b]", tds::Response().use_database("a]b", "master").done());
  peer.server.on("USE [nope]", tds::Response()
                                   .error(message(911, 16, 1,
                                                  "Database 'nope' does not exist. Make sure that the "
                                                  "name is entered correctly."))
                                   .done(tds::kDoneError));
  peer.server.on("SELECT 1", tds::Response().result({{"", Type::intn(4)}}, {{Value::integer(1)}}));
  auto client = peer.connect();
  ASSERT_TRUE(client);

  auto ok = run(mssql::use_db(client, "a]b"));
  EXPECT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(client->database(), "a]b");

  auto missing = run(mssql::use_db(client, "nope"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_server());
  EXPECT_EQ(missing.error().text(),
            "Msg 911, Level 16, State 1, Line 1: Database 'nope' does not exist. Make sure that the name is entered "
            "correctly.");
  // A refused USE leaves the name of the last database that was entered.
  EXPECT_EQ(client->database(), "a]b");
  // The client is idle again.
  auto one = run(mssql::rows(client, "SELECT 1"));
  ASSERT_TRUE(one.ok()) << one.error().text();
  EXPECT_EQ(one->s(0, 0), "1");
  // The batches helper leaves out the textsize batch sent at connect.
  EXPECT_EQ(batches(peer.server), (std::vector<std::string>{"USE [a]]b]", "USE [nope]", "SELECT 1"}));
}

TEST(MssqlPool, LendsTheNewestIdleClientAndKeepsAtMostEight) {
  Peer peer;
  auto pool = mssql::Pool::create(peer.config());

  auto first = run(pool->get());
  ASSERT_TRUE(first.ok()) << first.error().text();
  const auto* client = (*first)->client().get();
  EXPECT_EQ(peer.server.logins_seen(), 1u);
  // Overwriting the result destroys the guard, which hands its client back to the pool.
  first = Error::io("released");  // drops the guard
  EXPECT_EQ(pool->idle_count(), 1u);

  auto again = run(pool->get());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)->client().get(), client);
  EXPECT_EQ(peer.server.logins_seen(), 1u);
  EXPECT_EQ(pool->idle_count(), 0u);
  again = Error::io("released");

  std::vector<std::shared_ptr<mssql::Pooled>> lent;
  // The first get takes the one idle client and the other eight log in, so the count goes from 1
  // to 9.
  for (int i = 0; i < 9; ++i) {
    auto got = run(pool->get());
    ASSERT_TRUE(got.ok());
    lent.push_back(std::move(*got));
  }
  EXPECT_EQ(peer.server.logins_seen(), 9u);
  const auto* last = lent.back()->client().get();
  lent.clear();  // nine back: the ninth is closed
  EXPECT_EQ(pool->idle_count(), mssql::kIdleMax);
  auto newest = run(pool->get());
  ASSERT_TRUE(newest.ok());
  // The last client met a pool that already held eight and was closed, so the newest idle one is
  // another.
  EXPECT_NE((*newest)->client().get(), last);

  // A taken client does not come back.
  auto taken = (*newest)->take();
  // Eight were idle; the get above left 7, and the emptied guard adds none.
  newest = Error::io("released");
  EXPECT_EQ(pool->idle_count(), 7u);

  pool->close();
  EXPECT_TRUE(pool->closed());
  EXPECT_EQ(pool->idle_count(), 0u);
  // A closed pool does not keep what is put back, so a client that is out when close() runs cannot
  // refill it.
  pool->put(taken);
  EXPECT_EQ(pool->idle_count(), 0u);
}

// A failed login lends nothing, and leaves neither an idle client nor a closed pool behind.
TEST(MssqlPool, FailedGetLeavesThePoolUnchanged) {
  Peer peer;
  tds::LoginOptions options;
  options.mode = tds::LoginMode::FailLogin;
  peer.server.set_login(options);
  auto pool = mssql::Pool::create(peer.config());

  auto got = run(pool->get());

  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "Login failed: wrong user name or password. (Login failed for user 'tavix'.)");
  EXPECT_EQ(pool->idle_count(), 0u);
  EXPECT_FALSE(pool->closed());
}

}  // namespace
