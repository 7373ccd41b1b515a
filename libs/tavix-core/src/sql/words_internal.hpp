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

/// The MySQL code the server runs: comments stripped, versioned comments
/// unwrapped, strings read by `cfg`'s backslash rule.
std::string mysql_code(std::string_view text, const LexConfig& cfg);

/// words_mysql's words of a text that `mysql_code` gave.
std::vector<std::string> words_of_mysql_code(std::string_view code, const LexConfig& cfg);

/// Every word of a text, quotes and comments read as separators: what any
/// reading of the text may run.
std::vector<std::string> raw_words(std::string_view text);

}  // namespace tavix_core::sql::detail
