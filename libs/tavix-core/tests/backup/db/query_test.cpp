// The backup engine's own connections against the MariaDB test server.

#include <algorithm>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../backup_kit.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace db = tavix_core::backup::db;
using tavix_core::backup::types::Credentials;

using backup_kit::sync;

// Fixture with one open connection for SQL, plus the credentials for calls that take those
// instead. Databases made through make_db are dropped at the end, also when the test fails.
class BackupDb : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    creds_ = {parsed->first, parsed->second};
    auto c = sync(db::connect(creds_));
    ASSERT_TRUE(c.ok()) << c.error().text();
    conn_ = *c;
    name_ = tavix_test::make_name("tvx_bk");
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped before it had a connection.
    if (!conn_) return;
    for (const auto& n : dropped_) (void)sync(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(n)));
  }
  // A database of this test, dropped at the end.
  std::string make_db(const std::string& name) {
    // Noted before the CREATE, so a database is dropped even if a later step fails. IF EXISTS
    // covers a CREATE that didn't succeed.
    dropped_.push_back(name);
    exec("CREATE DATABASE " + db::ident(name));
    return name;
  }
  // A failed assertion here ends only this helper: the test is marked failed but goes on with its
  // next statement.
  void exec(const std::string& sql) {
    auto r = sync(db::strings(conn_, sql));
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }

  Credentials creds_;
  std::shared_ptr<db::Connection> conn_;
  std::string name_;
  std::vector<std::string> dropped_;
};

// The view in the full database must not raise its table count above 1, and a database without
// tables must still be listed, with zeros.
TEST_F(BackupDb, SchemasCountBaseTablesOnlyAndFlagSystemOnes) {
  const std::string full = make_db(name_ + "_full");
  const std::string empty = make_db(name_ + "_empty");
  exec("CREATE TABLE " + db::ident(full) + ".t (a INT) ENGINE=InnoDB");
  exec("INSERT INTO " + db::ident(full) + ".t VALUES (1), (2)");
  exec("CREATE VIEW " + db::ident(full) + ".v AS SELECT a FROM " + db::ident(full) + ".t");
  auto got = sync(db::schemas(creds_));
  ASSERT_TRUE(got.ok()) << got.error().text();
  // The lambda returns a value, so it can't use ASSERT. A missing name is recorded as a failure
  // and an empty entry is returned.
  auto find = [&](const std::string& n) {
    for (const auto& s : *got)
      if (s.name == n) return s;
    ADD_FAILURE() << n << " not listed";
    return db::SchemaSize{};
  };
  const auto f = find(full);
  EXPECT_EQ(f.tables, 1u);
  EXPECT_GT(f.bytes, 0u);
  EXPECT_FALSE(f.is_system);
  EXPECT_EQ(find(empty), (db::SchemaSize{empty, 0, 0, 0, false}));
  EXPECT_TRUE(find("information_schema").is_system);
  EXPECT_TRUE(find("performance_schema").is_system);
  EXPECT_TRUE(find("mysql").is_system);
}

// Cells arrive as text, so the number 7 reads "7", and NULL stays distinct from an empty text.
// one() gives the first row, and an empty row rather than an error if there is none.
TEST_F(BackupDb, NullCellsAndEmptyResults) {
  auto rows = sync(db::strings(conn_, "SELECT NULL, 'x', 7, 'caf\xc3\xa9'"));
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0], (db::Row{std::nullopt, "x", "7", "caf\xc3\xa9"}));
  auto none = sync(db::one(conn_, "SELECT 1 FROM information_schema.SCHEMATA WHERE 1 = 0"));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  auto first = sync(db::one(conn_, "SELECT 1 UNION ALL SELECT 2"));
  EXPECT_EQ(*first, (db::Row{"1"}));
  auto bad = sync(db::strings(conn_, "SELECT * FROM no_such_db.no_such_table"));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().text().find("no_such"), std::string::npos) << bad.error().text();
  // No multi-statements: a second statement is a syntax error, not run.
  EXPECT_FALSE(sync(db::strings(conn_, "SELECT 1; SELECT 2")).ok());
}

// The name holds both a quote and a backslash, the two characters that can break a string literal.
// The view must not be listed.
TEST_F(BackupDb, BaseTablesOfANameWithQuotesAndBackslashes) {
  const std::string odd = make_db(name_ + "_o'q\\b");
  exec("CREATE TABLE " + db::ident(odd) + ".`t'1` (a INT)");
  exec("CREATE TABLE " + db::ident(odd) + ".t2 (a INT)");
  exec("CREATE VIEW " + db::ident(odd) + ".v AS SELECT 1 AS x");
  // A look-alike that a wrongly escaped literal would match.
  const std::string other = make_db(name_ + "_o'qb");
  exec("CREATE TABLE " + db::ident(other) + ".wrong (a INT)");
  auto got = sync(db::base_tables(conn_, odd));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_THAT(*got, ::testing::UnorderedElementsAre("t'1", "t2"));
  // A backslash makes the literal one that reads the same under any sql_mode.
  EXPECT_EQ(conn_->literal("a'b\\c"), "_utf8mb4 X'6127625c63'");
}

TEST_F(BackupDb, LibraryMessagesComeUnchanged) {
  Credentials wrong = creds_;
  wrong.password = "not-the-password";
  auto r = sync(db::connect(wrong));
  ASSERT_FALSE(r.ok());
  // A match at position 0 means that nothing was put in front of the library's own text.
  EXPECT_EQ(r.error().text().rfind("Access denied for user", 0), 0u) << r.error().text();
}

TEST_F(BackupDb, TlsIsVerifiedAgainstTheSystemBundle) {
  const auto ca = tavix_test::server_ca();
  if (!ca) {
    // In CI a missing CA fails the test, so that it can't go unnoticed as a skip. Elsewhere it
    // only skips.
    if (tavix_test::in_ci()) FAIL() << "the test servers' CA is not known";
    GTEST_SKIP() << "the test servers' CA is not known";
  }
  Credentials tls = creds_;
  tls.profile.tls = true;
  {
    // The inner block ends this setting before the next one is made.
    tavix_test::ScopedEnv env("SSL_CERT_FILE", std::string("/etc/ssl/certs/ca-certificates.crt"));
    auto r = sync(db::connect(tls));
    EXPECT_FALSE(r.ok()) << "a certificate of an unknown CA was accepted";
  }
  tavix_test::ScopedEnv env("SSL_CERT_FILE", *ca);
  auto r = sync(db::connect(tls));
  ASSERT_TRUE(r.ok()) << r.error().text();
  auto cipher = sync(db::one(*r, "SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
  ASSERT_TRUE(cipher.ok());
  // SHOW STATUS returns a name and a value. The value is empty on an unencrypted connection, so it
  // shows that TLS is really in use.
  ASSERT_EQ(cipher->size(), 2u);
  EXPECT_NE((*cipher)[1].value_or(""), "");
}

TEST(BackupDbLimit, AListenerThatNeverAnswersTimesOut) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The zeroed address leaves the port at 0, which lets the kernel choose a free one. getsockname
  // reads it back after the bind.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);  // the kernel accepts; nobody ever answers
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  Credentials c;
  c.profile.host = "127.0.0.1";
  c.profile.port = ntohs(addr.sin_port);
  const auto start = std::chrono::steady_clock::now();
  // The TCP connection itself succeeds, so the 600 ms limit has to cover the wait for the server's
  // greeting too. The 5-second bound below leaves room for a slow machine.
  auto r = sync(db::connect(c, std::chrono::milliseconds(600)));
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "Timed out connecting to 127.0.0.1:" + std::to_string(c.profile.port));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// The whole cell must be digits after at most one plus. The largest 64-bit value, 2^64 - 1, still
// fits; one more gives 0 and doesn't wrap around.
TEST(BackupDbCounts, DecimalsWithOnePlusOtherwiseZero) {
  struct Case {
    std::optional<std::string> cell;
    std::uint64_t want;
  };
  const Case cases[] = {{"12", 12},
                        {"+12", 12},
                        {std::nullopt, 0},
                        {"", 0},
                        {"+", 0},
                        {"++1", 0},
                        {"-1", 0},
                        {"1a", 0},
                        {" 1", 0},
                        {"1.5", 0},
                        {"18446744073709551615", 18446744073709551615u},
                        {"18446744073709551616", 0}};
  for (const auto& c : cases) EXPECT_EQ(db::parse_count(c.cell), c.want) << c.cell.value_or("NULL");
  // Each cell is parsed by itself: the "x" becomes 0 while the "+5" next to it still counts as 5.
  // A NULL name becomes an empty one, and "SYS" is flagged despite its capitals.
  auto sizes = db::sizes_of({{std::nullopt, std::nullopt, "x", "+5"}, {"SYS", "3", "4", "5"}});
  EXPECT_EQ(sizes[0], (db::SchemaSize{"", 0, 0, 5, false}));
  EXPECT_EQ(sizes[1], (db::SchemaSize{"SYS", 3, 4, 5, true}));
}

}  // namespace

namespace {

TEST_F(BackupDb, TablesAreListedLargestFirstWithQuotesInTheName) {
  const std::string quoted = make_db(name_ + "_o'k\\");
  exec("CREATE TABLE " + db::ident(quoted) + ".small (id INT) ENGINE=InnoDB");
  exec("CREATE TABLE " + db::ident(quoted) + ".`it's` (id INT, pad TEXT) ENGINE=InnoDB");
  // 200 rows of 2000 characters are about 400,000 bytes, so this table is clearly the largest of
  // the three.
  exec("INSERT INTO " + db::ident(quoted) + ".`it's` SELECT seq, REPEAT('x', 2000) FROM " + db::ident(quoted) +
       ".seq_1_to_200");
  exec("CREATE TABLE " + db::ident(quoted) + ".mem (id INT) ENGINE=MEMORY");
  exec("CREATE VIEW " + db::ident(quoted) + ".v AS SELECT 1");
  // The reported sizes come from table statistics, which may lag behind the insert until they are
  // refreshed.
  exec("ANALYZE TABLE " + db::ident(quoted) + ".`it's`");
  auto got = sync(db::tables(creds_, quoted));
  ASSERT_TRUE(got.ok()) << got.error().text();
  ASSERT_EQ(got->size(), 3u) << "base tables only";
  EXPECT_EQ((*got)[0].name, "it's");
  EXPECT_GT((*got)[0].bytes, (*got)[1].bytes);
  EXPECT_EQ((*got)[0].engine, "InnoDB");
  // The order of the two empty tables isn't fixed by this test, so their names are sorted before
  // comparing.
  std::vector<std::string> rest{(*got)[1].name, (*got)[2].name};
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"mem", "small"}));

  const std::string empty = make_db(name_ + "_empty");
  auto none = sync(db::tables(creds_, empty));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // A failed login must come back as an error, not as a database without tables.
  auto bad = sync(db::tables({creds_.profile, "wrong password"}, empty));
  EXPECT_FALSE(bad.ok());
}

}  // namespace
