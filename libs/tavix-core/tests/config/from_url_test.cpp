/*
 * Checks how a connection URL is turned into a profile and a separate password. A table of URLs
 * drives one parameterized test, which compares the parsed fields and then confirms that others
 * keep a new profile's values. Malformed ports and unknown parameters still give a profile; a
 * second test covers the two kinds of URL that are refused.
 */
#include <gtest/gtest.h>

#include "tavix/config/connection_config.hpp"

namespace cfg = tavix_core::config;
using tavix_core::Driver;

namespace {

// One URL with its expected result. `name` becomes part of the test's name, so it must be unique
// and hold just letters, digits and underscores.
struct UrlCase {
  const char* name;
  const char* url;
  Driver driver;
  const char* user;
  const char* password;
  const char* host;
  std::uint16_t port;
  const char* database;
  const char* instance;
  const char* profile_name;
  bool tls;
  cfg::SslMode ssl_mode;
  bool trust_cert;
};

constexpr auto P = cfg::SslMode::Prefer;

// The last `@` ends the credentials and the first `:` inside them starts the password, so
// `app:a@b@c@db01:3307` gives user `app`, password `a@b@c` and host `db01`. Brackets around an
// IPv6 host are dropped, even when the closing one is absent. Blanks around the whole URL are
// trimmed.
const UrlCase kUrls[] = {
    {"scheme_case", "PostgreSQL://u@db01:6543/shop", Driver::Postgres, "u", "", "db01", 6543, "shop", "", "u@db01:6543",
     false, P, true},
    {"defaults", "mysql://db01", Driver::Mysql, "root", "", "db01", 3306, "", "", "root@db01:3306", false, P, true},
    {"empty_user", "mysql://@db01", Driver::Mysql, "", "", "db01", 3306, "", "", "@db01:3306", false, P, true},
    {"encoded_password", "mysql://app:p%40ss:w@db01/sales?ssl=TRUE", Driver::Mysql, "app", "p@ss:w", "db01", 3306,
     "sales", "", "app@db01:3306", true, P, true},
    {"raw_at_in_password", "mysql://app:a@b@c@db01:3307", Driver::Mysql, "app", "a@b@c", "db01", 3307, "", "",
     "app@db01:3307", false, P, true},
    {"ipv6_disable", "postgres://[::1]:5433/x?sslmode=disable", Driver::Postgres, "postgres", "", "::1", 5433, "x", "",
     "postgres@::1:5433", false, cfg::SslMode::Disable, true},
    {"sslmode_any_case", "postgres://[::1]:5433/x?sslmode=Require", Driver::Postgres, "postgres", "", "::1", 5433, "x",
     "", "postgres@::1:5433", true, cfg::SslMode::Require, true},
    {"sslmode_Allow_ignored", "postgres://h?sslmode=Allow", Driver::Postgres, "postgres", "", "h", 5432, "", "",
     "postgres@h:5432", false, P, true},
    {"sslmode_allow", "postgres://h?sslmode=allow", Driver::Postgres, "postgres", "", "h", 5432, "", "",
     "postgres@h:5432", true, P, true},
    {"ipv6_without_port", "pg://[fe80::1]/db", Driver::Postgres, "postgres", "", "fe80::1", 5432, "db", "",
     "postgres@fe80::1:5432", false, P, true},
    {"ipv6_colon_without_port", "pg://[::1]:", Driver::Postgres, "postgres", "", "::1", 5432, "", "",
     "postgres@::1:5432", false, P, true},
    {"ipv6_unclosed", "pg://[::1", Driver::Postgres, "postgres", "", "::1", 5432, "", "", "postgres@::1:5432", false, P,
     true},
    {"mssql_instance", "sqlserver://sa@db01\\SQLEXPRESS?trustServerCertificate=yes&encrypt=true", Driver::Mssql, "sa",
     "", "db01", 1433, "", "SQLEXPRESS", "sa@db01:1433", true, P, true},
    {"mssql_untrusted", "mssql://db01?TrustServerCertificate=no&instanceName=I2", Driver::Mssql, "sa", "", "db01", 1433,
     "", "I2", "sa@db01:1433", false, P, false},
    {"backslash_kept_for_mysql", "mysql://sa@db01\\SQLEXPRESS", Driver::Mysql, "sa", "", "db01\\SQLEXPRESS", 3306, "",
     "", "sa@db01\\SQLEXPRESS:3306", false, P, true},
    {"port_too_large", "mysql://db01:99999", Driver::Mysql, "root", "", "db01", 3306, "", "", "root@db01:3306", false,
     P, true},
    {"port_not_a_number", "mysql://db01:abc", Driver::Mysql, "root", "", "db01", 3306, "", "", "root@db01:3306", false,
     P, true},
    {"port_plus_sign", "mysql://db01:+3310", Driver::Mysql, "root", "", "db01", 3310, "", "", "root@db01:3310", false,
     P, true},
    {"ssl_without_value", "mysql://db01?tls=1&ssl", Driver::Mysql, "root", "", "db01", 3306, "", "", "root@db01:3306",
     false, P, true},
    {"empty_pieces_skipped", "mysql://db01?&&=x&tls=on&", Driver::Mysql, "root", "", "db01", 3306, "", "",
     "root@db01:3306", true, P, true},
    {"database_parameter", "mariadb://u:@h/a?dbname=b%20c&unknown=1", Driver::Mysql, "u", "", "h", 3306, "b c", "",
     "u@h:3306", false, P, true},
    {"decoded_user_in_name", "  mysql://j%C3%B6rg@h  \n", Driver::Mysql, "jörg", "", "h", 3306, "", "", "jörg@h:3306",
     false, P, true},
    {"empty_host", "mysql://", Driver::Mysql, "root", "", "", 3306, "", "", "root@:3306", false, P, true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `UrlCase`. Failures then show the URL instead of raw bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

class FromUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(FromUrl, BuildsTheProfile) {
  const UrlCase& c = GetParam();
  auto r = cfg::ConnectionConfig::from_url(c.url);
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& [p, password] = *r;
  EXPECT_EQ(p.driver, c.driver);
  // No user part gives the driver's default, while a bare `@` gives an empty user.
  EXPECT_EQ(p.user, c.user);
  EXPECT_EQ(password, c.password);
  EXPECT_EQ(p.host, c.host);
  // 99999 and `abc` fall back to the driver's default port; `+3310` is read as 3310.
  EXPECT_EQ(p.port, c.port);
  // A `dbname` parameter overrides the path: `/a?dbname=b%20c` gives `b c`.
  EXPECT_EQ(p.database, c.database);
  // A backslash splits off an instance for SQL Server; for MySQL it stays in the host.
  EXPECT_EQ(p.instance, c.instance);
  EXPECT_EQ(p.name, c.profile_name);
  // `sslmode=allow` and `sslmode=Require` turn TLS on, `disable` leaves it off, and the
  // unrecognized `Allow` changes nothing. A bare `ssl` after `tls=1` ends with TLS off.
  EXPECT_EQ(p.tls, c.tls);
  EXPECT_EQ(p.ssl_mode, c.ssl_mode);
  EXPECT_EQ(p.trust_cert, c.trust_cert);
  // Everything else is a new profile's.
  cfg::ConnectionConfig fresh;
  EXPECT_EQ(p.color, fresh.color);
  EXPECT_EQ(p.environment, fresh.environment);
  EXPECT_EQ(p.auto_limit, fresh.auto_limit);
  // The id is random and can't be compared with `fresh`, so its length is checked.
  EXPECT_EQ(p.id.size(), 36u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromUrl, testing::ValuesIn(kUrls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FromUrlErrors, OnlyMissingSeparatorAndUnknownScheme) {
  struct Case {
    const char* url;
    const char* error;
  };
  // Without `://` the message lists the accepted forms. With it, the scheme is quoted as typed,
  // capitals included, and an empty scheme counts as unsupported.
  constexpr Case kCases[] = {
      {"ftp://x", "Unsupported URL scheme ftp://"},
      {"FTP://x", "Unsupported URL scheme FTP://"},
      {"://x", "Unsupported URL scheme ://"},
      {"db01:3306", "URL must start with mysql://, sqlserver:// or postgres://"},
      {"", "URL must start with mysql://, sqlserver:// or postgres://"},
  };
  for (const auto& c : kCases) {
    auto r = cfg::ConnectionConfig::from_url(c.url);
    ASSERT_FALSE(r.ok()) << c.url;
    EXPECT_EQ(r.error().text(), c.error);
    EXPECT_TRUE(r.error().is_message());
  }
}

}  // namespace
