#pragma once
// JSON shown to a person: an object or array re-printed with indentation,
// every lexeme (strings, numbers, literals) copied exactly as written.

#include <string>
#include <string_view>

namespace tavix_core::json {

/// A text that parses as a JSON object or array, re-printed with `indent`
/// blanks per level, one member or element per line, members in their order,
/// ": " after keys, "{}" and "[]" for empty containers. Numbers keep their
/// text (1.0, 1e2 and 20-digit integers stay as typed). Any other text
/// (scalars, invalid JSON) is returned unchanged. Linear in the text's size.
std::string reindent(std::string_view text, int indent = 2);

/// A text that parses as JSON with every blank between lexemes removed,
/// lexemes copied exactly; any other text is returned unchanged.
std::string compact(std::string_view text);

/// True when both texts parse as JSON and hold the same value, with object
/// members compared in any order, numbers by their text (1.10 and 1.1
/// differ, 20-digit integers keep every digit) and strings by what they
/// decode to.
bool same_value(std::string_view a, std::string_view b);

}  // namespace tavix_core::json
