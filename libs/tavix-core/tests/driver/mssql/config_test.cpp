// The client configuration the SQL Server driver builds from a profile.

#include <gtest/gtest.h>

#include "tavix/driver/mssql.hpp"

namespace mssql = tavix_core::driver::mssql;
using tavix_core::config::ConnectionConfig;

namespace {

// One profile is changed step by step, so a field that is not set again keeps its value: port 1444
// from the top is what comes back at the end.
TEST(MssqlConfig, BuildConfigFromProfile) {
  ConnectionConfig p;
  p.driver = tavix_core::Driver::Mssql;
  p.host = "db.example.com";
  p.port = 1444;
  p.user = "sa";
  p.tls = false;
  p.trust_cert = true;

  auto c = mssql::build_config(p, "pw", std::string("sales"));
  EXPECT_EQ(c.host, "db.example.com");
  EXPECT_EQ(c.port, std::optional<std::uint16_t>(1444));
  EXPECT_EQ(c.instance, std::nullopt);
  EXPECT_EQ(c.user, "sa");
  EXPECT_EQ(c.password, "pw");
  EXPECT_EQ(c.database, std::optional<std::string>("sales"));
  EXPECT_EQ(c.application_name, "Tavix");
  EXPECT_EQ(c.encryption, mssql::Encryption::Off);
  EXPECT_TRUE(c.trust_cert);

  // An instance replaces the port; blanks around it go, blanks alone count as none.
  p.instance = "  SQLEXPRESS\t";
  p.tls = true;
  p.trust_cert = false;
  // An empty database name counts as none, just like the nullopt passed further down.
  c = mssql::build_config(p, "pw", std::string());
  EXPECT_EQ(c.instance, std::optional<std::string>("SQLEXPRESS"));
  EXPECT_EQ(c.port, std::nullopt);
  EXPECT_EQ(c.database, std::nullopt);
  EXPECT_EQ(c.encryption, mssql::Encryption::Required);
  EXPECT_FALSE(c.trust_cert);

  // U+3000 is a blank outside ASCII, so the trimming has to know more than spaces and tabs. With
  // no instance left, the profile's port applies again.
  p.instance = " \u3000 ";
  c = mssql::build_config(p, "pw", std::nullopt);
  EXPECT_EQ(c.instance, std::nullopt);
  EXPECT_EQ(c.port, std::optional<std::uint16_t>(1444));
  EXPECT_EQ(c.database, std::nullopt);
}

}  // namespace
