#pragma once
// Small helpers of the name rules (Unicode classes and case mappings are in
// tavix/text/unicode.hpp).

#include <string_view>

namespace tavix_core::join::detail {

inline bool is_ascii_digit(char32_t cp) { return cp >= '0' && cp <= '9'; }

/// The text after the last "." (the whole text without one).
inline std::string_view last_part(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace tavix_core::join::detail
