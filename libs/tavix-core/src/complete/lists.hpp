#pragma once
// Fixed word and function lists of the completion engine.

#include <span>
#include <string_view>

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

}  // namespace tavix_core::complete::detail
