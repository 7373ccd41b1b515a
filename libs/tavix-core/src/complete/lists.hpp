#pragma once
// Fixed word and function lists of the completion engine.

#include <span>
#include <string_view>
#include <vector>

#include "tavix/config/driver.hpp"

namespace tavix_core::complete::detail {

struct FunctionEntry {
  std::string_view text;
  std::string_view category;
};

/// The dialect's function candidates, in their fixed order.
std::span<const FunctionEntry> functions_for(Driver dialect);

/// A lower-case word that can never be a table name or an alias.
bool is_stop_word(std::string_view lower_word);

/// The word equals (ASCII case-insensitively) a whole entry of the dialect
/// keyword list.
bool is_list_keyword(Driver dialect, std::string_view word);

/// The words of a keyword entry ("LEFT JOIN" gives LEFT and JOIN).
std::vector<std::string_view> entry_words(std::string_view entry);

/// The word equals (ASCII case-insensitively) a word of a dialect keyword
/// entry of several words (PARTITION of "PARTITION BY").
bool is_keyword_part(Driver dialect, std::string_view word);

}  // namespace tavix_core::complete::detail
