#include "tavix/text/ascii.hpp"

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace chars = tavix_core::chars;

namespace {

// The process runs in the "C" locale, whose classes are exactly the ASCII ones.
TEST(Ascii, ClassesMatchTheCLocaleForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(chars::is_alpha(c), std::isalpha(b) != 0) << b;
    EXPECT_EQ(chars::is_digit(c), std::isdigit(b) != 0) << b;
    EXPECT_EQ(chars::is_alnum(c), std::isalnum(b) != 0) << b;
    EXPECT_EQ(chars::is_space(c), std::isspace(b) != 0) << b;
    EXPECT_EQ(chars::is_blank(c), std::isspace(b) != 0 && b != '\v') << b;
    EXPECT_EQ(chars::hex_value(static_cast<char>(c)) >= 0, std::isxdigit(b) != 0) << b;
    EXPECT_EQ(static_cast<unsigned char>(chars::lower(static_cast<char>(c))), std::tolower(b)) << b;
    EXPECT_EQ(static_cast<unsigned char>(chars::upper(static_cast<char>(c))), std::toupper(b)) << b;
  }
  EXPECT_EQ(chars::hex_value('0'), 0);
  EXPECT_EQ(chars::hex_value('9'), 9);
  EXPECT_EQ(chars::hex_value('a'), 10);
  EXPECT_EQ(chars::hex_value('F'), 15);
}

// Every byte at every place of two eight-byte words and a tail: the word
// test and the byte test agree.
TEST(Ascii, AsciiWithoutStopBytes) {
  EXPECT_TRUE(chars::is_ascii_without("", "\t"));
  for (int b = 0; b < 256; ++b)
    for (std::size_t at = 0; at < 19; ++at) {
      std::string s(19, 'a');
      s[at] = static_cast<char>(b);
      EXPECT_EQ(chars::is_ascii_without(s, "\t\n"), b < 0x80 && b != '\t' && b != '\n') << b << " at " << at;
    }
}

struct CompareCase {
  std::string_view a;
  std::string_view b;
  bool equal;
  bool a_starts_with_b;
};

TEST(Ascii, CaseInsensitiveComparisons) {
  constexpr CompareCase kCases[] = {
      {"", "", true, true},
      {"Select", "select", true, true},
      {"SELECT", "sElEcT", true, false},  // a prefix must be lower-case
      {"selects", "select", false, true},
      {"sel", "select", false, false},
      {"[", "{", false, false},  // 0x5B and 0x7B differ by the case bit only
      {"@", "`", false, false},
      {"\xC3\x89", "\xC3\xA9", false, false},  // É and é: only A-Z fold
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(chars::iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(chars::iequals(c.b, c.a), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(chars::istarts_with(c.a, c.b), c.a_starts_with_b) << c.a << " / " << c.b;
  }
  static_assert(chars::iequals("MySQL", "mysql"));
  EXPECT_EQ(chars::lowered("MiXeD 123 \xC3\x89"), "mixed 123 \xC3\x89");
}

TEST(Ascii, TrimSpace) {
  constexpr std::string_view kCases[][2] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\va\v", "a"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII space
  };
  for (const auto& c : kCases) EXPECT_EQ(chars::trim_space(c[0]), c[1]) << c[0];
}

}  // namespace
