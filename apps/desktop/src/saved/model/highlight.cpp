/*
 * Finds the coloured parts of an SQL text in one forward scan. The first byte at each position
 * decides the kind of token, and the matching branch consumes the token whole, so the ranges come
 * out in ascending order and never overlap. Words are coloured only if they are in the keyword
 * table; the rest is left as gaps for the caller to draw plainly.
 */
#include "saved/model/highlight.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace tavix::saved::library {

namespace {

// Entries must be in lower case, because `keyword` lowers the word before it looks. Keep the size
// in step with the list: a larger one would leave empty entries at the end.
constexpr std::array<std::string_view, 78> kKeywords = {
    "select",   "from",      "where",      "and",      "or",       "not",     "in",     "is",       "null",
    "as",       "on",        "join",       "left",     "right",    "inner",   "outer",  "cross",    "full",
    "group",    "by",        "order",      "having",   "limit",    "offset",  "insert", "into",     "values",
    "update",   "set",       "delete",     "create",   "alter",    "drop",    "table",  "view",     "index",
    "with",     "union",     "all",        "distinct", "case",     "when",    "then",   "else",     "end",
    "like",     "between",   "exists",     "asc",      "desc",     "explain", "show",   "use",      "truncate",
    "replace",  "procedure", "function",   "trigger",  "database", "begin",   "commit", "rollback", "primary",
    "key",      "foreign",   "references", "default",  "count",    "sum",     "avg",    "min",      "max",
    "interval", "true",      "false",      "describe", "call",     "if",
};

// ASCII only: the bytes of other characters are no word bytes, so the scan passes them one at a
// time.
bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool keyword(std::string_view word) {
  std::string lower(word);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::find(kKeywords.begin(), kKeywords.end(), lower) != kKeywords.end();
}

}  // namespace

std::string_view color_key(SqlColor color) {
  switch (color) {
    case SqlColor::String:
      return "sql.string";
    case SqlColor::Comment:
      return "sql.comment";
    case SqlColor::Number:
      return "sql.number";
    case SqlColor::Keyword:
      return "sql.keyword";
  }
  // Reached only for a value outside the enumerators.
  return "sql.keyword";
}

std::vector<Span> highlight(std::string_view text) {
  std::vector<Span> out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      // Only the quote that opened the string closes it. A doubled quote gives two adjacent
      // ranges: 'a''b' is 0 to 3 and 3 to 6.
      std::size_t j = i + 1;
      while (j < n && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      // A backslash as the last byte takes `j` past the end, and a missing closing quote leaves it
      // there; the minimum keeps the range within the text.
      const std::size_t end = std::min(n, j + 1);
      out.push_back({i, end, SqlColor::String});
      i = end;
    } else if (c == '#' || (c == '-' && i + 1 < n && text[i + 1] == '-')) {
      // The newline stays outside the range.
      std::size_t end = text.find('\n', i);
      if (end == std::string_view::npos) end = n;
      out.push_back({i, end, SqlColor::Comment});
      i = end;
    } else if (is_digit(c) && (i == 0 || !is_word(text[i - 1]))) {
      // Takes digits and dots alike, so "1.2.3" is one number, while in "1e5" only the "1" is
      // coloured.
      std::size_t j = i;
      while (j < n && (is_digit(text[j]) || text[j] == '.')) ++j;
      out.push_back({i, j, SqlColor::Number});
      i = j;
    } else if (is_word_start(c)) {
      std::size_t j = i;
      while (j < n && is_word(text[j])) ++j;
      if (keyword(text.substr(i, j - i))) out.push_back({i, j, SqlColor::Keyword});
      // Skips the whole word even when it is no keyword, so neither "order" in "order_id" nor the
      // digit in "t1" is coloured.
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace tavix::saved::library
