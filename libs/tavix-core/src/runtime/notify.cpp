/*
 * Wakes the waiter at the front of the queue or, when nobody waits, keeps a single permit for the
 * next wait, however many calls came in between.
 */
#include "tavix/runtime/notify.hpp"

#include <mutex>
#include <utility>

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
  // A notify_one() may land after try_wait() found nothing, so the condition takes the permit too.
  co_await detail::wait_until_woken(core_, [](detail::NotifyCore& core) { return std::exchange(core.permit, false); });
}

}  // namespace tavix_core
