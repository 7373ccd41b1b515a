#pragma once
// Words of a free text for table-name matching (Unicode letters, digits, "_").

#include <string>
#include <string_view>
#include <vector>

namespace tavix_core::ai::detail {

/// The pieces between characters that are neither alphanumeric (Unicode)
/// nor "_"; empty pieces dropped.
std::vector<std::string> unicode_words(std::string_view text);
/// Full Unicode lower-case mapping.
std::string unicode_lower(std::string_view text);

}  // namespace tavix_core::ai::detail
