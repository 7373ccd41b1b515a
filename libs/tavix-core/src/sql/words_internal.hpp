#pragma once
// Word helpers shared inside the module (internal).

#include <string>
#include <string_view>
#include <vector>

#include "tavix/sql/lex.hpp"

namespace tavix_core::sql::detail {

/// Words of a text whose comments are already stripped: literals become the
/// word "_lit_", then `words_clean` with the skip-quoted flag off.
std::vector<std::string> words_of_stripped(std::string_view stripped, const LexConfig& cfg);

}  // namespace tavix_core::sql::detail
