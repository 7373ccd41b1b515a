#pragma once
// The developer variables (TAVIX_DEV_*): every read of one goes through here.

#include <optional>
#include <string>

namespace tavix_core {

/// The variable's text in a build with the developer hooks (TAVIX_DEV_HOOKS);
/// none when unset, not valid UTF-8, or in any other build. Any thread.
std::optional<std::string> dev_env(const char* name);

}  // namespace tavix_core
