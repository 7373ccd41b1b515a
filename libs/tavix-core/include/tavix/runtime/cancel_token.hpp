#pragma once
// A stop request that many waiters can observe, and the sleep it interrupts.

#include <memory>

#include <asio/awaitable.hpp>

#include "tavix/runtime/runtime.hpp"

namespace tavix_core {

namespace detail {
struct CancelCore;
}

/// A shared stop flag: copies refer to the same flag. `cancel` sets it once
/// and for all and wakes every waiter. Any thread.
class CancelToken {
 public:
  CancelToken();

  /// Sets the flag and wakes all current waiters; later calls change nothing.
  void cancel() const;
  bool is_cancelled() const;

  /// Returns once the flag is set (at once when it already is). Cancellable.
  asio::awaitable<void> wait() const;

 private:
  std::shared_ptr<detail::CancelCore> core_;
};

/// Waits `duration` or until `token` is cancelled, whichever comes first.
/// True only when the whole duration elapsed (false at once when the token is
/// already cancelled). Cancellable.
asio::awaitable<bool> sleep_or_cancel(Duration duration, CancelToken token);

}  // namespace tavix_core
