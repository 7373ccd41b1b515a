#include "tavix/runtime/notify.hpp"

#include <mutex>

#include <asio/async_result.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/runtime/detail/completion.hpp"

namespace tavix_core {
namespace detail {

struct NotifyCore {
  std::mutex mutex;
  bool permit = false;
  WaitQueue<> waiters;
};

}  // namespace detail

Notify::Notify() : core_(std::make_shared<detail::NotifyCore>()) {}

void Notify::notify_one() {
  std::unique_lock lock(core_->mutex);
  if (auto waiter = core_->waiters.pop_front()) {
    lock.unlock();
    waiter({});
    return;
  }
  core_->permit = true;
}

bool Notify::try_wait() {
  std::lock_guard lock(core_->mutex);
  bool had = core_->permit;
  core_->permit = false;
  return had;
}

asio::awaitable<void> Notify::wait() {
  if (try_wait()) co_return;
  // Asio keeps the initiation alive until the wait ends: holding the core
  // strongly here would keep it, and so its waiters, past the object's end.
  auto initiate = [this](auto handler) {
    const auto& core = core_;
    std::unique_lock lock(core->mutex);
    if (core->permit) {
      core->permit = false;
      lock.unlock();
      auto complete = decltype(core->waiters)::bind(std::move(handler));
      complete({});
      return;
    }
    detail::enqueue_waiter(core, std::move(handler));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void(asio::error_code)>(std::move(initiate),
                                                                                       asio::use_awaitable);
}

}  // namespace tavix_core
