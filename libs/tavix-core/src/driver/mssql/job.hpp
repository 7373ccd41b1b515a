#pragma once
// A call on the blocking pool whose end can be awaited again after a wait
// was given up (a lost race, a time limit): the statement runner waits for
// its reading call, gives up on a stop, then waits for it once more.

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "tavix/runtime/notify.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::driver::mssql::detail {

template <class T>
class Job {
 public:
  /// Runs `fn` on the blocking pool; `fn` must own what it uses.
  template <class F>
  static std::shared_ptr<Job> start(F fn) {
    auto job = std::make_shared<Job>();
    tavix_core::detail::submit_blocking([job, fn = std::move(fn)]() mutable {
      try {
        job->value_.emplace(fn());
      } catch (...) {
        job->error_ = std::current_exception();
      }
      job->finished_.store(true, std::memory_order_release);
      job->done_.notify_one();
    });
    return job;
  }

  bool finished() const { return finished_.load(std::memory_order_acquire); }

  /// The call's value, once finished; rethrows what it threw.
  T& value() {
    if (error_) std::rethrow_exception(error_);
    return *value_;
  }

  /// Returns when the call has ended. Cancellable (the call goes on).
  static asio::awaitable<void> wait(std::shared_ptr<Job> job) {
    while (!job->finished()) co_await job->done_.wait();
  }

 private:
  std::optional<T> value_;
  std::exception_ptr error_;
  std::atomic<bool> finished_{false};
  Notify done_;
};

}  // namespace tavix_core::driver::mssql::detail
