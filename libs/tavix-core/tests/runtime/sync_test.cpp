// The async mutex, the one-permit notify and the cancel token.

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "tavix/runtime/async_mutex.hpp"
#include "tavix/runtime/cancel_token.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/notify.hpp"

namespace tavix_core {
namespace {

using namespace std::chrono_literals;

// Yields to the executor once, so other ready tasks run in between.
asio::awaitable<void> yield_once() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
  asio::io_context io;
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held);
  std::vector<int> order;
  std::vector<JoinHandle<void>> tasks;
  constexpr int kWaiters = 20;
  for (int i = 0; i < kWaiters; ++i) {
    tasks.push_back(
        spawn(io.get_executor(), [](AsyncMutex& m, std::vector<int>& order, int i) -> asio::awaitable<void> {
          auto guard = co_await m.lock();
          order.push_back(i);
          // If the lock failed to exclude, another task would push its number during this yield
          // and split the pair.
          co_await yield_once();  // hold it across an await
          order.push_back(i);
        }(mutex, order, i)));
    io.poll();  // task i is now queued behind the earlier ones
  }
  EXPECT_TRUE(order.empty());
  // This only hands the lock over; no waiter has resumed yet, because `io` doesn't run again until
  // further down. The try_lock() below therefore tests the moment between hand-over and wake-up.
  held->unlock();
  // The lock went straight to the oldest waiter: nobody can barge in.
  EXPECT_FALSE(mutex.try_lock());
  io.run();
  std::vector<int> expected;
  // Each number twice in a row: 0, 0, 1, 1, up to 19, 19, so 40 entries.
  for (int i = 0; i < kWaiters; ++i) expected.insert(expected.end(), {i, i});
  EXPECT_EQ(order, expected);
  // The tasks never call unlock(); the end of each guard's scope releases the lock.
  EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, CancelledWaiterLeavesTheQueueWithoutTheLock) {
  asio::io_context io;
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  std::vector<char> order;
  auto waiter = [](AsyncMutex& m, std::vector<char>& order, char name) -> asio::awaitable<void> {
    auto guard = co_await m.lock();
    order.push_back(name);
  };
  auto a = spawn(io.get_executor(), waiter(mutex, order, 'a'));
  io.poll();
  auto b = spawn(io.get_executor(), waiter(mutex, order, 'b'));
  io.poll();
  auto c = spawn(io.get_executor(), waiter(mutex, order, 'c'));
  io.poll();
  // Aborts the middle one of three, so the queue has to close up between a and c.
  b.abort();
  io.poll();
  // Finished while `held` still has the lock: a cancelled waiter doesn't have to wait for its
  // turn.
  ASSERT_TRUE(b.is_finished());
  // From here the lock must go to a and then to c. Handed to the departed b, it would never reach
  // c.
  held->unlock();
  io.run();
  EXPECT_EQ(order, (std::vector<char>{'a', 'c'}));
  auto b_outcome = b.try_take();
  ASSERT_TRUE(b_outcome && !b_outcome->ok());
  EXPECT_EQ(b_outcome->error().text(), kTaskCancelledText);
  EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, ExcludesAcrossRuntimeWorkers) {
  AsyncMutex mutex;
  int counter = 0;  // deliberately not atomic: only the lock protects it
  int inside = 0;
  bool overlapped = false;
  constexpr int kTasks = 8, kRounds = 200;
  std::vector<JoinHandle<void>> tasks;
  tasks.reserve(kTasks);
  for (int t = 0; t < kTasks; ++t) {
    tasks.push_back(spawn([](AsyncMutex& m, int& counter, int& inside, bool& overlapped) -> asio::awaitable<void> {
      for (int r = 0; r < kRounds; ++r) {
        auto guard = co_await m.lock();
        if (++inside != 1) overlapped = true;
        // Read before the yield and written back after it, so overlapping tasks would lose
        // updates: two that both read 5 would both store 6. Only full exclusion gives 8 * 200 =
        // 1600.
        int seen = counter;
        co_await yield_once();
        counter = seen + 1;
        --inside;
      }
    }(mutex, counter, inside, overlapped)));
  }
  // The tasks hold references to the locals above, so each one has to end before the totals are
  // read.
  for (auto& task : tasks) ASSERT_TRUE(task.block_on().ok());
  auto guard = mutex.try_lock();  // acquire: makes the tasks' writes visible
  ASSERT_TRUE(guard);
  EXPECT_EQ(counter, kTasks * kRounds);
  EXPECT_FALSE(overlapped);
}

TEST(Notify, SignalWithoutWaiterIsKeptAsOnePermit) {
  Notify notify;
  notify.notify_one();
  notify.notify_one();
  EXPECT_TRUE(notify.try_wait());
  EXPECT_FALSE(notify.try_wait());  // two signals still store one permit

  asio::io_context io;
  auto busy = asio::make_work_guard(io);  // poll() keeps working after tasks end
  // Sent before the waiter exists, so it can only reach it as a stored permit.
  notify.notify_one();
  bool woke = false;
  auto first = spawn(io.get_executor(), [](Notify& n, bool& woke) -> asio::awaitable<void> {
    co_await n.wait();
    woke = true;
  }(notify, woke));
  io.poll();
  EXPECT_TRUE(woke);  // returned at once, consuming the permit
  auto second = spawn(io.get_executor(), [](Notify& n) -> asio::awaitable<void> { co_await n.wait(); }(notify));
  io.poll();
  // The first wait used up the permit, so this one has to stay suspended until a new signal.
  EXPECT_FALSE(second.is_finished());
  notify.notify_one();
  io.poll();
  EXPECT_TRUE(second.is_finished());
  EXPECT_FALSE(notify.try_wait());  // the signal went to the waiter
}

TEST(Notify, WakesOldestWaiterAndCancelledWaitTakesNoPermit) {
  asio::io_context io;
  Notify notify;
  std::vector<int> woken;
  auto waiter = [](Notify& n, std::vector<int>& woken, int i) -> asio::awaitable<void> {
    co_await n.wait();
    woken.push_back(i);
  };
  auto w0 = spawn(io.get_executor(), waiter(notify, woken, 0));
  auto w1 = spawn(io.get_executor(), waiter(notify, woken, 1));
  // One poll starts both waiters in the order they were spawned, which makes waiter 0 the oldest.
  io.poll();
  notify.notify_one();
  io.poll();
  EXPECT_EQ(woken, std::vector<int>{0});
  // Once cancelled, the waiter must be out of the queue; if it were still listed, the next signal
  // would go to it and try_wait() would find no permit.
  w1.abort();
  io.poll();
  EXPECT_TRUE(w1.is_finished());
  notify.notify_one();  // nobody waits any more: stored
  EXPECT_TRUE(notify.try_wait());
  EXPECT_EQ(woken, std::vector<int>{0});
}

TEST(Notify, WaiterOfADestroyedSignalEndsInsteadOfHanging) {
  asio::io_context io;
  auto notify = std::make_unique<Notify>();
  auto waiter = spawn(io.get_executor(), [](Notify& n) -> asio::awaitable<void> { co_await n.wait(); }(*notify));
  io.poll();
  // Destroyed while the coroutine is suspended in wait() with a reference to it. Nobody can signal
  // it any more, so the destruction itself has to end the wait.
  notify.reset();
  io.run();
  auto outcome = waiter.try_take();
  ASSERT_TRUE(outcome && !outcome->ok());
  // rfind with position 0 is a starts-with test: the text must begin as a failure, not a
  // cancellation, while the cause after it is left open.
  EXPECT_EQ(outcome->error().text().rfind(kTaskFailedText, 0), 0U) << outcome->error().text();
}

TEST(Notify, SignalFromAnotherThreadWakesRuntimeWaiter) {
  Notify notify;
  auto task = spawn([](Notify& n) -> asio::awaitable<int> {
    co_await n.wait();
    co_return 1;
  }(notify));
  // The signal may come before or after the task reaches wait(). Stored as a permit or given to
  // the waiter, it ends the task with 1 either way.
  std::thread([&] { notify.notify_one(); }).join();
  auto outcome = task.block_on();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, 1);
}

TEST(CancelToken, CancelWakesEveryWaiterAndStays) {
  asio::io_context io;
  auto busy = asio::make_work_guard(io);  // poll() keeps working after tasks end
  CancelToken token;
  int woken = 0;
  std::vector<JoinHandle<void>> waiters;
  waiters.reserve(3);
  for (int i = 0; i < 3; ++i) {
    // The token is taken by value, so each coroutine waits on its own copy; cancelling another
    // copy has to reach them all.
    waiters.push_back(spawn(io.get_executor(), [](CancelToken t, int& woken) -> asio::awaitable<void> {
      co_await t.wait();
      ++woken;
    }(token, woken)));
  }
  io.poll();
  EXPECT_EQ(woken, 0);
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a copy cancels the waiters of the original
  CancelToken copy = token;
  copy.cancel();
  // A repeated cancel changes nothing: the count below stays at 3.
  copy.cancel();
  io.poll();
  EXPECT_EQ(woken, 3);
  EXPECT_TRUE(token.is_cancelled());
  // Unlike a Notify permit, the cancelled state isn't used up, so a wait that begins afterwards
  // ends at once.
  auto late = spawn(io.get_executor(), token.wait());
  io.poll();
  EXPECT_TRUE(late.is_finished());
}

TEST(SleepOrCancel, TrueOnlyWhenTheWholeDurationElapsed) {
  asio::io_context io;
  CancelToken token;
  auto interrupted = spawn(io.get_executor(), sleep_or_cancel(1h, token));
  io.poll();  // now asleep
  token.cancel();
  // Returns only when no work is left, so the hour-long timer must have been cancelled along with
  // the sleep.
  io.run();
  auto outcome = interrupted.try_take();
  ASSERT_TRUE(outcome && outcome->ok());
  EXPECT_FALSE(**outcome);

  // The last run() ended for lack of work and left the context stopped; without a restart the next
  // run() would return at once and the task would never start.
  io.restart();
  auto already = spawn(io.get_executor(), sleep_or_cancel(1h, token));
  io.run();
  EXPECT_FALSE(*already.try_take().value());

  io.restart();
  // A fresh token that nobody cancels, so the full 1 ms passes and the answer is true.
  auto elapsed = spawn(io.get_executor(), sleep_or_cancel(1ms, CancelToken()));
  io.run();
  EXPECT_TRUE(*elapsed.try_take().value());
}

}  // namespace
}  // namespace tavix_core
