// The pure text functions of the SQL Server driver: the client
// configuration of a profile and the catalog's type, default and name texts.

#include <gtest/gtest.h>

#include "tavix/driver/mssql.hpp"

namespace mssql = tavix_core::driver::mssql;
using tavix_core::config::ConnectionConfig;

namespace {

// One catalog row per case: the four inputs of type_text and the exact text it has to return.
struct TypeCase {
  const char* name;
  // Counted in bytes, as the catalog stores it: nvarchar and nchar take two bytes per character,
  // so 100 becomes nvarchar(50), while varbinary keeps 16. A length of -1 means max.
  std::int64_t max_length;
  // Printed for decimal and numeric, and for float when it is neither 0 nor 53: 24 gives
  // float(24). The 27 of a datetime2 stays out of its text.
  std::uint64_t precision;
  std::uint64_t scale;
  const char* text;
};

// The input names come in mixed case and the results are lower case throughout, so the lookup must
// not depend on case.
constexpr TypeCase kTypes[] = {
    {"NVARCHAR", 100, 0, 0, "nvarchar(50)"},
    {"nchar", 20, 0, 0, "nchar(10)"},
    {"nvarchar", -1, 0, 0, "nvarchar(max)"},
    {"varchar", -1, 0, 0, "varchar(max)"},
    {"VarBinary", 16, 0, 0, "varbinary(16)"},
    {"char", 10, 0, 0, "char(10)"},
    {"binary", 8, 0, 0, "binary(8)"},
    {"decimal", 9, 18, 2, "decimal(18,2)"},
    {"numeric", 17, 38, 0, "numeric(38,0)"},
    {"datetime2", 8, 27, 7, "datetime2(7)"},
    {"time", 5, 16, 3, "time(3)"},
    {"datetimeoffset", 10, 34, 7, "datetimeoffset(7)"},
    {"float", 8, 53, 0, "float"},
    {"float", 8, 0, 0, "float"},
    {"float", 4, 24, 0, "float(24)"},
    {"int", 4, 10, 0, "int"},
    {"DATETIME", 8, 23, 3, "datetime"},
    {"sysname", 256, 0, 0, "sysname"},
};

TEST(MssqlText, TypeText) {
  for (const auto& c : kTypes) {
    EXPECT_EQ(mssql::type_text(c.name, c.max_length, c.precision, c.scale), c.text) << c.name << " " << c.max_length;
  }
}

struct TextCase {
  const char* in;
  const char* out;
};

// A pair of parentheses goes only when the first one closes at the very end: ((1)+(2)) loses one
// pair, then (1)+(2) stays, since its first parenthesis closes after the 1. Parentheses inside
// quotes do not count, and blanks around each layer go.
constexpr TextCase kDefaults[] = {
    {"((0))", "0"},
    {"(getdate())", "getdate()"},
    {"('(a)')", "'(a)'"},
    {"((1)+(2))", "(1)+(2)"},
    {"(1)+(2)", "(1)+(2)"},
    {"()", ""},
    {"", ""},
    {"  ( (N'x') )  ", "N'x'"},
    {"(')')", "')'"},
    {"(newid())", "newid()"},
    {"plain", "plain"},
};

TEST(MssqlText, UnwrapDefault) {
  for (const auto& c : kDefaults) EXPECT_EQ(mssql::unwrap_default(c.in), c.out) << c.in;
}

// The split is at the first dot, so a.b.c is table b.c in schema a. With nothing before or after
// that dot the whole name is a table in dbo. Each closing bracket inside a part is doubled.
constexpr TextCase kNames[] = {
    {"sales.orders", "[sales].[orders]"},
    {"orders", "[dbo].[orders]"},
    {"a.b.c", "[a].[b.c]"},
    {".x", "[dbo].[.x]"},
    {"x.", "[dbo].[x.]"},
    {"we]ird.t]t", "[we]]ird].[t]]t]"},
};

TEST(MssqlText, TwoPart) {
  for (const auto& c : kNames) EXPECT_EQ(mssql::two_part(c.in), c.out) << c.in;
}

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
  // An empty database name counts as none, the same as nullopt.
  c = mssql::build_config(p, "pw", std::string());
  EXPECT_EQ(c.instance, std::optional<std::string>("SQLEXPRESS"));
  EXPECT_EQ(c.port, std::nullopt);
  EXPECT_EQ(c.database, std::nullopt);
  EXPECT_EQ(c.encryption, mssql::Encryption::Required);
  EXPECT_FALSE(c.trust_cert);

  // U+3000 is a blank of several bytes in UTF-8, so trimming has to know more than ASCII blanks.
  // With no instance left, the profile's port 1444 is used again.
  p.instance = " \u3000 ";
  c = mssql::build_config(p, "pw", std::nullopt);
  EXPECT_EQ(c.instance, std::nullopt);
  EXPECT_EQ(c.port, std::optional<std::uint16_t>(1444));
  EXPECT_EQ(c.database, std::nullopt);
}

}  // namespace
