#pragma once
// Tasks on the runtime and the handles that deliver their results.
//
// `spawn` starts a coroutine on the runtime (each task on a strand of its own)
// and returns a JoinHandle. The handle's result can be taken once, in one of
// four ways: awaited from a coroutine on any executor (`join`), polled
// (`is_finished`, `try_take`), waited for by blocking the thread (`block_on`,
// for the headless entry only), or delivered to a callback (`on_complete`; the
// Qt app posts it on to its UI thread). Dropping the handle detaches the task.
//
// A task that ends by an exception, or that was aborted, gives an Error
// (variant Message) instead of its value: "The background task failed: WHAT"
// or "The background task was cancelled".

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/lib/error.hpp"
#include "tavix/runtime/detail/completion.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core {

/// Text of the Error a task gives when it was aborted.
inline constexpr std::string_view kTaskCancelledText = "The background task was cancelled";
/// Start of the Error text a task gives when it ended by an exception.
inline constexpr std::string_view kTaskFailedText = "The background task failed";

namespace detail {

Error task_failed_error(std::exception_ptr error);
Error task_taken_error();

template <class T>
struct JoinState : std::enable_shared_from_this<JoinState<T>> {
  explicit JoinState(asio::any_io_executor ex) : strand(asio::make_strand(ex)) {}

  // Runs on the strand. Only the first outcome counts.
  void finish(Result<T> outcome) {
    std::unique_lock lock(mutex);
    if (finished) return;
    finished = true;
    if (auto complete = waiters.pop_front()) {
      taken = true;
      lock.unlock();
      done.notify_all();
      complete({}, std::optional<Result<T>>(std::move(outcome)));
      return;
    }
    if (callback) {
      auto call = std::move(callback);
      taken = true;
      lock.unlock();
      done.notify_all();
      call(std::move(outcome));
      return;
    }
    result.emplace(std::move(outcome));
    lock.unlock();
    done.notify_all();
  }

  void finish_with(std::exception_ptr error) {
    if (abort_requested.load(std::memory_order_relaxed)) {
      finish(Error::message(std::string(kTaskCancelledText)));
    } else {
      finish(task_failed_error(error));
    }
  }

  void abort() {
    abort_requested.store(true, std::memory_order_relaxed);
    asio::post(strand, [self = this->shared_from_this()] {
      bool ended;
      {
        std::lock_guard lock(self->mutex);
        ended = self->finished;
      }
      if (!ended) self->abort_signal.emit(asio::cancellation_type::terminal);
    });
  }

  asio::strand<asio::any_io_executor> strand;
  asio::cancellation_signal abort_signal;  // emitted on the strand only
  std::atomic<bool> abort_requested{false};

  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool claimed = false;  // a consumer asked for the result
  bool taken = false;    // the result went to a consumer
  std::optional<Result<T>> result;
  WaitQueue<std::optional<Result<T>>> waiters;  // at most one joiner
  UniqueFunction<void(Result<T>)> callback;

  // Under `mutex`: the result is gone or promised to another consumer.
  bool busy() const { return taken || claimed || !waiters.empty(); }
};

template <class T>
asio::awaitable<void> run_task(std::shared_ptr<JoinState<T>> state, asio::awaitable<T> work) {
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(work);
      state->finish(Result<T>());
    } else {
      state->finish(Result<T>(co_await std::move(work)));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) state->finish_with(error);
}

}  // namespace detail

/// Aborts a task from anywhere, without owning its result. Copyable.
class AbortHandle {
 public:
  AbortHandle() = default;
  /// Asks the task to stop: it throws operation_aborted at its next suspension
  /// point (its current wait is cancelled), and its result becomes the
  /// cancelled Error unless it finishes normally anyway. No-op once finished.
  /// Any thread; never waits.
  void abort() const {
    if (state_) abort_fn_(state_);
  }

 private:
  template <class T>
  friend class JoinHandle;
  explicit AbortHandle(std::shared_ptr<void> state, void (*abort)(const std::shared_ptr<void>&))
      : state_(std::move(state)), abort_fn_(abort) {}
  std::shared_ptr<void> state_;
  void (*abort_fn_)(const std::shared_ptr<void>&) = nullptr;
};

/// The result of one spawned task. Move-only; methods may be called from any
/// thread, but one handle by one thread at a time. The result is handed out
/// once: a second `join`, `block_on`, `on_complete` or `try_take` after the
/// result went elsewhere gives "The task's result was already taken" (a
/// programmer error, reported rather than asserted).
template <class T>
class JoinHandle {
 public:
  JoinHandle() = default;
  JoinHandle(JoinHandle&&) noexcept = default;
  JoinHandle& operator=(JoinHandle&&) noexcept = default;
  JoinHandle(const JoinHandle&) = delete;
  JoinHandle& operator=(const JoinHandle&) = delete;

  /// True once the task has ended (its result may have been taken since).
  bool is_finished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
  }

  /// The result when the task has ended and nobody took it yet; else none.
  std::optional<Result<T>> try_take() {
    std::lock_guard lock(state_->mutex);
    if (!state_->finished || state_->busy()) return std::nullopt;
    state_->taken = true;
    return std::move(state_->result);
  }

  /// Awaits the result from a coroutine on any executor; the caller resumes on
  /// its own executor. Cancelling this wait (race, timeout) leaves the task
  /// running and its result in the handle.
  asio::awaitable<Result<T>> join() {
    auto state = state_;
    auto initiate = [state](auto handler) {
      std::unique_lock lock(state->mutex);
      if (state->busy()) {
        lock.unlock();
        auto complete = decltype(state->waiters)::bind(std::move(handler));
        complete({}, std::optional<Result<T>>(detail::task_taken_error()));
        return;
      }
      if (state->finished) {
        state->taken = true;
        auto outcome = std::move(state->result);
        lock.unlock();
        auto complete = decltype(state->waiters)::bind(std::move(handler));
        complete({}, std::move(outcome));
        return;
      }
      detail::enqueue_waiter(state, std::move(handler));
    };
    auto box =
        co_await asio::async_initiate<const asio::use_awaitable_t<>, void(asio::error_code, std::optional<Result<T>>)>(
            std::move(initiate), asio::use_awaitable);
    co_return std::move(*box);
  }

  /// Blocks the calling thread until the task ends and returns its result.
  /// Only for the headless entry's main thread: never on a runtime thread
  /// (asserted) nor on the UI thread.
  Result<T> block_on() {
    assert(!on_runtime_thread());
    std::unique_lock lock(state_->mutex);
    if (state_->busy()) return detail::task_taken_error();
    state_->claimed = true;
    state_->done.wait(lock, [this] { return state_->finished; });
    state_->taken = true;
    return std::move(*state_->result);
  }

  /// Calls `callback(Result<T>)` once when the task ends: on the runtime thread
  /// that ends it, or right here when it has already ended. Keep the callback
  /// short (post it on to the thread that owns the caller's state).
  template <class F>
  void on_complete(F callback) {
    std::unique_lock lock(state_->mutex);
    if (state_->busy()) {
      lock.unlock();
      callback(Result<T>(detail::task_taken_error()));
      return;
    }
    if (state_->finished) {
      state_->taken = true;
      auto outcome = std::move(*state_->result);
      lock.unlock();
      callback(std::move(outcome));
      return;
    }
    state_->claimed = true;
    state_->callback = std::move(callback);
  }

  /// See AbortHandle::abort.
  void abort() const {
    if (state_) state_->abort();
  }

  /// A copyable handle that can abort the task after this one is gone.
  AbortHandle abort_handle() const {
    return AbortHandle(state_,
                       [](const std::shared_ptr<void>& s) { static_cast<detail::JoinState<T>*>(s.get())->abort(); });
  }

  /// False for a default-constructed handle.
  bool valid() const { return state_ != nullptr; }

 private:
  template <class U>
  friend JoinHandle<U> spawn(const asio::any_io_executor& ex, asio::awaitable<U> work);
  explicit JoinHandle(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::JoinState<T>> state_;
};

/// Starts `work` on `ex` (on a new strand of it) and returns its handle. The
/// task runs whether or not the handle is kept. Any thread; one allocation
/// for the handle's state plus the coroutine frames.
template <class T>
JoinHandle<T> spawn(const asio::any_io_executor& ex, asio::awaitable<T> work) {
  auto state = std::make_shared<detail::JoinState<T>>(ex);
  asio::co_spawn(state->strand, detail::run_task<T>(state, std::move(work)),
                 asio::bind_cancellation_slot(state->abort_signal.slot(), [state](std::exception_ptr error) {
                   // Reached without run_task having finished only when the
                   // task was aborted before it started.
                   if (error) state->finish_with(error);
                 }));
  return JoinHandle<T>(std::move(state));
}

/// Starts `work` on the runtime. See the other overload.
template <class T>
JoinHandle<T> spawn(asio::awaitable<T> work) {
  return spawn(asio::any_io_executor(runtime().get_executor()), std::move(work));
}

/// Runs `work` on the runtime and blocks the calling thread until it ends.
/// Only for the headless entry's main thread, outside the runtime.
template <class T>
Result<T> block_on(asio::awaitable<T> work) {
  return spawn(std::move(work)).block_on();
}

}  // namespace tavix_core
