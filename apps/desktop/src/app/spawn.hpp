#pragma once
// Foreground tasks: work on the core runtime whose result comes back to the
// UI thread, dropped when the view that asked for it is gone.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <utility>

#include <asio/awaitable.hpp>

#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix::ui {

/// Runs `work` on the runtime and calls `done(tavix_core::Result<T>)` on the UI
/// thread once it ends, unless `view` has been destroyed by then (the result is
/// then dropped silently). A failed or aborted task gives its Error. Call from
/// the UI thread.
template <class T, class Done>
void spawn(QObject* view, asio::awaitable<T> work, Done done) {
  auto handle = tavix_core::spawn(std::move(work));
  handle.on_complete([guard = QPointer<QObject>(view), done = std::move(done)](tavix_core::Result<T> result) mutable {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Qt copies the functor it queues; share the move-only parts.
    auto state = std::make_shared<std::pair<Done, tavix_core::Result<T>>>(std::move(done), std::move(result));
    QMetaObject::invokeMethod(
        app,
        [guard, state] {
          if (guard) state->first(std::move(state->second));
        },
        Qt::QueuedConnection);
  });
}

/// Runs the blocking callable `fn` on the runtime's blocking pool, then `done`
/// as for `spawn`. `fn` must own what it uses (capture by value).
template <class F, class Done>
void spawn_blocking(QObject* view, F fn, Done done) {
  using R = std::invoke_result_t<F&>;
  spawn<R>(view, tavix_core::run_blocking(std::move(fn)), std::move(done));
}

}  // namespace tavix::ui
