#pragma once
// Unicode character classes and case mappings (ICU), for the callers whose
// rules go past ASCII. UTF-8 walking and ASCII folding are in utf8.hpp and
// ascii.hpp. Pure; any thread.

#include <string>
#include <string_view>

namespace tavix_core::chars {

/// The Alphabetic property.
bool is_alphabetic(char32_t cp);

/// General categories Nd, Nl and No.
bool is_numeric(char32_t cp);

/// Alphabetic or numeric.
bool is_alphanumeric(char32_t cp);

/// The Lowercase and Uppercase properties.
bool is_lowercase(char32_t cp);
bool is_uppercase(char32_t cp);

/// Appends the full (possibly multi-character) lower- or upper-case mapping
/// of one character, in UTF-8.
void append_lower(std::string& out, char32_t cp);
void append_upper(std::string& out, char32_t cp);

/// The text's full upper-case mapping ("straße" gives "STRASSE"); text that
/// is not valid UTF-8 has only its ASCII letters raised.
std::string unicode_upper(std::string_view text);

/// The text's lower-case mapping in the root locale; bytes that are not
/// valid UTF-8 become U+FFFD.
std::string unicode_lower(std::string_view text);

/// The text's default case folding, for comparisons that ignore case;
/// bytes that are not valid UTF-8 become U+FFFD.
std::string unicode_fold(std::string_view text);

}  // namespace tavix_core::chars
