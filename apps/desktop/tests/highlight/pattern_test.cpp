/*
 * Runs pattern_match on a table of short texts with known answers and then on texts of a million
 * digits, where the answer also depends on how much backtracking is allowed.
 */
#include "highlight/pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavix::highlight {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(Pattern, LuaPatterns) {
  // A bare "." stands for any one character, so "4.25" fits and "'x'" has two characters too many,
  // while "%." wants a real dot and refuses "4x5".
  const Case cases[] = {
      {"^[-+]?%d+$", "42", true},
      {"^[-+]?%d+$", "-7", true},
      {"^[-+]?%d+$", "4a2", false},
      {"^[-+]?%d+$", "'42'", false},
      {"^[-+]?%d+$", "", false},
      {"^[-+]?%d*.%d*$", "4.25", true},
      {"^[-+]?%d*.%d*$", ".5", true},
      {"^[-+]?%d*.%d*$", "'x'", false},
      {"^[-+]?%d*%.%d*$", "4x5", false},
      {"^[-+]?%d*%.%d*$", "4.5", true},
      {"%a+", "  abc ", true},
      {"^%a+", "  abc", false},
      {"b$", "abc", false},
      {"c$", "abc", true},
      {"^a-b$", "aaab", true},
      {"^a-$", "aaab", false},
      {"^[^%s]+$", "no_space", true},
      {"^[^%s]+$", "a space", false},
      {"^[a-f0-9]+$", "beef42", true},
      {"^[a-f0-9]+$", "beeg", false},
      {"^%u%l+$", "Hello", true},
      {"^%U+$", "hello", true},
      {"^%U+$", "hEllo", false},
      {"^x?y$", "y", true},
      {"^x?y$", "xxy", false},
      {"^%[%]$", "[]", true},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern_match(c.pattern, c.text), c.matches) << c.pattern << " on " << c.text;
}

// A backtracking pattern over a long text gives up instead of taking
// quadratic time; a long text that matches at once still matches.
TEST(Pattern, LongTextsStayBounded) {
  std::string digits(1'000'000, '1');
  EXPECT_TRUE(pattern_match("^[-+]?%d+$", digits));
  EXPECT_TRUE(pattern_match("^[-+]?%d*.%d*$", digits + "_1"));
  // The last "_" defeats "$", and each shorter first "%d*" would rescan the remaining digits. The
  // text above matches on the first greedy try instead.
  EXPECT_FALSE(pattern_match("^[-+]?%d*.%d*$", digits + "_1_"));
  EXPECT_FALSE(pattern_match("^%d+$", "'" + digits));
}

}  // namespace
}  // namespace tavix::highlight
