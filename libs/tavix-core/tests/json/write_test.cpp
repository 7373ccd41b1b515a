/*
 * Checks how values become JSON text: number formatting, string quoting, and the pretty and
 * compact layouts. One sample tree goes through the tree writer, the streaming writer and back
 * through the parser, so the three are held to the same text and value. Doubles and floats are
 * tested apart, because each has its own shortest text.
 */
#include "tavix/json/write.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tavix/json/parse.hpp"

namespace json = tavix_core::json;

namespace {

TEST(FloatText, ShortestWithWholeNumbersKeepingPointZero) {
  struct Case {
    double value;
    const char* text;
  };
  // The rows around the switch to scientific form fix its limits: 1e15 is written out and 1e16 is
  // not, 0.00001 is written out and 0.000001 is not. A whole number keeps ".0" so that it reads
  // back as a float, not an integer. JSON has no NaN or infinity, so both become null.
  const Case kCases[] = {
      {12.0, "12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e17, "1.5e17"},
      {0.00001, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "1e-6"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {16777216.0, "16777216.0"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : kCases) EXPECT_EQ(json::float_text(c.value), c.text) << c.text;
}

TEST(FloatText, ReadsBackToTheSameDouble) {
  // Awkward values: a sum that isn't exactly 0.3, a literal that rounds to the even neighbour
  // 9007199254740992, and the smallest normal double.
  const double kValues[] = {0.1 + 0.2, 1e-5 / 3, 9007199254740993.0, 2.2250738585072014e-308, 123456789.125};
  for (double d : kValues) {
    auto r = json::parse(json::float_text(d));
    ASSERT_TRUE(r.ok()) << json::float_text(d);
    // Exact equality is intended: the shortest text must still identify one double.
    EXPECT_EQ(r->as_double(), d) << json::float_text(d);
  }
}

TEST(FloatText, FloatsGetTheirOwnShortestText) {
  struct Case {
    const char* name;
    float value;
    const char* text;
  };
  // Widened to double, 1.1f is about 1.10000002384, and formatting that would show the extra
  // digits. The float overload has to search for the shortest text at float precision.
  const Case kCases[] = {
      {"whole keeps .0", 2.0f, "2.0"},
      {"zero", 0.0f, "0.0"},
      {"negative zero", -0.0f, "-0.0"},
      {"largest exact integer", 16777216.0f, "16777216.0"},
      {"shortest, not the widened double", 1.1f, "1.1"},
      {"a third", 1.0f / 3.0f, "0.33333334"},
      {"zoom step", 1.4f, "1.4"},
      {"negative fraction", -0.6f, "-0.6"},
      {"small", 0.00001f, "0.00001"},
      {"smaller goes scientific", 1.5e-7f, "1.5e-7"},
      {"large goes scientific", 1e16f, "1e16"},
      {"largest float", std::numeric_limits<float>::max(), "3.4028235e38"},
      {"smallest subnormal", std::numeric_limits<float>::denorm_min(), "1e-45"},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), "null"},
      {"infinity", -std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(json::float_text(c.value), c.text) << c.name;
    // The width survives inside a Value, in both layouts.
    EXPECT_EQ(json::to_compact(json::Value(json::Array{json::Value(c.value)})), std::string("[") + c.text + "]")
        << c.name;
    EXPECT_EQ(json::to_pretty(json::Value(c.value)), c.text) << c.name;
  }
}

TEST(FloatText, FloatTextReadsBackToTheSameFloat) {
  // Includes the smallest normal float, and 8388607.5f, the largest float that still has a
  // fraction.
  const float kValues[] = {0.1f, 0.7f, 123.456f, 3.0e-5f, 6.02214e23f, 1.17549435e-38f, 8388607.5f};
  for (float f : kValues) {
    std::string text = json::float_text(f);
    auto r = json::parse(text);
    ASSERT_TRUE(r.ok()) << text;
    // The parser yields a double, so the value is narrowed before comparing; as doubles, 0.1 and
    // 0.1f differ.
    EXPECT_EQ(static_cast<float>(r->as_double()), f) << text;
  }
  json::Value v(1.25f);
  EXPECT_TRUE(v.is_number());
  // A float is a number with its own storage kind: is_float answers for doubles only, so code that
  // wants either must ask is_number.
  EXPECT_TRUE(v.is_f32());
  EXPECT_FALSE(v.is_float());
  EXPECT_EQ(v.type(), json::Value::Type::Number);
  EXPECT_EQ(v.as_double(), 1.25);
  EXPECT_EQ(json::describe(json::Value(0.1f)), "the number 0.1");
}

TEST(Quote, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(json::quote("a\"b\\c/é€"), R"("a\"b\\c/é€")");
  EXPECT_EQ(json::quote("\b\f\n\r\t\x01\x1f\x7f"), "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"");
  // The explicit length keeps the zero byte; a view made from the plain literal would be empty.
  EXPECT_EQ(json::quote(std::string_view("\0", 1)), R"("\u0000")");
  // Bytes that are not UTF-8 must not make the file unreadable.
  std::string bad = json::quote(
      "a\xff"
      "b\xc3");
  EXPECT_EQ(bad,
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"");
  EXPECT_TRUE(json::parse(bad).ok());
}

// Long plain texts are scanned eight bytes at a time: each byte that needs
// escaping is found at every place in a word, and the bytes beside it that
// only look alike (a space, 0x7f, the quote's neighbours) stay as they are.
TEST(Quote, FindsEachEscapeAtEveryPlaceInALongText) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"\"", R"(\")"},          {"\\", R"(\\)"},
      {"\n", R"(\n)"},          {std::string_view("\0", 1), R"(\u0000)"},
      {"\x1f", R"(\u001f)"},    {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", "\xEF\xBF\xBD"}, {" !#[]~\x7f", " !#[]~\x7f"},
  };
  for (const auto& [raw, escaped] : kCases)
    for (std::size_t at = 0; at < 20; ++at) {
      // The filler always totals 19 bytes, so only the offset of the tested bytes changes, from 0
      // to 19.
      const std::string before(at, 'a'), after(19 - at, 'b');
      std::string text = before;
      text.append(raw).append(after);
      std::string quoted = "\"" + before;
      quoted.append(escaped).append(after).append("\"");
      EXPECT_EQ(json::quote(text), quoted) << at << " " << escaped;
    }
}

// One tree with every shape the layouts treat differently: empty and nested containers, a whole
// float, a string needing an escape, and an empty and a filled optional. "zeta" comes before
// "alpha", so a writer that sorted keys would fail.
json::Value sample() {
  json::Object inner;
  inner.add("name", "Work").add("collapsed", false);
  json::Object root;
  root.add("zeta", 1)
      .add("alpha", json::Array{json::Value(1.0), json::Value(-3), json::Value(nullptr)})
      .add("empty_list", json::Array{})
      .add("empty_map", json::Object{})
      .add("groups", json::Array{json::Value(std::move(inner))})
      .add("text", "line\nnext")
      .add("none", std::optional<int>())
      .add("some", std::optional<std::uint64_t>(7));
  return json::Value(std::move(root));
}

TEST(Write, PrettyKeepsOrderWithTwoSpaces) {
  EXPECT_EQ(json::to_pretty(sample()),
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"alpha\": [\n"
            "    1.0,\n"
            "    -3,\n"
            "    null\n"
            "  ],\n"
            "  \"empty_list\": [],\n"
            "  \"empty_map\": {},\n"
            "  \"groups\": [\n"
            "    {\n"
            "      \"name\": \"Work\",\n"
            "      \"collapsed\": false\n"
            "    }\n"
            "  ],\n"
            "  \"text\": \"line\\nnext\",\n"
            "  \"none\": null,\n"
            "  \"some\": 7\n"
            "}");
  EXPECT_EQ(json::to_pretty(json::Value(json::Array{json::Value(true)}), 4), "[\n    true\n]");
}

TEST(Write, StreamingWriterGivesTheSameText) {
  // A negative indent selects the compact layout. The same calls must match the tree writer in
  // both.
  for (int indent : {2, -1}) {
    json::Writer w(indent);
    w.begin_object();
    w.key("zeta").uint(1);
    // The writer places commas, colons and line breaks itself; the caller only keeps keys and
    // values in turn and closes what it opened.
    w.key("alpha").begin_array().value(json::Value(1.0)).value(json::Value(-3)).null().end_array();
    w.key("empty_list").begin_array().end_array();
    w.key("empty_map").begin_object().end_object();
    w.key("groups").begin_array().begin_object().key("name").string("Work").key("collapsed").boolean(false);
    w.end_object().end_array();
    w.key("text").string("line\nnext");
    // An absent string still has to be written, as null, because the key has already gone out.
    w.key("none").optional_string(std::nullopt);
    w.key("some").value(json::Value(std::optional<std::uint64_t>(7)));
    w.end_object();
    EXPECT_EQ(w.take(), indent < 0 ? json::to_compact(sample()) : json::to_pretty(sample())) << indent;
  }
  // A lone scalar is a complete document, with no container around it.
  json::Writer scalar;
  scalar.string("alone");
  EXPECT_EQ(scalar.take(), "\"alone\"");
}

TEST(Write, CompactHasNoBlanks) {
  EXPECT_EQ(
      json::to_compact(sample()),
      R"({"zeta":1,"alpha":[1.0,-3,null],"empty_list":[],"empty_map":{},"groups":[{"name":"Work","collapsed":false}],"text":"line\nnext","none":null,"some":7})");
}

TEST(Write, RoundTripsThroughTheReader) {
  json::Value v = sample();
  auto back = json::parse(json::to_pretty(v));
  ASSERT_TRUE(back.ok()) << back.error().text();
  // The parsed tree carries positions and reads 1 as unsigned, while the sample was built in code
  // from an int; equality must not depend on either.
  EXPECT_EQ(*back, v);
  // Comparing the text as well shows that 1.0 kept its ".0" on the way.
  EXPECT_EQ(json::to_compact(*back), json::to_compact(v));
  // Both ends of the 64-bit range must come out digit by digit, without passing through a double.
  EXPECT_EQ(json::to_compact(json::Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(json::to_compact(json::Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
}

}  // namespace
