/*
 * Builds the links before the tab registry that takes them, and asks for a fresh host each time a
 * tab is to be opened.
 */
#include "saved/saved.hpp"

namespace tavix::saved {

Saved::Saved(SavedEnv env)
    : links(std::move(env.store), env.timers),
      tabs(links),
      library(*this, std::move(env.history)),
      host_(std::move(env.host)) {}

Saved::~Saved() = default;

void Saved::open_new_tab(std::string sql, std::optional<std::string> saved_id, bool run) {
  if (!host_) return;
  if (auto host = host_()) links.open_in_workspace(*host, std::move(sql), std::move(saved_id), run);
}

}  // namespace tavix::saved
