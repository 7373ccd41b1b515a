#pragma once
// The process-wide database runtime and the TLS library's one-time set-up.
//
// Thread rules: all database, network and blocking file work runs here. The
// runtime is an asio::io_context run by exactly 4 worker threads named
// "tavix-db", beside a one-thread context for polls (`poll_executor`);
// blocking calls into client libraries go to a separate blocking pool
// (threads also named "tavix-db") through `run_blocking`, never onto the
// workers. Async flows are C++20 coroutines (asio::awaitable). Start them with
// `spawn` (join_handle.hpp), which gives each task a strand of its own; the
// UI thread never blocks on the runtime.
//
// Compiler trap (g++ 12): a lambda or other aggregate temporary written
// inside a co_await expression is destroyed twice, which corrupts captures
// with destructors (shared_ptr, string, ...). Name it first:
//   auto call = [conn] { return conn->ping(); };
//   auto ok = co_await run_blocking(std::move(call));
// never `co_await run_blocking([conn] { ... })`.
// A coroutine lambda must not capture either: its frame refers to the closure,
// which dies with the full expression. Pass what it needs as parameters:
//   spawn([](std::shared_ptr<Console> c) -> asio::awaitable<void> { ... }(console));

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/runtime/detail/completion.hpp"
#include "tavix/runtime/detail/unique_function.hpp"

namespace tavix_core {

/// Worker threads of the runtime, whatever the number of cores.
inline constexpr int kRuntimeWorkers = 4;
/// Name of every thread the runtime starts, workers and blocking pool alike.
inline constexpr std::string_view kRuntimeThreadName = "tavix-db";
/// Most threads the blocking pool grows to; further calls queue.
inline constexpr int kBlockingPoolMax = 512;

using Duration = std::chrono::steady_clock::duration;

/// The process-wide runtime. Built on first use from any thread (concurrent
/// first uses wait for the one build, which first calls `init_tls`); never shut
/// down. A failure to build it (threads cannot be created) prints
/// "[tavix] fatal: couldn't build the database runtime (tavix-db): REASON" to
/// standard error and aborts. Any thread; cheap after the first call.
asio::io_context& runtime();

/// The runtime's one-thread context for short, frequent reads that mostly
/// wait on a socket (the server tab's polls). With one thread, a task resumes
/// on the thread that saw its socket ready and ends there: no hand-off
/// between workers, which on an idle machine costs more than such a read.
/// Its thread is named as the workers are; nothing may block it (blocking
/// calls go to the blocking pool as from a worker). Any thread.
asio::any_io_executor poll_executor();

/// Initialises the TLS library (OpenSSL 3) as the process-wide provider,
/// exactly once; later calls, from any thread, return at once. Never fails from
/// the caller's view: a provider that is already loaded stays, and nothing is
/// reported.
void init_tls();

/// The system trust store as one PEM bundle: SSL_CERT_FILE when set, else
/// OpenSSL's default file when it exists, else the Debian bundle path. Every
/// TLS client of the process verifies against it. Any thread.
std::string system_ca_file();

/// True on the runtime's worker and blocking-pool threads.
bool on_runtime_thread();

/// Waits `duration` on the calling coroutine's executor. Cancellable.
asio::awaitable<void> sleep_for(Duration duration);

/// Waits on the calling coroutine's executor until `fd` is ready to read
/// (or, with `write`, to write), with a descriptor of its own that the
/// reactor watches during the wait only: readiness that came before the
/// wait still ends it, and the owner of `fd` may replace it between waits.
/// Gives the error of the watch or the wait (none when ready); a cancelled
/// wait throws operation_aborted. `fd` stays open.
asio::awaitable<std::error_code> wait_fd(int fd, bool write);

/// wait_fd within `limit` (none: no limit): none when the limit passed first
/// (the wait is then given up), as `with_timeout(limit, wait_fd(fd, write))`
/// gives, for one timer and no racing tasks.
asio::awaitable<std::optional<std::error_code>> wait_fd(int fd, bool write, std::optional<Duration> limit);

namespace detail {
/// The timer of a time limit: waits `duration` on the calling coroutine's
/// executor and gives true once it passed, false when cancelled first. It
/// never throws on cancellation, so a limit whose work wins costs no
/// exception.
asio::awaitable<bool> time_limit(Duration duration);

/// Queues a job on the blocking pool, starting a thread when none is idle.
void submit_blocking(UniqueFunction<void()> job);

template <class R>
struct BlockingCall {
  std::mutex mutex;
  UniqueFunction<void(std::exception_ptr, std::optional<Value<R>>)> complete;
};
}  // namespace detail

/// Runs the blocking callable `fn` on the blocking pool and resumes the caller
/// on its own executor with fn's result; an exception thrown by fn is rethrown
/// in the caller. Cancelling the wait (a lost `race`, a timeout, an abort)
/// resumes the caller at once with operation_aborted while fn runs on to its
/// end; its result is then destroyed on the pool thread. So fn must own
/// everything it uses (capture by value). Costs one thread hand-off each way;
/// a new thread only when none of the pool is idle.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(F fn) {
  using R = std::invoke_result_t<F&>;
  using Box = std::optional<detail::Value<R>>;
  auto initiate = [](auto handler, F fn) {
    auto call = std::make_shared<detail::BlockingCall<R>>();
    auto slot = asio::get_associated_cancellation_slot(handler);
    call->complete = detail::bind_completion<std::exception_ptr, Box>(std::move(handler));
    if (slot.is_connected()) {
      slot.assign([weak = std::weak_ptr<detail::BlockingCall<R>>(call)](asio::cancellation_type) {
        auto strong = weak.lock();
        if (!strong) return;
        decltype(strong->complete) complete;
        {
          std::lock_guard lock(strong->mutex);
          complete = std::move(strong->complete);
        }
        if (complete) {
          complete(std::make_exception_ptr(std::system_error(make_error_code(asio::error::operation_aborted))), Box{});
        }
      });
    }
    detail::submit_blocking([call, fn = std::move(fn)]() mutable {
      std::exception_ptr error;
      Box result;
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          result.emplace();
        } else {
          result.emplace(fn());
        }
      } catch (...) {
        error = std::current_exception();
      }
      decltype(call->complete) complete;
      {
        std::lock_guard lock(call->mutex);
        complete = std::move(call->complete);
      }
      if (complete) complete(error, std::move(result));
    });
  };
  [[maybe_unused]] auto box =
      co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, Box)>(
          std::move(initiate), asio::use_awaitable, std::move(fn));
  if constexpr (!std::is_void_v<R>) co_return std::move(*box);
}

}  // namespace tavix_core
