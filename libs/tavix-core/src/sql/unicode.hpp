#pragma once
// Unicode character classes and case mapping over UTF-8 (ICU), internal.

#include <cstddef>
#include <string>
#include <string_view>

#include "tavix/text/utf8.hpp"

namespace tavix_core::sql::detail {

/// Decodes the character at text[i] (i < size); invalid bytes give U+FFFD
/// with length 1.
using chars::decode_utf8;

/// Alphabetic or numeric in the Unicode sense.
bool is_alphanumeric(char32_t c);

/// Unicode White_Space.
using chars::is_white_space;

/// Full Unicode upper-case mapping (one character may become several).
std::string to_upper(std::string_view text);

/// Text trimmed of Unicode white space at both ends.
inline std::string_view trim_white(std::string_view s) { return chars::trim_white_space(s); }

/// Text trimmed of Unicode white space at its end.
inline std::string_view trim_white_end(std::string_view s) { return chars::trim_white_space_end(s); }

/// True when the text holds something besides Unicode white space.
bool has_non_white(std::string_view text);

}  // namespace tavix_core::sql::detail
