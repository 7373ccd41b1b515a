/*
 * Splits SQL text into words, quoted names and single-character symbols, each with the byte offset
 * where it starts. One loop looks at the byte at `i`, and the first branch that matches consumes
 * its input and moves `i` past it. Blanks, comments and string literals give no token, so their
 * contents can't be mistaken for names or keywords.
 */
#include "tavix/complete/complete.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::complete {
namespace {

using chars::is_alnum;

// Multi-byte UTF-8 characters consist of such bytes, so a name with non-ASCII letters stays one
// word.
bool is_high(char ch) { return static_cast<unsigned char>(ch) >= 0x80; }

bool word_start(char ch, Driver d) {
  return is_alnum(ch) || ch == '_' || ch == '$' || is_high(ch) || (d == Driver::Mssql && (ch == '#' || ch == '@'));
}

// Unlike word_start, `@` is left out: for Mssql, `a@b` reads as the words `a` and `@b`.
bool word_char(char ch, Driver d) {
  return is_alnum(ch) || ch == '_' || ch == '$' || is_high(ch) || (d == Driver::Mssql && ch == '#');
}

// Index just past a string that opens at `i` with `quote`; a backslash skips
// the next byte. Runs to the end when unterminated.
std::size_t skip_string(std::string_view s, std::size_t i, char quote) {
  ++i;
  while (i < s.size()) {
    if (s[i] == '\\') {
      i += 2;
      continue;
    }
    // A doubled quote needs no case of its own: `'it''s'` reads as two strings back to back, and
    // both are skipped.
    if (s[i] == quote) return i + 1;
    ++i;
  }
  // A backslash as the last byte moves `i` past the end, so the size is returned instead of `i`.
  return s.size();
}

}  // namespace

std::vector<Tok> tokenize(std::string_view s) {
  const Driver d = DIALECT;
  std::vector<Tok> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const char ch = s[i];
    if (chars::is_blank(ch)) {
      ++i;
      continue;
    }
    if (ch == '\'' || (ch == '"' && d == Driver::Mysql)) {
      i = skip_string(s, i, ch);
      continue;
    }
    char close = 0;
    if (ch == '`')
      close = '`';
    else if (ch == '"')
      close = '"';
    else if (ch == '[' && d == Driver::Mssql)
      close = ']';
    if (close) {
      std::size_t end = s.find(close, i + 1);
      // An unclosed quote takes the rest of the text as one name. The offset is that of the
      // opening quote, while the token's text starts after it.
      if (end == std::string_view::npos) {
        out.push_back({Tok::Kind::Quoted, s.substr(i + 1), i});
        break;
      }
      out.push_back({Tok::Kind::Quoted, s.substr(i + 1, end - i - 1), i});
      i = end + 1;
      continue;
    }
    if ((ch == '-' && i + 1 < n && s[i + 1] == '-') || (ch == '#' && d == Driver::Mysql)) {
      std::size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? n : end + 1;
      continue;
    }
    if (ch == '/' && i + 1 < n && s[i + 1] == '*') {
      std::size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
      continue;
    }
    if (word_start(ch, d)) {
      std::size_t j = i + 1;
      while (j < n && word_char(s[j], d)) ++j;
      out.push_back({Tok::Kind::Word, s.substr(i, j - i), i});
      i = j;
      continue;
    }
    out.push_back({Tok::Kind::Sym, s.substr(i, 1), i});
    ++i;
  }
  return out;
}

}  // namespace tavix_core::complete
