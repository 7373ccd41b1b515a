#pragma once
// How the designer's text inputs read and show their fields: the number
// rule, value lists, and the split-and-trim of comma lists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::designer {

/// An optional "+" and decimal digits, white space trimmed, at most `max`;
/// anything else gives none.
std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t max);

/// The pieces of `text` between `sep`, each trimmed at both ends, empty
/// pieces skipped.
std::vector<std::string> split_trim(std::string_view text, char sep);

/// Typed ENUM / SET members: a list of quoted values when the text starts
/// with a single quote (after blanks), else the comma pieces.
std::vector<std::string> parse_values(std::string_view text);

/// The members joined with ", ", each quoted when any holds a comma or a quote.
std::string values_text(const std::vector<std::string>& values);

}  // namespace tavix::designer
