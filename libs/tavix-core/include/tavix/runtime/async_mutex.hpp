#pragma once
// A fair mutex for coroutines: held across awaits, waiters served in arrival order.

#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

namespace tavix_core {

namespace detail {
struct MutexCore;
}

/// Asynchronous mutex. `lock` suspends the coroutine instead of the thread, so
/// it may be held across co_await (a console's connection slot is held for a
/// whole run). Waiters get the lock strictly first-come first-served: an
/// unlock hands it straight to the oldest waiter, so a later `try_lock` cannot
/// overtake. Any thread; not recursive. Costs one short std::mutex section per
/// operation, plus a hand-off to the waiter's executor when it had to wait.
class AsyncMutex {
 public:
  /// Ownership of the lock; unlocks when destroyed or on `unlock`. Move-only.
  /// Keeps the mutex's state alive, so it may outlive the AsyncMutex.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&& other) noexcept;
    ~Guard();

    /// Releases the lock now (no-op when not owning).
    void unlock();
    bool owns_lock() const { return core_ != nullptr; }

   private:
    friend class AsyncMutex;
    friend struct detail::MutexCore;
    explicit Guard(std::shared_ptr<detail::MutexCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::MutexCore> core_;
  };

  AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  /// Waits for the lock. Cancellable: a cancelled waiter leaves the queue
  /// (throws operation_aborted) without taking the lock.
  asio::awaitable<Guard> lock();

  /// The lock when it is free and nobody waits; else none. Never waits.
  std::optional<Guard> try_lock();

  /// True while some guard holds the lock (a snapshot, for tests and asserts).
  bool is_locked() const;

 private:
  std::shared_ptr<detail::MutexCore> core_;
};

}  // namespace tavix_core
