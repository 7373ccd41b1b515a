// The SQL Server catalog texts: a column's type text, a stored default
// without its parentheses, and a table's two-part name.

#include <gtest/gtest.h>

#include "tavix/ddl/mssql.hpp"

namespace mssql = tavix_core::ddl::mssql;

namespace {

// The three numbers stand in the order of type_text's parameters. max_length is in bytes, with -1
// for max.
struct TypeCase {
  const char* name;
  std::int64_t max_length;
  std::uint64_t precision;
  std::uint64_t scale;
  const char* text;
};

// Halving applies to nchar as well as nvarchar, while varbinary, char and binary keep their byte
// count. The fractional-second types use the scale, so time with 16 and 3 gives time(3). A float
// of 53 or 0 is written bare, but 24 differs from the default and is shown.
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

TEST(MssqlCatalogText, TypeText) {
  for (const auto& c : kTypes) {
    EXPECT_EQ(mssql::type_text(c.name, c.max_length, c.precision, c.scale), c.text) << c.name << " " << c.max_length;
  }
}

struct TextCase {
  const char* in;
  const char* out;
};

// Spaces go along with the pairs, so the spaced N'x' case loses two of each. A parenthesis inside
// quotes is not counted, which is why (')') loses just its outer pair.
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

TEST(MssqlCatalogText, UnwrapDefault) {
  for (const auto& c : kDefaults) EXPECT_EQ(mssql::unwrap_default(c.in), c.out) << c.in;
}

// A dot splits when there is text on both sides.
constexpr TextCase kNames[] = {
    {"sales.orders", "[sales].[orders]"},
    {"orders", "[dbo].[orders]"},
    {"a.b.c", "[a].[b.c]"},
    {".x", "[dbo].[.x]"},
    {"x.", "[dbo].[x.]"},
    {"we]ird.t]t", "[we]]ird].[t]]t]"},
};

TEST(MssqlCatalogText, TwoPart) {
  for (const auto& c : kNames) EXPECT_EQ(mssql::two_part(c.in), c.out) << c.in;
}

}  // namespace
