#pragma once
// Character helpers for the name rules: UTF-8 walking and ICU classes.

#include <string>
#include <string_view>

namespace tavix_core::join::detail {

/// Decodes the code point at `i` and moves `i` past it; a malformed byte is
/// read as U+FFFD and skipped alone.
char32_t next_cp(std::string_view s, std::size_t& i);

void append_utf8(std::string& out, char32_t cp);

bool is_alphabetic(char32_t cp);
/// General categories Nd, Nl and No.
bool is_numeric(char32_t cp);
bool is_lowercase(char32_t cp);
bool is_uppercase(char32_t cp);

/// Full (possibly multi-character) lower- and upper-case mappings.
void append_lower(std::string& out, char32_t cp);
void append_upper(std::string& out, char32_t cp);

inline bool is_ascii_digit(char32_t cp) { return cp >= '0' && cp <= '9'; }

inline char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

inline std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = ascii_lower(ch);
  return out;
}

/// The text after the last "." (the whole text without one).
inline std::string_view last_part(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace tavix_core::join::detail
