#pragma once
// Unicode character classes and case mapping over UTF-8 (ICU), internal.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavix_core::sql::detail {

/// Decodes the character at text[i] (i < size); invalid bytes give U+FFFD
/// with length 1.
char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t& len);

/// Alphabetic or numeric in the Unicode sense.
bool is_alphanumeric(char32_t c);

/// Unicode White_Space.
bool is_white_space(char32_t c);

/// Full Unicode upper-case mapping (one character may become several).
std::string to_upper(std::string_view text);

/// Text trimmed of Unicode white space at both ends.
std::string_view trim_white(std::string_view text);

/// Text trimmed of Unicode white space at its end.
std::string_view trim_white_end(std::string_view text);

/// True when the text holds something besides Unicode white space.
bool has_non_white(std::string_view text);

}  // namespace tavix_core::sql::detail
