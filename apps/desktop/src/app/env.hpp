#pragma once
// Developer and switch variables of the environment, read as text.

#include <cstdlib>
#include <optional>
#include <string>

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

}  // namespace tavix::app
