#pragma once
// Runtime work for a query tab whose outcome comes back on the UI thread.

#include <memory>
#include <string>
#include <utility>

#include "app/modal.hpp"
#include "grid/foreground.hpp"
#include "grid/spawn_for.hpp"

namespace tavix::query::model {

class QueryTab;

/// Runs `work` on the runtime and `done(tab, outcome)` on the UI thread,
/// unless the tab has gone by then.
template <class T, class Done>
void spawn_for(const std::shared_ptr<QueryTab>& tab, grid::Foreground& fg, asio::awaitable<T> work, Done done) {
  grid::spawn_for<QueryTab, T>(tab, fg, std::move(work), std::move(done));
}

}  // namespace tavix::query::model
