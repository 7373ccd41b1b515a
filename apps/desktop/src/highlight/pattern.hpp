#pragma once
// The text patterns of highlight queries' #match? predicates: Lua patterns
// ("^[-+]?%d+$"), as the grammars' query files are written.

#include <string_view>

namespace tavix::highlight {

/// Whether `pattern` matches somewhere in `text` (anywhere unless anchored by
/// "^" and "$"). Supports ".", the %a %c %d %l %p %s %u %w %x classes and
/// their upper-case complements, "%" escapes, sets "[...]" with ranges and
/// "^", and the quantifiers "*", "+", "-", "?". A match that needs more than
/// a million steps counts as no match, so a pasted megabyte literal costs a
/// bounded time. Never fails.
bool pattern_match(std::string_view pattern, std::string_view text);

}  // namespace tavix::highlight
