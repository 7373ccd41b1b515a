#pragma once
// Developer and switch variables of the environment, read as text.

#include <cstdlib>
#include <optional>
#include <string>

#include "tavix/lib/dev_env.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::app {

/// The variable's text; none when unset or not valid UTF-8.
inline std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !tavix_core::chars::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

/// Whether the variable is present, whatever its value.
inline bool env_present(const char* name) { return std::getenv(name) != nullptr; }

/// A developer variable (TAVIX_DEV_*): none unless the build has the hooks.
using tavix_core::dev_env;

}  // namespace tavix::app
