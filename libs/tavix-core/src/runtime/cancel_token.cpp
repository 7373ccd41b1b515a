/*
 * Lets one call wake everything that waits on a shared flag. The flag and the queue of waiters sit
 * in one core: cancel() sets the flag and empties the queue under the mutex, while wait() returns
 * at once if the flag is set and queues otherwise. The flag is never cleared, so later waits pass
 * at once.
 */
#include "tavix/runtime/cancel_token.hpp"

#include <atomic>
#include <mutex>
#include <vector>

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
  // Called off the lock: a resumed waiter may use the token again, and the mutex isn't recursive.
  for (auto& waiter : woken) waiter({});
}

bool CancelToken::is_cancelled() const { return core_->cancelled.load(std::memory_order_acquire); }

asio::awaitable<void> CancelToken::wait() const {
  if (is_cancelled()) co_return;
  co_await detail::wait_until_woken(
      core_, [](detail::CancelCore& core) { return core.cancelled.load(std::memory_order_relaxed); });
}

asio::awaitable<bool> sleep_or_cancel(Duration duration, CancelToken token) {
  if (token.is_cancelled()) co_return false;
  auto outcome = co_await race(sleep_for(duration), token.wait());
  // Index 0 is the sleep, so true means the duration passed first.
  co_return outcome.index() == 0;
}

}  // namespace tavix_core
