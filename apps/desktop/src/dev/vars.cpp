/*
 * Scans the process environment once into a map and answers lookups from that copy, so later
 * changes to the environment do not show in it.
 */
#include "dev/vars.hpp"

#include <unistd.h>

#include <memory>
#include <string_view>

#include "tavix/lib/dev_env.hpp"

namespace tavix::app::dev {

DevVars DevVars::from_environment() {
  constexpr std::string_view kPrefix = "TAVIX_DEV_";
  std::map<std::string, std::string, std::less<>> values;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view item(*entry);
    if (item.substr(0, kPrefix.size()) != kPrefix) continue;
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // Only the name comes from this entry, up to its first '='; the text is fetched by that name.
    std::string name(item.substr(0, eq));
    // The core's reader decides what counts as set (valid UTF-8 only).
    if (auto text = tavix_core::dev_env(name.c_str())) values.emplace(std::move(name), std::move(*text));
  }
  return DevVars(std::move(values));
}

std::optional<std::string> DevVars::get(const char* name) const {
  auto found = values_.find(std::string_view(name));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

EnvReader DevVars::reader() const {
  // Copies of the returned function share this one map, and it stays usable after the DevVars it
  // came from is gone.
  return [vars = std::make_shared<const DevVars>(*this)](const char* name) { return vars->get(name); };
}

}  // namespace tavix::app::dev
