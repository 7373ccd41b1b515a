/*
 * Finds a grammar by exact name in a static table built on the first call; entries keep their
 * addresses, which the highlighter's query cache compares.
 */
#include "highlight/grammar.hpp"

#include <array>

extern "C" const TSLanguage* tree_sitter_sql();
extern "C" const TSLanguage* tree_sitter_json();

namespace tavix::highlight {

// A const at namespace scope has internal linkage unless declared extern.
extern const std::string_view kSqlHighlights;
extern const std::string_view kJsonHighlights;

const Grammar* grammar_for(std::string_view language) {
  static const std::array<Grammar, 2> grammars = {
      Grammar{"sql", tree_sitter_sql(), kSqlHighlights, true},
      Grammar{"json", tree_sitter_json(), kJsonHighlights, false},
  };
  for (const Grammar& g : grammars)
    if (g.name == language) return &g;
  return nullptr;
}

}  // namespace tavix::highlight
