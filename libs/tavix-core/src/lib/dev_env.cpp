/*
 * Reads an environment variable only when built with TAVIX_DEV_HOOKS; unset or invalid UTF-8 gives
 * nullopt.
 */
#include "tavix/lib/dev_env.hpp"

#include <cstdlib>

#include "tavix/text/utf8.hpp"

namespace tavix_core {

std::optional<std::string> dev_env([[maybe_unused]] const char* name) {
#ifdef TAVIX_DEV_HOOKS
  const char* v = std::getenv(name);
  if (v && chars::is_valid_utf8(v)) return std::string(v);
#endif
  return std::nullopt;
}

}  // namespace tavix_core
