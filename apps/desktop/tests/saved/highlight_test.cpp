// SQL colouring: every range kind, escapes, comments and word boundaries.

#include <gtest/gtest.h>

#include "saved/model/highlight.hpp"

namespace {

using tavix::saved::library::highlight;
using tavix::saved::library::SqlColor;

// "kind:text" of every range.
std::vector<std::string> ranges(std::string_view text) {
  // The text of a range is cut from the input by start and an exclusive end. Uncoloured gaps leave
  // no trace, so a case lists just the coloured pieces in order.
  std::vector<std::string> out;
  for (const auto& s : highlight(text)) {
    // Anything that is not a string, comment or number is labelled "kw", so a further SqlColor
    // value would show up here as a keyword until it gets its own branch.
    const char* k = s.color == SqlColor::String    ? "str"
                    : s.color == SqlColor::Comment ? "com"
                    : s.color == SqlColor::Number  ? "num"
                                                   : "kw";
    out.push_back(std::string(k) + ":" + std::string(text.substr(s.start, s.end - s.start)));
  }
  return out;
}

TEST(SqlHighlight, Ranges) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> want;
  };
  // Each wanted list is complete, so a stray extra range fails the case too. In "1e5" the number
  // stops at the letter and gives num:1, and the lone dash in "- 2" starts no comment, so the 2 is
  // still coloured.
  const std::vector<Case> cases = {
      {"keywords in any case, names left alone", "Select name FROM users", {"kw:Select", "kw:FROM"}},
      {"a backslash escapes the quote",
       R"(SELECT 'it\'s "x"', "a\"b")",
       {"kw:SELECT", R"(str:'it\'s "x"')", R"(str:"a\"b")"}},
      {"an unterminated string runs to the end",
       "WHERE a = 'open -- not a comment",
       {"kw:WHERE", "str:'open -- not a comment"}},
      {"dash and hash comments end at the line feed",
       "-- note\nSELECT 1 # tail\n- 2",
       {"com:-- note", "kw:SELECT", "num:1", "com:# tail", "num:2"}},
      {"numbers only at a word start, with dots",
       "LIMIT 10 OFFSET 2.5 t1 x_9 1e5",
       {"kw:LIMIT", "num:10", "kw:OFFSET", "num:2.5", "num:1"}},
      {"keywords inside longer words are not coloured", "selected fromage _from from_x", {}},
      {"non-ASCII text is skipped", "SELECT \u00e9t\u00e9 FROM caf\u00e9s", {"kw:SELECT", "kw:FROM"}},
      {"the list's less common words",
       "DESCRIBE t; CALL p(); IF true INTERVAL",
       {"kw:DESCRIBE", "kw:CALL", "kw:IF", "kw:true", "kw:INTERVAL"}},
      {"empty text", "", {}},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the case's description names the
  // one that failed.
  for (const auto& c : cases) EXPECT_EQ(ranges(c.text), c.want) << c.what;
}

}  // namespace
