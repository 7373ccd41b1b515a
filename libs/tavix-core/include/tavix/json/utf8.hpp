#pragma once
// UTF-8 checks shared by the JSON reader and writer and the text helpers that
// must not produce unreadable files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavix_core::json {

/// Length (2 to 4) of the well-formed UTF-8 sequence whose lead byte is s[i]
/// (a byte >= 0x80), or 0 when it is malformed: overlong forms, surrogates and
/// code points above U+10FFFF are malformed.
std::size_t utf8_sequence(std::string_view s, std::size_t i);

/// Whether the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

/// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, std::uint32_t code_point);

/// Decodes the code point starting at s[i] and advances i past it; a
/// malformed byte gives U+FFFD and advances by one byte.
std::uint32_t next_code_point(std::string_view s, std::size_t& i);

/// Whether the code point has the Unicode White_Space property.
bool is_white_space(std::uint32_t cp);

/// The text without Unicode white space at both ends.
std::string_view trim_white_space(std::string_view s);

}  // namespace tavix_core::json
