#pragma once
// Plumbing shared by the runtime's awaitable operations: completing an Asio
// handler from any thread, and a queue of waiters that cancellation can remove.

#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/error.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/system_executor.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/runtime/detail/unique_function.hpp"

namespace tavix_core::detail {

/// `void` as a storable value.
template <class T>
using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

/// Wraps an Asio completion handler so that any thread may complete it: the
/// handler runs later on its associated executor, which counts as busy (an
/// io_context's run() does not return) until then.
template <class... Args, class Handler>
UniqueFunction<void(Args...)> bind_completion(Handler handler) {
  auto ex = asio::prefer(asio::get_associated_executor(handler, asio::system_executor()),
                         asio::execution::outstanding_work.tracked);
  return [handler = std::move(handler), ex = std::move(ex)](Args... args) mutable {
    asio::post(ex, [handler = std::move(handler), ... args = std::move(args)]() mutable {
      std::move(handler)(std::move(args)...);
    });
  };
}

/// FIFO list of suspended waiters. Not locked itself: the owner guards it with
/// its `mutex` member.
template <class... Args>
class WaitQueue {
 public:
  using Completion = UniqueFunction<void(asio::error_code, Args...)>;
  struct Node {
    Completion complete;
    bool queued = false;
    typename std::list<std::shared_ptr<Node>>::iterator at;
  };
  using NodePtr = std::shared_ptr<Node>;

  /// The completion of an Asio handler, callable from any thread.
  template <class Handler>
  static Completion bind(Handler handler) {
    return bind_completion<asio::error_code, Args...>(std::move(handler));
  }

  /// Completes a waiter that was taken out by a cancellation.
  static void abort(Completion& complete) { complete(asio::error::operation_aborted, Args{}...); }

  WaitQueue() = default;
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;
  /// Waiters still queued when their primitive goes away end with
  /// operation_aborted rather than hang.
  ~WaitQueue() {
    while (auto complete = pop_front()) abort(complete);
  }

  bool empty() const { return nodes_.empty(); }
  std::size_t size() const { return nodes_.size(); }

  NodePtr push(Completion complete) {
    auto node = std::make_shared<Node>();
    node->complete = std::move(complete);
    node->queued = true;
    node->at = nodes_.insert(nodes_.end(), node);
    return node;
  }

  /// Takes the first waiter out; empty when there is none.
  Completion pop_front() {
    if (nodes_.empty()) return {};
    auto node = nodes_.front();
    return remove(node);
  }

  /// Takes this waiter out; empty when it already left the queue.
  Completion remove(const NodePtr& node) {
    if (!node->queued) return {};
    node->queued = false;
    nodes_.erase(node->at);
    return std::move(node->complete);
  }

 private:
  std::list<NodePtr> nodes_;
};

/// Queues `handler` on `owner->waiters` (the caller holds `owner->mutex`) and
/// wires the handler's cancellation slot so that a cancellation takes the
/// waiter out again and completes it with operation_aborted.
template <class Owner, class Handler>
void enqueue_waiter(const std::shared_ptr<Owner>& owner, Handler handler) {
  using Queue = decltype(owner->waiters);
  auto slot = asio::get_associated_cancellation_slot(handler);
  auto node = owner->waiters.push(Queue::bind(std::move(handler)));
  if (slot.is_connected()) {
    // Weak on both: the waiting coroutine owns this handler, and the node owns
    // the coroutine's completion.
    slot.assign([weak_owner = std::weak_ptr<Owner>(owner),
                 weak_node = std::weak_ptr<typename Queue::Node>(node)](asio::cancellation_type) {
      auto strong = weak_owner.lock();
      auto node = weak_node.lock();
      if (!strong || !node) return;
      typename Queue::Completion complete;
      {
        std::lock_guard lock(strong->mutex);
        complete = strong->waiters.remove(node);
      }
      if (complete) Queue::abort(complete);
    });
  }
}

/// Waits on `*owner` (a core with `mutex` and `waiters`): under the mutex,
/// completes at once when `ready(*owner)` holds (it may take a permit), else
/// queues the waiter until a pop completes it. `owner` is a reference to
/// the object's own pointer: Asio keeps the initiation alive until the wait
/// ends, and holding the core strongly there would keep it, and so its
/// waiters, past the object's end.
template <class Owner, class Ready>
asio::awaitable<void> wait_until_woken(const std::shared_ptr<Owner>& owner, Ready ready) {
  auto initiate = [&owner, ready](auto handler) {
    std::unique_lock lock(owner->mutex);
    if (ready(*owner)) {
      lock.unlock();
      auto complete = decltype(owner->waiters)::bind(std::move(handler));
      complete({});
      return;
    }
    enqueue_waiter(owner, std::move(handler));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void(asio::error_code)>(std::move(initiate),
                                                                                       asio::use_awaitable);
}

}  // namespace tavix_core::detail
