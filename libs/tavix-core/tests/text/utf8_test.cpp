/*
 * Checks the UTF-8 functions of `tavix_core::chars` in two ways: tables of byte strings with
 * hand-written results, and sweeps from 0 to 0x10FFFF. The tables pin how far an ill-formed
 * sequence reaches, which decides how many replacement characters the lossy conversions write. The
 * decoder follows another rule, one replacement for each ill-formed byte, and has its own test.
 * ICU serves as the reference for white space.
 */
#include "tavix/text/utf8.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace chars = tavix_core::chars;

namespace {

// A well-formed row leaves `skip` at 0, and the test does not compare it then.
struct SequenceCase {
  std::string_view bytes;
  std::size_t length;  // of the sequence at 0, 0 when ill-formed
  std::size_t skip;    // maximal ill-formed subpart when ill-formed
};

TEST(Utf8, SequenceBoundaries) {
  // The NUL row passes its length because a `string_view` made from a bare literal ends at the
  // first NUL and would be empty.
  constexpr SequenceCase kCases[] = {
      {std::string_view("\0", 1), 1, 0},
      {"\x7F", 1, 0},
      {"\xC2\x80", 2, 0},          // U+0080
      {"\xDF\xBF", 2, 0},          // U+07FF
      {"\xE0\xA0\x80", 3, 0},      // U+0800
      {"\xED\x9F\xBF", 3, 0},      // U+D7FF
      {"\xEE\x80\x80", 3, 0},      // U+E000
      {"\xEF\xBF\xBF", 3, 0},      // U+FFFF
      {"\xF0\x90\x80\x80", 4, 0},  // U+10000
      {"\xF4\x8F\xBF\xBF", 4, 0},  // U+10FFFF
      {"\x80", 0, 1},              // stray continuation byte
      {"\xC0\x80", 0, 1},          // overlong lead
      {"\xC1\xBF", 0, 1},
      {"\xE0\x9F\xBF", 0, 1},      // overlong
      {"\xED\xA0\x80", 0, 1},      // surrogate U+D800
      {"\xF0\x8F\xBF\xBF", 0, 1},  // overlong
      {"\xF4\x90\x80\x80", 0, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 1},
      {"\xFF", 0, 1},
      {"\xE2\x82", 0, 2},  // cut short at the end
      {"\xE2\x82\x41", 0, 2},
      {"\xF0\x9F\x98", 0, 3},
      {"\xF0\x9F\x41", 0, 2},
      {"\xE2\x41", 0, 1},
  };
  for (const auto& c : kCases) {
    // Reset for each row, so that a value left by an earlier one cannot pass for this one's.
    std::size_t skip = 0;
    EXPECT_EQ(chars::utf8_sequence(c.bytes, 0, skip), c.length) << testing::PrintToString(c.bytes);
    if (c.length == 0) {
      EXPECT_EQ(skip, c.skip) << testing::PrintToString(c.bytes);
    }
    // Holds because a row is never empty and never holds more than one well-formed sequence: E2 82
    // 41 has length 0 but size 3, so the whole text must be invalid.
    EXPECT_EQ(chars::is_valid_utf8(c.bytes), c.length == c.bytes.size()) << testing::PrintToString(c.bytes);
  }
}

// Every scalar value survives encode, check and decode; every surrogate's
// three-byte form is refused.
TEST(Utf8, EveryCodePointRoundTrips) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    std::string s;
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Spelled out by hand: U+D800 gives ED A0 80 and U+DFFF gives ED BF BF.
      s = {static_cast<char>(0xED), static_cast<char>(0xA0 | ((cp >> 6) & 0x1F)),
           static_cast<char>(0x80 | (cp & 0x3F))};
      ASSERT_FALSE(chars::is_valid_utf8(s)) << static_cast<std::uint32_t>(cp);
      continue;
    }
    chars::append_utf8(s, cp);
    std::size_t len = 0;
    // ASSERT rather than EXPECT ends the sweep at the first failure instead of printing up to a
    // million.
    ASSERT_EQ(chars::decode_utf8(s, 0, len), cp);
    ASSERT_EQ(len, s.size()) << static_cast<std::uint32_t>(cp);
    ASSERT_TRUE(chars::is_valid_utf8(s)) << static_cast<std::uint32_t>(cp);
    std::size_t i = 0;
    ASSERT_EQ(chars::next_code_point(s, i), cp);
    ASSERT_EQ(i, s.size());
  }
}

TEST(Utf8, IllFormedBytesDecodeAsReplacementOneByteAtATime) {
  // F0 9F is a single ill-formed subpart for `utf8_lossy`, yet gives two replacements here; with
  // the three for ED A0 80, seven bytes become seven code points.
  const std::string_view s = "a\xF0\x9F\x62\xED\xA0\x80";
  std::u32string got;
  // The loop has no step of its own: `next_code_point` must advance `i` on ill-formed bytes too,
  // or it would not end.
  for (std::size_t i = 0; i < s.size();) got += chars::next_code_point(s, i);
  EXPECT_EQ(got, U"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
}

// `subparts` is the result of the default mode and of `for_each_utf8`; `each_byte` that of
// `Lossy::EachByte`.
struct LossyCase {
  std::string_view bytes;
  std::string_view subparts;
  std::string_view each_byte;
};

TEST(Utf8, LossyModes) {
// U+FFFD in UTF-8. As a macro it joins with neighbouring literals, and the separate "A" or "b"
// after it cannot be read as more digits of the hex escape.
#define R "\xEF\xBF\xBD"
  constexpr LossyCase kCases[] = {
      {"", "", ""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\xE2\x82\x41", R "A", R R "A"},
      {"\xF0\x9F\x98", R, R R R},
      {"\xC0\xAF", R R, R R},
      {"\xED\xA0\x80", R R R, R R R},
      // The Unicode standard's example of maximal subparts.
      {"a\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d",
       "a" R R R R R R "b" R "c" R R "d"},
  };
#undef R
  for (const auto& c : kCases) {
    EXPECT_EQ(chars::utf8_lossy(c.bytes), c.subparts) << testing::PrintToString(c.bytes);
    EXPECT_EQ(chars::utf8_lossy(c.bytes, chars::Lossy::EachByte), c.each_byte) << testing::PrintToString(c.bytes);
    std::string joined;
    // The callback receives the replacement in place of an ill-formed subpart, so the joined
    // pieces equal the default lossy text.
    chars::for_each_utf8(c.bytes, [&](std::string_view ch) {
      joined += ch;
      return true;
    });
    EXPECT_EQ(joined, c.subparts);
  }
  // Returning false stops the walk: the second call yields 2 < 2, so "c" is not visited.
  int calls = 0;
  chars::for_each_utf8("abc", [&](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

TEST(Utf8, WhiteSpaceIsUnicodeWhiteSpace) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
    ASSERT_EQ(chars::is_white_space(cp), u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0)
        << static_cast<std::uint32_t>(cp);
}

// `both` is trimmed at both ends; `end` keeps leading white space.
struct TrimCase {
  std::string_view in;
  std::string_view both;
  std::string_view end;
};

TEST(Utf8, TrimWhiteSpace) {
  constexpr TrimCase kCases[] = {
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"\xE3\x80\x80 a b\xC2\xA0\n", "a b", "\xE3\x80\x80 a b"},  // ideographic and no-break space
      {"\xC2\x85x\xE2\x80\xA8", "x", "\xC2\x85x"},                // NEL, line separator
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},        // zero width space is not white
      {"x\xE3\xE3\x80\x80", "x\xE3", "x\xE3"},                    // stray lead before a white character
      {"x\x80\x80 ", "x\x80\x80", "x\x80\x80"},
      {" \xA0", "\xA0", " \xA0"},  // a lone continuation byte is not U+00A0
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(chars::trim_white_space(c.in), c.both) << testing::PrintToString(c.in);
    EXPECT_EQ(chars::trim_white_space_end(c.in), c.end) << testing::PrintToString(c.in);
  }
}

}  // namespace
