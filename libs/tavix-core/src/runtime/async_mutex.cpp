#include "tavix/runtime/async_mutex.hpp"

#include <mutex>

#include <asio/async_result.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/runtime/detail/completion.hpp"

namespace tavix_core {
namespace detail {

struct MutexCore : std::enable_shared_from_this<MutexCore> {
  // Hands the lock to the oldest waiter, or frees it.
  void release() {
    std::unique_lock lock(mutex);
    if (auto next = waiters.pop_front()) {
      lock.unlock();
      next({}, AsyncMutex::Guard(shared_from_this()));
      return;
    }
    locked = false;
  }

  std::mutex mutex;
  bool locked = false;
  WaitQueue<AsyncMutex::Guard> waiters;
};

}  // namespace detail

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    core_ = std::move(other.core_);
  }
  return *this;
}

AsyncMutex::Guard::~Guard() { unlock(); }

void AsyncMutex::Guard::unlock() {
  if (auto core = std::move(core_)) core->release();
}

AsyncMutex::AsyncMutex() : core_(std::make_shared<detail::MutexCore>()) {}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(core_->mutex);
  if (core_->locked) return std::nullopt;
  core_->locked = true;
  return Guard(core_);
}

bool AsyncMutex::is_locked() const {
  std::lock_guard lock(core_->mutex);
  return core_->locked;
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  if (auto guard = try_lock()) co_return std::move(*guard);
  // Asio keeps the initiation alive until the wait ends: holding the core
  // strongly here would keep it, and so its waiters, past the object's end.
  auto initiate = [this](auto handler) {
    const auto& core = core_;
    std::unique_lock lock(core->mutex);
    if (!core->locked) {
      core->locked = true;
      lock.unlock();
      auto complete = decltype(core->waiters)::bind(std::move(handler));
      complete({}, Guard(core));
      return;
    }
    detail::enqueue_waiter(core, std::move(handler));
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(asio::error_code, Guard)>(
      std::move(initiate), asio::use_awaitable);
}

}  // namespace tavix_core
