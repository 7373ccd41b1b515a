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

}  // namespace tavix_core::json
