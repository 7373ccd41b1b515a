#pragma once
// Byte-level helpers of the SQL scanners (internal); the generic classes and
// case folding are chars:: (tavix/text/ascii.hpp).

#include <cstddef>
#include <string>
#include <string_view>

#include "tavix/text/ascii.hpp"

namespace tavix_core::sql::detail {

inline bool is_word_byte(unsigned char c) { return chars::is_alnum(c) || c == '_'; }

/// A byte that continues a name or keyword: an ASCII word byte, "$" or any
/// byte of a non-ASCII character (PostgreSQL's and SQL Server's names).
inline bool ident_byte(unsigned char c) { return is_word_byte(c) || c == '$' || c >= 0x80; }

/// A word may begin at j: the byte before it does not belong to a name
/// (a letter after "ü" or "$" continues the name, as the servers read it).
inline bool word_start_ok(std::string_view s, std::size_t j) {
  if (j == 0) return true;
  const auto b = static_cast<unsigned char>(s[j - 1]);
  return !(ident_byte(b) || b == '#' || b == '.' || b == '@');
}

/// A byte that continues a word of the dialect's names after its first byte.
inline bool word_cont(unsigned char b, bool mssql) { return ident_byte(b) || (mssql && (b == '#' || b == '@')); }

/// True when text[pos..] begins with `word` (lower-case), ASCII case-insensitively.
inline bool istarts_at(std::string_view text, std::size_t pos, std::string_view word) {
  return pos <= text.size() && ::tavix_core::chars::istarts_with(text.substr(pos), word);
}

/// Trims blanks (space, tab, LF, FF, CR) from both ends of [a, b).
inline void trim_blanks(std::string_view text, std::size_t& a, std::size_t& b) {
  while (a < b && chars::is_blank(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && chars::is_blank(static_cast<unsigned char>(text[b - 1]))) --b;
}

/// The leading run of ASCII letters, lower-cased (may be empty).
inline std::string first_word(std::string_view text) {
  std::string w;
  for (char c : text) {
    if (!chars::is_alpha(static_cast<unsigned char>(c))) break;
    w += chars::lower(c);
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
