#include <gtest/gtest.h>

#include "tavix/sql/quote.hpp"

namespace tavix_core::sql {
namespace {

using namespace std::string_view_literals;
constexpr Driver My = Driver::Mysql, Ms = Driver::Mssql, Pg = Driver::Postgres;

struct IdentCase {
  Driver d;
  std::string_view name, quoted;
};

constexpr IdentCase kIdent[] = {
    {My, "a`b", "`a``b`"},      {My, "", "``"},
    {Ms, "a]b", "[a]]b]"},      {Ms, "", "[]"},
    {Pg, "a\"b", "\"a\"\"b\""}, {Pg, "Mixed Case", "\"Mixed Case\""},
};

TEST(Quote, Identifiers) {
  for (const auto& c : kIdent) EXPECT_EQ(quote_ident_for(c.d, c.name), c.quoted);
}

struct ValueCase {
  Driver d;
  std::optional<std::string_view> value;
  ValueQuoting q;
  std::string_view literal;
};

const ValueQuoting kStd{};
const ValueQuoting kNoBackslash{false, true};
const ValueQuoting kPgOff{true, false};

// Every literal must read the same under both settings of its server,
// whichever the session saw at connect: a console's SET can change it.
const ValueCase kValues[] = {
    {My, std::nullopt, kStd, "NULL"},
    {Ms, std::nullopt, kStd, "NULL"},
    {Pg, std::nullopt, kPgOff, "NULL"},
    {My, "", kStd, "''"},
    {My, "a\nb", kStd, "'a\nb'"},
    {My, "it's", kNoBackslash, "'it''s'"},
    {My, R"(it's a \)", kStd, "_utf8mb4 X'697427732061205c'"},
    {My, R"(it's a \)", kNoBackslash, "_utf8mb4 X'697427732061205c'"},
    {My, "\0\r\x1a"sv, kStd, "_utf8mb4 X'000d1a'"},
    {My, "tab\tstays", kStd, "'tab\tstays'"},
    {My, "'", kStd, "''''"},
    {My, "''a'b'", kStd, "'''''a''b'''"},
    {Ms, "'x''", kStd, "N'''x'''''"},
    {My, "C:\\temp\nnext", kNoBackslash, "_utf8mb4 X'433a5c74656d700a6e657874'"},
    {My, "ü\\", kStd, "_utf8mb4 X'c3bc5c'"},
    {Ms, R"(it's \)", kStd, R"(N'it''s \')"},
    {Pg, "a\0b'c\\"sv, kStd, R"(E'ab''c\\')"},
    {Pg, R"(it's \n)", kPgOff, R"(E'it''s \\n')"},
    {Pg, R"(\'; DROP TABLE x; --)", kStd, R"(E'\\''; DROP TABLE x; --')"},
    {Pg, "it's", kPgOff, "'it''s'"},
    {Pg, "ünï", kStd, "'ünï'"},
};

// The backslash-escaped form of ENUM and SET members.
TEST(Quote, BackslashEscapedValues) {
  const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
      {std::nullopt, "NULL"},
      {"a\nb", R"('a\nb')"},
      {R"(it's a \)", R"('it''s a \\')"},
      {"\0\r\x1a"sv, R"('\0\r\Z')"},
  };
  for (const auto& [value, literal] : cases) EXPECT_EQ(quote_value(value), literal);
}

TEST(Quote, Values) {
  for (const auto& c : kValues) {
    EXPECT_EQ(quote_value_for(c.d, c.value, c.q), c.literal) << (c.value ? *c.value : "<null>");
    // Appended after what the buffer holds: the same text.
    std::string out = "x, ";
    append_value_for(out, c.d, c.value, c.q);
    EXPECT_EQ(out, "x, " + std::string(c.literal)) << (c.value ? *c.value : "<null>");
  }
}

TEST(Quote, SessionSettings) {
  EXPECT_TRUE(value_quoting_from_sql_mode("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO").backslash_escapes);
  EXPECT_FALSE(value_quoting_from_sql_mode("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES").backslash_escapes);
  EXPECT_FALSE(value_quoting_from_sql_mode("no_backslash_escapes").backslash_escapes);
  EXPECT_TRUE(value_quoting_from_sql_mode("").backslash_escapes);
  EXPECT_TRUE(value_quoting_from_standard_strings("on").standard_conforming_strings);
  EXPECT_FALSE(value_quoting_from_standard_strings("off").standard_conforming_strings);
}

struct NameCase {
  Driver d;
  std::string_view a, b;  // database/schema, name
  std::string_view expected;
};

constexpr NameCase kKeys[] = {
    {Ms, "DBO", "t", "t"},    {Ms, "Dbo", "t", "t"},       {Ms, "sales", "orders", "sales.orders"},
    {Pg, "Public", "t", "t"}, {Pg, "s", "t", "s.t"},       {My, "shop", "t", "t"},
    {Pg, "", "t", "t"},       {Ms, "dbox", "t", "dbox.t"},
};

TEST(Quote, ObjectKeys) {
  for (const auto& c : kKeys) EXPECT_EQ(object_key(c.d, c.a, c.b), c.expected);
}

TEST(Quote, SplitObject) {
  using O = ObjectName;
  EXPECT_EQ(split_object(Pg, "s.t"), (O{"s", "t"}));
  EXPECT_EQ(split_object(Pg, "a.b.c"), (O{"a", "b.c"}));
  EXPECT_EQ(split_object(Pg, ".t"), (O{std::nullopt, ".t"}));
  EXPECT_EQ(split_object(Ms, "t."), (O{std::nullopt, "t."}));
  EXPECT_EQ(split_object(Pg, "t"), (O{std::nullopt, "t"}));
  EXPECT_EQ(split_object(My, "s.t"), (O{std::nullopt, "s.t"}));
  EXPECT_EQ(split_object(Pg, "\"a.b\""), (O{"\"a", "b\""}));
}

constexpr NameCase kQuoteKey[] = {
    {Ms, "", "sales.orders", "[sales].[orders]"}, {Ms, "", "orders", "[orders]"}, {My, "", "a.b", "`a.b`"},
    {Pg, "", "s.t.u", "\"s\".\"t.u\""},           {Pg, "", ".t", "\".t\""},
};

constexpr NameCase kQualified[] = {
    {Ms, "shop", "orders", "[shop].[dbo].[orders]"},
    {Ms, "", "sales.orders", "[sales].[orders]"},
    {Ms, "a]b", "s.t]", "[a]]b].[s].[t]]]"},
    {Pg, "anything", "orders", "\"public\".\"orders\""},
    {Pg, "", "sales.orders", "\"sales\".\"orders\""},
    {My, "", "t", "`t`"},
    {My, "db", "a.b", "`db`.`a.b`"},
};

TEST(Quote, KeysAndQualifiedNames) {
  for (const auto& c : kQuoteKey) EXPECT_EQ(quote_key(c.d, c.b), c.expected);
  for (const auto& c : kQualified) {
    EXPECT_EQ(qualified_for(c.d, c.a, c.b), c.expected);
    if (c.d == My) {
      EXPECT_EQ(qualified(c.a, c.b), c.expected);
    }
  }
}

}  // namespace
}  // namespace tavix_core::sql
