#include "tavix/text/unicode.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace chars = tavix_core::chars;

namespace {

struct ClassCase {
  char32_t cp;
  bool alphabetic, numeric, lowercase, uppercase;
};

TEST(Unicode, CharacterClasses) {
  constexpr ClassCase kCases[] = {
      {U'a', true, false, true, false},        {U'Z', true, false, false, true},      {U'7', false, true, false, false},
      {U'_', false, false, false, false},      {U'\u00E9', true, false, true, false},  // é
      {U'\u0130', true, false, false, true},                                           // İ
      {U'\u0663', false, true, false, false},                                          // Arabic-Indic three (Nd)
      {U'\u216B', true, true, false, true},     // Roman twelve (Nl, also Alphabetic)
      {U'\u00BD', false, true, false, false},   // one half (No)
      {U'\u20AC', false, false, false, false},  // euro sign
      {U'\u4E2D', true, false, false, false},   // CJK ideograph
      {U'\u00A0', false, false, false, false},  // no-break space
  };
  for (const auto& c : kCases) {
    const auto at = static_cast<unsigned>(c.cp);
    EXPECT_EQ(chars::is_alphabetic(c.cp), c.alphabetic) << std::hex << at;
    EXPECT_EQ(chars::is_numeric(c.cp), c.numeric) << std::hex << at;
    EXPECT_EQ(chars::is_alphanumeric(c.cp), c.alphabetic || c.numeric) << std::hex << at;
    EXPECT_EQ(chars::is_lowercase(c.cp), c.lowercase) << std::hex << at;
    EXPECT_EQ(chars::is_uppercase(c.cp), c.uppercase) << std::hex << at;
  }
}

struct MapCase {
  char32_t cp;
  std::string_view lower, upper;
};

TEST(Unicode, CharacterMappings) {
  constexpr MapCase kCases[] = {
      {U'A', "a", "A"},
      {U'z', "z", "Z"},
      {U'-', "-", "-"},
      {U'\u00DF', "\u00DF", "SS"},                  // ß grows to two letters
      {U'\u0130', "i\u0307", "\u0130"},             // İ lowers to i and a combining dot
      {U'\u03A3', "\u03C3", "\u03A3"},              // Σ
      {U'\uFB03', "\uFB03", "FFI"},                 // the ffi ligature
      {U'\U0001F600', "\U0001F600", "\U0001F600"},  // no case
      {U'\U00010400', "\U00010428", "\U00010400"},  // Deseret, outside the BMP
  };
  for (const auto& c : kCases) {
    std::string lower = "<", upper = "<";
    chars::append_lower(lower, c.cp);
    chars::append_upper(upper, c.cp);
    EXPECT_EQ(lower, "<" + std::string(c.lower)) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(upper, "<" + std::string(c.upper)) << std::hex << static_cast<unsigned>(c.cp);
  }
}

struct TextCase {
  std::string_view text, upper, lower, fold;
};

TEST(Unicode, TextMappings) {
  const TextCase kCases[] = {
      {"", "", "", ""},
      {"Select 1", "SELECT 1", "select 1", "select 1"},
      {"stra\u00DFe", "STRASSE", "stra\u00DFe", "strasse"},
      {"\u00C9t\u00C9", "\u00C9T\u00C9", "\u00E9t\u00E9", "\u00E9t\u00E9"},
      {"\u039F\u0394\u039F\u03A3", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2",
       "\u03BF\u03B4\u03BF\u03C3"},  // a final sigma when lowered, a plain one when folded
      // Not UTF-8: upper keeps the bytes and raises ASCII, the others replace them.
      {"a\xFF"
       "b",
       "A\xFF"
       "B",
       "a\uFFFDb", "a\uFFFDb"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(chars::unicode_upper(c.text), c.upper) << c.text;
    EXPECT_EQ(chars::unicode_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(chars::unicode_fold(c.text), c.fold) << c.text;
  }
}

}  // namespace
