/*
 * Feeds JSON texts to the parser and checks both outcomes: the error with its position, and the
 * value tree with kinds, member order and positions. Bad input sits in one table that a
 * parameterised test walks, so a new failure needs just a new row. The remaining tests build their
 * texts in code where size, depth or byte offset matters. Lines and columns count from 1
 * throughout.
 */
#include "tavix/json/parse.hpp"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace json = tavix_core::json;

namespace {

struct BadCase {
  const char* name;
  std::string_view text;
  const char* message;
  std::uint32_t line;
  std::uint32_t column;
};

// Each row fixes where the position points. A duplicate key is reported at the opening quote of
// its second use: in {"a": 1, "a": 2} that is column 10. A misspelt literal points at its first
// character, a trailing comma at the bracket after it, and early end of input one past the last
// character. Columns count characters, not bytes: in ["é€", x] the x is at column 8, though it is
// the eleventh byte.
constexpr BadCase kBad[] = {
    {"empty", "", "EOF while parsing a value", 1, 1},
    {"blank", "  \n ", "EOF while parsing a value", 2, 2},
    {"duplicate_top", "{\"a\": 1, \"a\": 2}", "duplicate field `a`", 1, 10},
    {"duplicate_nested", "{\n  \"x\": {\n    \"name\": 1,\n    \"name\": 2\n  }\n}", "duplicate field `name`", 4, 5},
    {"duplicate_escaped", R"({"ab": 1, "a\u0062": 2})", "duplicate field `ab`", 1, 11},
    {"trailing", "{} x", "trailing characters", 1, 4},
    {"second_value", "1 2", "trailing characters", 1, 3},
    {"trailing_comma_array", "[1,]", "trailing comma", 1, 4},
    {"trailing_comma_object", "{\"a\":1 , }", "trailing comma", 1, 10},
    {"missing_colon", "{\"a\" 1}", "expected `:`", 1, 6},
    {"bare_key", "{a: 1}", "key must be a string", 1, 2},
    {"array_separator", "[1 2]", "expected `,` or `]`", 1, 4},
    {"object_separator", "{\"a\": 1 \"b\": 2}", "expected `,` or `}`", 1, 9},
    {"eof_array", "[1, 2", "EOF while parsing a list", 1, 6},
    {"eof_object", "{\"a\": 1", "EOF while parsing an object", 1, 8},
    {"eof_string", "\"abc", "EOF while parsing a string", 1, 5},
    {"bad_literal", "[tru]", "expected value", 1, 2},
    {"capital_literal", "True", "expected value", 1, 1},
    {"single_quotes", "'a'", "expected value", 1, 1},
    {"leading_zero", "01", "invalid number", 1, 2},
    {"lone_minus", "-", "invalid number", 1, 2},
    {"bare_fraction", "1.", "invalid number", 1, 3},
    {"bare_exponent", "1e+", "invalid number", 1, 4},
    {"leading_dot", ".5", "expected value", 1, 1},
    {"plus_sign", "+1", "expected value", 1, 1},
    {"huge", "1e400", "number out of range", 1, 6},
    {"raw_newline_in_string", "\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
    {"bad_escape", R"("\x")", "invalid escape", 1, 3},
    {"short_hex", R"("\u12G4")", "invalid escape", 1, 6},
    {"lone_high_surrogate", R"("\ud800x")", "lone surrogate in hex escape", 1, 2},
    {"lone_low_surrogate", R"("\udc00")", "lone surrogate in hex escape", 1, 2},
    {"invalid_utf8", "\"a\xff\"", "invalid unicode code point", 1, 3},
    {"overlong_utf8", "\"\xc0\xaf\"", "invalid unicode code point", 1, 2},
    {"columns_count_characters", "[\"é€\", x]", "expected value", 1, 8},
    {"comment", "// c\n{}", "expected value", 1, 1},
};

// GoogleTest finds this overload through the argument's namespace, so a failing case prints its
// name, not a dump of the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ParseBad : public testing::TestWithParam<BadCase> {};

TEST_P(ParseBad, ReportsProblemAndPosition) {
  const BadCase& c = GetParam();
  json::ParseError detail;
  auto r = json::parse(c.text, &detail);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(detail.message, c.message);
  EXPECT_EQ(detail.line, c.line);
  EXPECT_EQ(detail.column, c.column);
  // The returned error carries the same facts as the detail struct, flattened into one sentence;
  // the two must agree.
  EXPECT_EQ(r.error().text(), fmt::format("{} at line {} column {}", c.message, c.line, c.column));
  EXPECT_TRUE(r.error().is_message());
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseBad, testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Parse, DuplicateKeyInLargeObject) {
  std::string text = "{";
  // Keys k0 to k99 are all distinct, so the repeat of k57 is the one clash, and it comes long
  // after the first use.
  for (int k = 0; k < 100; ++k) text += fmt::format("\"k{}\": {}, ", k, k);
  text += "\"k57\": 0}";
  json::ParseError detail;
  ASSERT_FALSE(json::parse(text, &detail).ok());
  EXPECT_EQ(detail.message, "duplicate field `k57`");

  // Searching from the end hits the appended key, not the original one. With it renamed, the same
  // text parses and holds 100 + 1 members.
  text.replace(text.rfind("k57"), 3, "new");
  auto ok = json::parse(text);
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(ok->as_object().size(), 101u);
}

// Duplicates are judged per object: "a" occurs three times here, but never twice in the same
// braces.
TEST(Parse, SameKeyInSiblingObjectsIsFine) {
  auto r = json::parse(R"([{"a": 1}, {"a": 2, "b": {"a": 3}}])");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->as_array().size(), 2u);
}

TEST(Parse, KeepsMemberOrderKindsAndPositions) {
  auto r = json::parse(
      "{\n  \"z\": [1, -2, 3.5, 18446744073709551615, 18446744073709551616],\n  \"a\": null,\n  \"m\": true\n}");
  ASSERT_TRUE(r.ok()) << r.error().text();
  const json::Object& o = r->as_object();
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o.members()[0].first, "z");
  EXPECT_EQ(o.members()[1].first, "a");
  EXPECT_EQ(o.members()[2].first, "m");

  // The kind follows the number's text: unsigned if it has no sign, signed if negative, float with
  // a fraction. 18446744073709551615 is the largest 64-bit unsigned value, so the next integer up
  // becomes a float instead of failing.
  const json::Array& z = o.members()[0].second.as_array();
  EXPECT_TRUE(z[0].is_uint());
  EXPECT_EQ(z[0].as_uint(), 1u);
  EXPECT_TRUE(z[1].is_int());
  EXPECT_EQ(z[1].as_int(), -2);
  EXPECT_TRUE(z[2].is_float());
  EXPECT_EQ(z[2].as_double(), 3.5);
  EXPECT_TRUE(z[3].is_uint());
  EXPECT_EQ(z[3].as_uint(), 18446744073709551615u);
  EXPECT_TRUE(z[4].is_float());
  EXPECT_EQ(z[4].as_double(), 18446744073709551616.0);

  // A value's position is its own first character, not its key's: after two blanks, "z", a colon
  // and a blank, the bracket is at column 8.
  EXPECT_EQ(o.members()[0].second.position(), (json::Position{2, 8}));
  EXPECT_EQ(z[2].position(), (json::Position{2, 16}));
  EXPECT_EQ(o.members()[2].second.position(), (json::Position{4, 8}));
  EXPECT_TRUE(o.members()[1].second.is_null());
}

TEST(Parse, DecodesStrings) {
  struct Case {
    std::string_view text;
    std::string_view value;
  };
  // The surrogate pair must join into one four-byte character. The last row gives its length, 8,
  // because a view made from the bare literal would end at the zero byte.
  constexpr Case kCases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "é€"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"\"\xF0\x9F\x98\x80 raw\"", "\xF0\x9F\x98\x80 raw"},
      {R"("nul\u0000byte")", std::string_view("nul\0byte", 8)},
  };
  for (const auto& c : kCases) {
    auto r = json::parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text();
    EXPECT_EQ(r->as_string(), c.value) << c.text;
  }
}

// The string scan reads eight bytes at a time: each kind of byte that ends a
// plain run, at every place in and around a word.
TEST(Parse, StringsStopAtEachSpecialByteWhereverItStands) {
  struct Stop {
    std::string_view raw;      // as written inside the quotes
    std::string_view decoded;  // in the value
    std::uint32_t columns;     // of the raw text
  };
  constexpr Stop kStops[] = {{R"(\")", "\"", 2}, {R"(\n)", "\n", 2}, {"\xC3\xA9", "\xC3\xA9", 1}, {"", "", 0}};
  for (const Stop& stop : kStops) {
    // Up to 17 leading bytes move the special byte through two full words and into a third.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 1, 7, 9}) {
        const std::string head(before, 'a'), tail(after, 'b');
        std::string text = "[\"";
        text.append(head).append(stop.raw).append(tail).append("\", 1]");
        auto r = json::parse(text);
        ASSERT_TRUE(r.ok()) << text << ": " << r.error().text();
        std::string want = head;
        want.append(stop.decoded).append(tail);
        EXPECT_EQ(r->as_array()[0].as_string(), want) << text;
        // The 6 covers the bracket, two quotes, comma and blank, plus one as columns start at 1.
        // With before 3, after 1 and é (one column, two bytes) the number is at 3 + 1 + 1 + 6 =
        // 11.
        const auto column = static_cast<std::uint32_t>(before + after) + stop.columns + 6;
        EXPECT_EQ(r->as_array()[1].position(), (json::Position{1, column})) << text;
      }
    }
  }
  for (std::size_t before = 0; before <= 17; ++before) {
    const std::string bad = "\"" + std::string(before, 'a') + '\x01' + "\"";
    auto r = json::parse(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), fmt::format("control character (\\u0000-\\u001F) found while parsing a string at line "
                                            "1 column {}",
                                            before + 2));
  }
}

TEST(Parse, NumbersBeyondDoubleRange) {
  auto tiny = json::parse("[1e-400, -0.0, 0.000001e-400]");
  ASSERT_TRUE(tiny.ok()) << tiny.error().text();
  // Too small a number becomes zero, whereas too large a one is an error. Since -0.0 equals 0.0,
  // this comparison doesn't check the sign.
  for (const auto& v : tiny->as_array()) EXPECT_EQ(v.as_double(), 0.0);
  EXPECT_FALSE(json::parse("-1e309").ok());
  EXPECT_TRUE(json::parse("-9223372036854775808").value().is_int());
  // One below the smallest signed 64-bit integer no longer fits, so it turns into a float.
  EXPECT_TRUE(json::parse("-9223372036854775809").value().is_float());
}

TEST(Parse, NestingLimit) {
  std::string ok(128, '[');
  ok += std::string(128, ']');
  EXPECT_TRUE(json::parse(ok).ok());

  // The 129th bracket is the first beyond the limit of 128, and parsing stops there however many
  // follow.
  std::string deep(100000, '[');
  json::ParseError detail;
  ASSERT_FALSE(json::parse(deep, &detail).ok());
  EXPECT_EQ(detail.message, "recursion limit exceeded");
  EXPECT_EQ(detail.column, 129u);
}

TEST(Parse, PositionText) {
  EXPECT_EQ(json::at("bad", json::Position{3, 7}), "bad at line 3 column 7");
  // A default position means "unknown", so no suffix is added.
  EXPECT_EQ(json::at("bad", json::Position{}), "bad");
}

}  // namespace
