#pragma once
// A wake-up signal that stores one permit.

#include <memory>

#include <asio/awaitable.hpp>

namespace tavix_core {

namespace detail {
struct NotifyCore;
}

/// One-permit wake-up signal. `notify_one` wakes the oldest waiter; when
/// nobody waits it stores a permit instead (at most one: repeated signals
/// while nobody waits still store just one), and the next `wait` returns at
/// once, consuming it. Any thread; no operation waits on a lock for long.
///
/// A waiter that was woken but whose wait loses a `race` at the same moment
/// still consumed the signal; users therefore also keep a flag (such as an
/// execution's `cancelled`) that they read before each step.
class Notify {
 public:
  Notify();
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;

  /// Wakes the oldest waiter, or stores the permit.
  void notify_one();

  /// Returns when signalled (at once when a permit is stored). Cancellable: a
  /// cancelled wait leaves the queue (throws operation_aborted) and takes no
  /// permit.
  asio::awaitable<void> wait();

  /// Consumes a stored permit without waiting; false when there was none.
  bool try_wait();

 private:
  std::shared_ptr<detail::NotifyCore> core_;
};

}  // namespace tavix_core
