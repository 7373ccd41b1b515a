/*
 * Checks how raw cell bytes become text to show or a number to compare by: a shortened single
 * line, hex digits, repaired UTF-8 and an optional double. Tables pair each input with its exact
 * result. Inputs with a zero byte carry the `s` suffix, because a plain literal would be cut at
 * that byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "tavix/result/cell_text.hpp"
#include "tavix/result/column_meta.hpp"

namespace {

using namespace std::string_literals;
using tavix_core::display_cell;

// `limit` counts characters, not bytes, and does not shorten hex: two bytes with a limit of 1
// still give 0xFF00.
struct DisplayCase {
  const char* name;
  std::string bytes;
  std::uint8_t kind;
  std::size_t limit;
  std::string want;
};

// In "a\rbc" with limit 2 the carriage return is not shown but uses up a place, leaving "a" and
// the ellipsis. Bit values are read high byte first, so 01 00 is 1 x 256 + 0, and more than 8
// bytes would not fit 64 bits. Binary and geometry turn to hex only when the bytes are not valid
// UTF-8.
TEST(DisplayCell, Cases) {
  using namespace tavix_core;
  // 0xAB can't begin a UTF-8 character, so these bytes take the hex path, and 20 is more than the
  // 16 that are printed.
  const std::string twenty(20, '\xAB');
  const DisplayCase cases[] = {
      {"controls become one line", "a\tb\r\nc", kKindText, 10, "a b\u23CEc"},
      {"shortened with ellipsis", "abcdef", kKindText, 3, "abc\u2026"},
      {"exactly the limit", "abc", kKindText, 3, "abc"},
      {"limit 0 on a value", "x", kKindText, 0, "\u2026"},
      {"limit 0 on empty", "", kKindText, 0, ""},
      {"dropped carriage return counts", "a\rbc", kKindText, 2, "a\u2026"},
      {"line feed at the limit", "ab\n", kKindText, 3, "ab\u23CE"},
      {"characters, not bytes", "\u00e9\u00e9\u00e9", kKindText, 2, "\u00e9\u00e9\u2026"},
      {"few bytes but a tab", "a\tb", kKindText, 100, "a b"},
      {"invalid UTF-8 replaced",
       "a\xFF"
       "b",
       kKindPlain, 10, "a\uFFFDb"},
      {"truncated sequence is one replacement", "a\xE2\x82", kKindText, 10, "a\uFFFD"},
      {"surrogate bytes are three replacements", "\xED\xA0\x80", kKindText, 10, "\uFFFD\uFFFD\uFFFD"},
      {"bit 0100 is 256", "\x01\x00"s, kKindBit, 10, "256"},
      {"bit without bytes is 0", "", kKindBit, 10, "0"},
      {"bit of 8 bytes", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", kKindBit, 30, "18446744073709551615"},
      {"bit past 8 bytes is text", "123456789", kKindBit, 30, "123456789"},
      {"short binary as hex", "\xFF\x00"s, kKindBinary, 1, "0xFF00"},
      {"long binary: 16 bytes then size", twenty, kKindBinary, 5, "0xABABABABABABABABABABABABABABABAB\u2026 (20 B)"},
      {"geometry not UTF-8 as hex", "\x01\xFE"s, kKindGeometry, 10, "0x01FE"},
      {"binary that is UTF-8 shows as text", "abc", kKindBinary, 10, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_cell(c.bytes, c.kind, c.limit), c.want) << c.name;
}

TEST(Hex, UpperCaseDigits) {
  EXPECT_EQ(tavix_core::hex(""), "0x");
  EXPECT_EQ(tavix_core::hex("\x01\xAB"), "0x01AB");
  EXPECT_EQ(tavix_core::hex("\x00\xff"s), "0x00FF");
}

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  // A good sequence cut short gives one replacement for all its bytes, as with F0 9F 98. Where the
  // second byte is already out of range, as in F4 90 80 80, each byte gets its own.
  const Case cases[] = {
      {"plain ascii text longer than eight", true, "plain ascii text longer than eight"},
      {"\u00e9\u4e2d\U0001F600", true, "\u00e9\u4e2d\U0001F600"},
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},                      // overlong
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", false, "\uFFFD"},                        // truncated 4-byte sequence
      {"abcdefgh\x80", false, "abcdefgh\uFFFD"},                // past the 8-byte fast path
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavix_core::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(tavix_core::utf8_lossy(c.bytes), c.lossy);
  }
  // Valid text is only borrowed, so the source bytes must outlive the object; repaired text is
  // owned.
  const tavix_core::CellText valid("abc");
  EXPECT_TRUE(valid.borrowed());
  const tavix_core::CellText invalid("a\xFF");
  EXPECT_FALSE(invalid.borrowed());
  EXPECT_EQ(invalid.view(), "a\uFFFD");
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
  const tavix_core::CellText copy = invalid;  // an owned copy keeps its own text
  EXPECT_EQ(copy.view(), "a\uFFFD");
}

// The whole text must be a number, so spaces, a lone sign, an unfinished exponent and digits
// outside ASCII give an empty optional, written {} here. Out-of-range values are still numbers:
// 1e400 becomes infinity and 1e-400 becomes 0.
TEST(NumericKey, Grammar) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"12", 12},      {"-3.5", -3.5},    {"+7", 7},     {"1e3", 1000},        {"2.5E-1", 0.25},
      {".5", 0.5},     {"5.", 5},         {"inf", kInf}, {"-Infinity", -kInf}, {"INF", kInf},
      {"1e400", kInf}, {"-1e400", -kInf}, {"1e-400", 0}, {" 12", {}},          {"12 ", {}},
      {"", {}},        {"+", {}},         {"+-1", {}},   {"--1", {}},          {"0x10", {}},
      {"1e", {}},      {"e5", {}},        {".", {}},     {"1_000", {}},        {"infinit", {}},
      {"nan(1)", {}},  {"1.2.3", {}},     {"١٢", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tavix_core::numeric_key(c.text), c.want) << c.text;
  // NaN is not equal to itself, so these inputs can't be rows of the table above.
  for (const char* t : {"nan", "NaN", "-nan"}) {
    const auto v = tavix_core::numeric_key(t);
    ASSERT_TRUE(v) << t;
    EXPECT_TRUE(std::isnan(*v)) << t;
  }
}

}  // namespace
