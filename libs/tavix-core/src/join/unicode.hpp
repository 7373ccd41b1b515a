#pragma once
// Character helpers for the name rules: ICU classes and case mappings
// (UTF-8 walking and ASCII folding are in the text module).

#include <string>
#include <string_view>

namespace tavix_core::join::detail {

bool is_alphabetic(char32_t cp);
/// General categories Nd, Nl and No.
bool is_numeric(char32_t cp);
bool is_lowercase(char32_t cp);
bool is_uppercase(char32_t cp);

/// Full (possibly multi-character) lower- and upper-case mappings.
void append_lower(std::string& out, char32_t cp);
void append_upper(std::string& out, char32_t cp);

inline bool is_ascii_digit(char32_t cp) { return cp >= '0' && cp <= '9'; }

/// The text after the last "." (the whole text without one).
inline std::string_view last_part(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace tavix_core::join::detail
