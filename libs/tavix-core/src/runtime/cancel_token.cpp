#include "tavix/runtime/cancel_token.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include <asio/async_result.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/runtime/detail/completion.hpp"
#include "tavix/runtime/race.hpp"

namespace tavix_core {
namespace detail {

struct CancelCore {
  std::mutex mutex;
  std::atomic<bool> cancelled{false};
  WaitQueue<> waiters;
};

}  // namespace detail

CancelToken::CancelToken() : core_(std::make_shared<detail::CancelCore>()) {}

void CancelToken::cancel() const {
  std::vector<detail::WaitQueue<>::Completion> woken;
  {
    std::lock_guard lock(core_->mutex);
    core_->cancelled.store(true, std::memory_order_release);
    while (auto waiter = core_->waiters.pop_front()) woken.push_back(std::move(waiter));
  }
  for (auto& waiter : woken) waiter({});
}

bool CancelToken::is_cancelled() const { return core_->cancelled.load(std::memory_order_acquire); }

asio::awaitable<void> CancelToken::wait() const {
  if (is_cancelled()) co_return;
  // Asio keeps the initiation alive until the wait ends: holding the core
  // strongly here would keep it, and so its waiters, past the object's end.
  auto initiate = [this](auto handler) {
    const auto& core = core_;
    std::unique_lock lock(core->mutex);
    if (core->cancelled.load(std::memory_order_relaxed)) {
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

asio::awaitable<bool> sleep_or_cancel(Duration duration, CancelToken token) {
  if (token.is_cancelled()) co_return false;
  auto outcome = co_await race(sleep_for(duration), token.wait());
  co_return outcome.index() == 0;
}

}  // namespace tavix_core
