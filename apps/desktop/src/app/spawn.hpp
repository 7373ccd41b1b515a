#pragma once
// The one way back to the UI thread. Work runs off it (async work on the core
// runtime, blocking calls on the runtime's blocking pool, CPU work on the
// foreground's background pool) and its result comes back through a
// Foreground's `post`, dropped when whoever asked for it is gone by then.

#include <QObject>
#include <QPointer>

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>

#include "app/foreground.hpp"
#include "app/qt_foreground.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix::ui {

namespace detail {

template <class T>
struct Flat {
  using type = tavix_core::Result<T>;
  static type of(tavix_core::Result<T> r) { return r; }
};

template <class U>
struct Flat<tavix_core::Result<U>> {
  using type = tavix_core::Result<U>;
  static type of(tavix_core::Result<tavix_core::Result<U>> r) {
    if (!r) return std::move(r).error();
    return std::move(r).value();
  }
};

// Qt copies the functor it queues: the move-only parts are shared.
template <class Fn, class Value>
void post_with(Foreground& fg, Fn fn, Value value) {
  auto state = std::make_shared<std::pair<Fn, Value>>(std::move(fn), std::move(value));
  fg.post([state] { state->first(std::move(state->second)); });
}

}  // namespace detail

/// What `done` receives for a task of type T: `Result<U>` for a task that
/// returns `Result<U>` (the runtime's own failure folded in), else `Result<T>`.
template <class T>
using Outcome = typename detail::Flat<T>::type;

/// Whether `error` is the runtime's own (the task threw or was aborted)
/// rather than an outcome of its work.
inline bool task_died(const tavix_core::Error& error) {
  const std::string_view text = error.text();
  return text == tavix_core::kTaskCancelledText || text.starts_with(tavix_core::kTaskFailedText);
}

/// Runs `work` on `ex` (a runtime executor) and calls `done(Outcome<T>)` on
/// the UI thread once it ends, unless `view` has been destroyed by then (the
/// result is then dropped silently). A failed or aborted task gives its
/// Error. Call from the UI thread.
template <class T, class Done>
void spawn(QObject* view, const asio::any_io_executor& ex, asio::awaitable<T> work, Done done) {
  auto handle = tavix_core::spawn(ex, std::move(work));
  handle.on_complete([guard = QPointer<QObject>(view), done = std::move(done)](tavix_core::Result<T> result) mutable {
    detail::post_with(
        foreground(),
        [guard, done = std::move(done)](Outcome<T> outcome) mutable {
          if (guard) done(std::move(outcome));
        },
        detail::Flat<T>::of(std::move(result)));
  });
}

/// spawn on the runtime's workers.
template <class T, class Done>
void spawn(QObject* view, asio::awaitable<T> work, Done done) {
  spawn(view, asio::any_io_executor(tavix_core::runtime().get_executor()), std::move(work), std::move(done));
}

/// Runs the blocking callable `fn` on the runtime's blocking pool, then `done`
/// as for `spawn`. `fn` must own what it uses (capture by value).
template <class F, class Done>
void spawn_blocking(QObject* view, F fn, Done done) {
  using R = std::invoke_result_t<F&>;
  spawn<R>(view, tavix_core::run_blocking(std::move(fn)), std::move(done));
}

/// Runs the CPU-bound callable `fn` on `fg`'s background pool (never the UI
/// thread) and `done(value)` (or `done()` for void) on the UI thread, unless
/// `view` is gone by then. `fn` must own what it uses.
template <class F, class Done>
void spawn_background(QObject* view, F fn, Done done, Foreground& fg = foreground()) {
  // The pool and the queue copy their jobs: the move-only parts are shared.
  auto work = std::make_shared<F>(std::move(fn));
  auto back = std::make_shared<Done>(std::move(done));
  fg.background([guard = QPointer<QObject>(view), work, back, &fg] {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      (*work)();
      fg.post([guard, back] {
        if (guard) (*back)();
      });
    } else {
      detail::post_with(
          fg,
          [guard, back](std::invoke_result_t<F&> value) {
            if (guard) (*back)(std::move(value));
          },
          (*work)());
    }
  });
}

/// Runs `work` on the runtime and `done(tab, Outcome<T>)` on `fg`'s thread,
/// unless the tab has gone by then (a model held by `shared_ptr`). Call from
/// the UI thread; `fg` outlives the task.
template <class Tab, class T, class Done>
void spawn_for(const std::shared_ptr<Tab>& tab, Foreground& fg, asio::awaitable<T> work, Done done) {
  auto handle = tavix_core::spawn(std::move(work));
  std::weak_ptr<Tab> weak = tab;
  handle.on_complete([weak, &fg, done = std::move(done)](tavix_core::Result<T> result) mutable {
    if (weak.expired()) return;  // nothing to hand the outcome to
    detail::post_with(
        fg,
        [weak, done = std::move(done)](Outcome<T> outcome) mutable {
          if (auto self = weak.lock()) done(*self, std::move(outcome));
        },
        detail::Flat<T>::of(std::move(result)));
  });
}

}  // namespace tavix::ui
