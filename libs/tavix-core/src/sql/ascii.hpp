#pragma once
// Byte-level helpers shared by the SQL scanners (internal).

#include <cstddef>
#include <string>
#include <string_view>

namespace tavix_core::sql::detail {

inline bool is_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }
inline bool is_word_byte(unsigned char c) { return is_alnum(c) || c == '_'; }
/// Space, tab, line feed, form feed, carriage return.
inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

/// True when text[pos..] begins with `word` (lower-case), ASCII case-insensitively.
inline bool istarts_at(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos > text.size() || text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(text[pos + i]) != word[i]) return false;
  return true;
}

/// Trims blanks (space, tab, LF, FF, CR) from both ends of [a, b).
inline void trim_blanks(std::string_view text, std::size_t& a, std::size_t& b) {
  while (a < b && is_blank(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && is_blank(static_cast<unsigned char>(text[b - 1]))) --b;
}

/// The leading run of ASCII letters, lower-cased (may be empty).
inline std::string first_word(std::string_view text) {
  std::string w;
  for (char c : text) {
    if (!is_alpha(static_cast<unsigned char>(c))) break;
    w += lower(c);
  }
  return w;
}

/// True when `w` is one of the words of a sorted-or-not small list.
template <std::size_t N>
inline bool one_of(std::string_view w, const std::string_view (&list)[N]) {
  for (std::string_view x : list)
    if (x == w) return true;
  return false;
}

}  // namespace tavix_core::sql::detail
