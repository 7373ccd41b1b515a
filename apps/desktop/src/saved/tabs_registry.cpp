#include "saved/tabs_registry.hpp"

#include <algorithm>
#include "app/env.hpp"

namespace tavix::saved::tabs {

std::string key_for(std::string_view profile_id) {
  auto v = app::env_text("TAVIX_DEV_TABS_KEY");
  if (v && !v->empty()) return *v;
  return std::string(profile_id);
}

void register_tab(std::uint64_t id, std::string key, QWidget* tab) {
  REG.push_back(Entry{id, std::move(key), tab, {}});
}

std::optional<std::string> unregister_tab(std::uint64_t id) {
  std::optional<std::string> key;
  for (const auto& e : REG)
    if (e.id == id) {
      key = e.key;
      break;
    }
  std::erase_if(REG, [&](const Entry& e) { return e.id == id; });
  return key;
}

void prune(std::string_view key) {
  std::erase_if(REG, [&](const Entry& e) { return e.key == key && !e.tab; });
}

void flush_key(std::string_view) {}

}  // namespace tavix::saved::tabs
