#pragma once
// Runtime work for a tab model whose outcome comes back on the UI thread.

#include <memory>
#include <utility>

#include "grid/foreground.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace tavix::grid {

/// Runs `work` on the runtime and `done(tab, outcome)` on the UI thread,
/// unless the tab has gone by then. The outcome is an error when the task
/// ended without one (cancelled or failed).
template <class Tab, class T, class Done>
void spawn_for(const std::shared_ptr<Tab>& tab, Foreground& fg, asio::awaitable<T> work, Done done) {
  auto handle = tavix_core::spawn(std::move(work));
  std::weak_ptr<Tab> weak = tab;
  handle.on_complete([weak, &fg, done = std::move(done)](tavix_core::Result<T> outcome) mutable {
    if (weak.expired()) return;  // nothing to hand the outcome to
    auto state = std::make_shared<std::pair<Done, tavix_core::Result<T>>>(std::move(done), std::move(outcome));
    fg.post([weak, state] {
      if (auto self = weak.lock()) state->first(*self, std::move(state->second));
    });
  });
}

}  // namespace tavix::grid
