#pragma once
// Fuzzy scoring of a candidate name against the word the user typed.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavix_core::complete {

/// Scores `candidate` against `typed`, or gives no match.
///
/// The candidate is compared in ASCII lower case; `typed` is taken as given, so
/// a caller wanting case-insensitive matching lower-cases it first. Exact 1200,
/// prefix 800..999, word start 700 - len, substring 500 - len, in-order
/// subsequence 50..300. One allocation at most (the lower-cased copy); pure,
/// any thread.
std::optional<std::int32_t> fuzzy(std::string_view candidate, std::string_view typed);

}  // namespace tavix_core::complete
