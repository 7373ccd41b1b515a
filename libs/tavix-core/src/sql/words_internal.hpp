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

/// The first `max` words of a text as words_of_stripped reads it once its
/// comments are stripped, reading no further than they need.
std::vector<std::string> first_words_of(std::string_view text, const LexConfig& cfg, std::size_t max);

}  // namespace tavix_core::sql::detail
