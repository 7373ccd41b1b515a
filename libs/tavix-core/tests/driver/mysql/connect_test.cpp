// Connecting: plain and TLS, certificate checks, read-only sessions, a
// console's connection.

#include "server_fixture.hpp"

#include <memory>
#include <string>

#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mysql::testing {
namespace {

using ConnectTest = MysqlServerTest;

TEST_F(ConnectTest, PlainConnectReadsTheVersionWithoutTls) {
  auto connected = sync(connect(profile_, password_));
  ASSERT_TRUE(connected.ok()) << connected.error().text();
  // Pins the test server to MariaDB; the text is what the server reports about itself.
  EXPECT_NE(connected->version.find("MariaDB"), std::string::npos) << connected->version;
  auto c = take(connected->pool);
  // The status row is there on a plain session too, with an empty value in its second column, so
  // the value is what shows that no TLS runs.
  EXPECT_EQ(q(c, "SHOW SESSION STATUS LIKE 'Ssl_cipher'").s(0, 1), "");
  EXPECT_EQ(q(c, "SELECT @@character_set_client, @@character_set_results").s(0, 0), "utf8mb4");
}

// One TLS mode tried against the same server, with or without its CA.
struct TlsCase {
  const char* name;
  config::SslMode mode;
  bool test_ca;  // the pool trusts the test servers' CA
  bool connects;
};

// Only verify-full looks at the certificate, so the same server passes or fails by the CA alone.
// The first two rows must connect without it.
constexpr TlsCase kTls[] = {
    {"require accepts a self-signed chain", config::SslMode::Require, false, true},
    {"prefer on MySQL also requires, unchecked", config::SslMode::Prefer, false, true},
    {"verify-full fails without the CA", config::SslMode::VerifyFull, false, false},
    {"verify-full passes with the CA", config::SslMode::VerifyFull, true, true},
};

TEST_F(ConnectTest, TlsModes) {
  const auto ca = tavix_test::server_ca();
  if (!ca) {
    // In CI a missing CA is a failure, so these checks cannot drop out unnoticed. FAIL returns
    // from the test, and the skip below is reached only elsewhere.
    if (tavix_test::in_ci()) FAIL() << "TAVIX_TEST_CA is not set";
    GTEST_SKIP() << "the test servers' CA is not known";
  }
  for (const TlsCase& t : kTls) {
    SCOPED_TRACE(t.name);
    config::ConnectionConfig profile = profile_;
    profile.tls = true;
    profile.ssl_mode = t.mode;
    PoolOptions options;
    // Left unset in the other cases, so verify-full has no CA that signed the server's
    // certificate.
    if (t.test_ca) options.ca_file = *ca;
    auto connected = sync(connect(profile, password_, options));
    ASSERT_EQ(connected.ok(), t.connects) << (connected.ok() ? "connected" : connected.error().text());
    if (!connected.ok()) {
      // The refusal comes from this side's certificate check, not as an error packet of the
      // server.
      EXPECT_FALSE(connected.error().is_server()) << connected.error().text();
      // There is no pool to read from after a failed connect.
      continue;
    }
    // Two links at once: each new one runs TLS too.
    auto c = take(connected->pool);
    // Taken while c is still held, so the pool has to open a second connection.
    auto d = take(connected->pool);
    EXPECT_NE(q(c, "SHOW SESSION STATUS LIKE 'Ssl_cipher'").s(0, 1), "");
    EXPECT_NE(q(d, "SHOW SESSION STATUS LIKE 'Ssl_cipher'").s(0, 1), "");
    // Both go back before the read below, which takes its connection from the pool itself.
    c.reset();
    d.reset();
    // The server tab's reads, without blocking: an answer in many TLS
    // records, a NULL and a second row.
    auto rows = std::make_shared<TextRows>();
    // The sink shares ownership of the rows, so they live as long as the read that fills them on
    // the other thread.
    auto sink = [rows](TextRowView row) { append_row(*rows, row); };
    // A TLS record carries at most 16384 bytes, so the 300000 bytes need at least 19 of them and
    // the read must resume between records.
    auto read = spawn(poll_executor(), read_pooled(connected->pool,
                                                   "SELECT REPEAT('x', 300000) AS big, NULL AS none "
                                                   "UNION ALL SELECT 'y', 'z'",
                                                   sink))
                    .block_on();
    // Two layers: the outer result tells whether the task ran through, the inner one whether the
    // statement succeeded.
    ASSERT_TRUE(read.ok() && read->ok()) << (read.ok() ? read->error().text() : read.error().text());
    ASSERT_EQ(rows->rows.size(), 2u);
    EXPECT_EQ(rows->s(0, 0), std::string(300000, 'x'));
    EXPECT_FALSE(rows->rows[0][1].has_value());
    EXPECT_EQ(rows->s(1, 1), "z");
  }
}

TEST_F(ConnectTest, WrongPasswordIsAPlainSentence) {
  auto connected = sync(connect(profile_, "not-the-password"));
  ASSERT_FALSE(connected.ok());
  EXPECT_TRUE(connected.error().is_friendly());
  // A search for the last match limited to position 0 is a test for a prefix. The host after the @
  // is left open, as it depends on how the server sees the client.
  EXPECT_EQ(connected.error().text().rfind("Access denied for tavix@", 0), 0u) << connected.error().text();
  EXPECT_NE(connected.error().text().find(": wrong user name or password."), std::string::npos);
}

TEST_F(ConnectTest, NothingListeningIsAPlainSentence) {
  config::ConnectionConfig profile = profile_;
  profile.port = 1;  // nothing listens there
  auto connected = sync(connect(profile, password_));
  ASSERT_FALSE(connected.ok());
  EXPECT_TRUE(connected.error().is_friendly()) << connected.error().text();
  EXPECT_EQ(connected.error().text().rfind("Connection refused", 0), 0u) << connected.error().text();
}

TEST_F(ConnectTest, ReadOnlySessionsRefuseWritesOnTheServer) {
  {
    // The table has to come from an ordinary pool first, because the read-only session below could
    // not create it.
    auto p = pool();
    x(take(p), "CREATE TABLE t (a INT)");
  }
  config::ConnectionConfig profile = profile_;
  profile.read_only = true;
  auto p = Pool::create(profile, password_);
  auto c = take(p);
  EXPECT_EQ(q(c, "SELECT @@session.tx_read_only").s(0, 0), "1");
  // Run through exec, whose status is checked, because the statement is expected to fail.
  const Status insert = sync(exec(c, "INSERT INTO t VALUES (1)"));
  ASSERT_FALSE(insert.ok());
  EXPECT_TRUE(insert.error().is_server());
  // 1792 with SQLSTATE 25006 is the server's own refusal of a write in a read-only transaction, so
  // the protection does not rest on the client reading the SQL.
  EXPECT_EQ(insert.error().text().rfind("1792 (25006): ", 0), 0u) << insert.error().text();
}

TEST_F(ConnectTest, ConsoleConnectionSelectsItsDatabase) {
  auto p = pool();
  // A backtick in the name shows that it is quoted on the way in and comes back unchanged.
  const std::string odd = database_ + "a`b";
  x(take(p), "CREATE DATABASE " + quote_ident(odd));
  auto opened = sync(open_conn(p, odd));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_EQ(opened->database, odd);
  EXPECT_EQ(opened->id, opened->conn->id());
  // The id kept for the console is the server's connection id, the number a KILL needs.
  EXPECT_EQ(q(opened->conn, "SELECT CONNECTION_ID()").n(0, 0), opened->id);
  x(opened->conn, "DROP DATABASE " + quote_ident(odd));

  config::ConnectionConfig no_db = profile_;
  no_db.database.clear();
  // With no database in the profile and none asked for, opening still succeeds and the console is
  // in no database.
  auto bare = sync(open_conn(Pool::create(no_db, password_), ""));
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->database, "");

  auto missing = sync(open_conn(p, database_ + "_missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is_friendly()) << missing.error().text();  // 1049: check the default database
}

}  // namespace
}  // namespace tavix_core::driver::mysql::testing
