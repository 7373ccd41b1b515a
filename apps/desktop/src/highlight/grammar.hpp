#pragma once
// The tree-sitter grammars the code editors highlight with.

#include <string_view>

struct TSLanguage;

namespace tavix::highlight {

/// A grammar: its tree-sitter language and its highlight query's source.
struct Grammar {
  std::string_view name;
  const TSLanguage* language = nullptr;
  std::string_view highlights;
  /// Which of two patterns capturing the same bytes wins: query files are
  /// written either way (the SQL one lets a later pattern override, the
  /// JSON one keeps the first).
  bool later_pattern_wins = true;
};

/// The grammar of an editor language ("sql", "json"); nullptr for any other.
const Grammar* grammar_for(std::string_view language);

}  // namespace tavix::highlight
