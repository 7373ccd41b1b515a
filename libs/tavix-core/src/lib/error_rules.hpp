#pragma once
// Shared by the error conversions; not part of the public API.

#include <optional>
#include <string>
#include <string_view>

namespace tavix_core::detail {

/// friendly_io_error's rules tested on `match` (library text plus the words
/// of its aliases); the TLS sentence quotes `shown`, the text the user reads.
std::optional<std::string> friendly_io_error_for(std::string_view match, std::string_view shown);

}  // namespace tavix_core::detail
