#pragma once
// Small text helpers of the shell module.

#include <string>
#include <string_view>

namespace tavix_core::backup::shell::detail {

/// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

/// `bytes` as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// `text` without leading and trailing white space.
std::string_view trim(std::string_view text);

}  // namespace tavix_core::backup::shell::detail
