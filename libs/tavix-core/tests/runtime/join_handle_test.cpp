// Join handles: awaited from another executor, polled, blocked on, called back.

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/notify.hpp"

namespace tavix_core {
namespace {

// Checks the ways a result leaves a JoinHandle: join() awaited from another executor, try_take()
// after polling, block_on(), and on_complete(). Several tasks park on a Notify, so the test
// decides when they may finish; a signal sent before the task reaches wait() is kept as a permit,
// so it isn't lost. A result is handed out once, and a throw or an abort arrives as an error in
// the Result, not as an exception in the test.
asio::awaitable<int> wait_then(Notify& gate, int v) {
  co_await gate.wait();
  co_return v;
}

TEST(JoinHandle, AwaitedFromAnotherExecutorResumesThere) {
  Notify gate;
  auto task = spawn(wait_then(gate, 42));
  asio::io_context ui;  // stands in for a foreground executor
  int value = 0;
  std::thread::id resumed_on;
  // The lambda captures nothing and takes its variables as parameters: the closure dies at the end
  // of this statement, while the suspended coroutine lives on and would read dangling captures.
  auto waiter = spawn(ui.get_executor(),
                      [](JoinHandle<int>& task, int& value, std::thread::id& resumed_on) -> asio::awaitable<void> {
                        auto outcome = co_await task.join();
                        value = outcome.ok() ? *outcome : -1;
                        resumed_on = std::this_thread::get_id();
                      }(task, value, resumed_on));
  // The gate is still closed, so this runs the waiter up to a join() that has to suspend. Without
  // it the task could finish first and the cross-executor resume would go untested.
  ui.poll();
  std::thread([&] { gate.notify_one(); }).join();
  ui.run();  // the pending join keeps it running until the result arrives
  EXPECT_EQ(value, 42);
  // Only the test thread runs `ui`, so a resume on a runtime worker would show up as a different
  // id.
  EXPECT_EQ(resumed_on, std::this_thread::get_id());
  EXPECT_TRUE(task.is_finished());
  EXPECT_FALSE(task.try_take());  // handed out once
}

TEST(JoinHandle, PolledUntilFinishedThenTakenOnce) {
  Notify gate;
  auto task = spawn(wait_then(gate, 7));
  EXPECT_FALSE(task.is_finished());
  EXPECT_FALSE(task.try_take());
  gate.notify_one();
  while (!task.is_finished()) std::this_thread::yield();
  auto outcome = task.try_take();
  // Two layers: the optional says whether there was a result to take, the Result inside it whether
  // the task succeeded.
  ASSERT_TRUE(outcome && outcome->ok());
  EXPECT_EQ(**outcome, 7);
  EXPECT_FALSE(task.try_take());
  // With the result gone, block_on() has to return an error instead of waiting for a value that
  // can't come again.
  auto again = task.block_on();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "The task's result was already taken");
}

TEST(JoinHandle, CallbackRunsOnTheRuntimeOrAtOnceWhenFinished) {
  Notify gate;
  auto task = spawn(wait_then(gate, 3));
  std::promise<std::pair<int, bool>> delivered;
  // Registered while the gate is closed, so the callback can only run later, from the runtime; the
  // get() below waits for it.
  task.on_complete([&](Result<int> r) { delivered.set_value({r.ok() ? *r : -1, on_runtime_thread()}); });
  gate.notify_one();
  EXPECT_EQ(delivered.get_future().get(), std::make_pair(3, true));

  auto done = spawn([]() -> asio::awaitable<std::string> { co_return "ready"; }());
  while (!done.is_finished()) std::this_thread::yield();
  std::string seen;
  std::thread::id called_on;
  // The task has finished by now, so the callback runs inside this call. That is why `seen` can be
  // read right after it without synchronisation.
  done.on_complete([&](Result<std::string> r) {
    seen = r.ok() ? *r : r.error().text();
    called_on = std::this_thread::get_id();
  });
  EXPECT_EQ(seen, "ready");
  EXPECT_EQ(called_on, std::this_thread::get_id());
}

TEST(JoinHandle, OutcomesOfFailedAndAbortedTasks) {
  struct Case {
    const char* name;
    int kind;  // 0 value, 1 throws, 2 aborted while waiting, 3 aborted through an AbortHandle
    const char* expected;
  };
  constexpr Case kCases[] = {
      {"value", 0, "ok 9"},
      {"throws", 1, "The background task failed: connection reset"},
      {"aborted", 2, "The background task was cancelled"},
      {"aborted via handle", 3, "The background task was cancelled"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Nobody signals this gate, so kinds 2 and 3 can end only by an abort.
    auto gate = std::make_shared<Notify>();
    auto task = spawn([](int kind, std::shared_ptr<Notify> gate) -> asio::awaitable<int> {
      if (kind == 1) throw std::runtime_error("connection reset");
      if (kind >= 2) co_await gate->wait();
      co_return 9;
    }(c.kind, gate));
    if (c.kind == 2) task.abort();
    if (c.kind == 3) {
      // Taken before the handle is moved away and back: the abort must still reach the task,
      // wherever its JoinHandle now lives.
      AbortHandle abort = task.abort_handle();
      JoinHandle<int> moved = std::move(task);
      task = std::move(moved);
      abort.abort();
    }
    auto outcome = task.block_on();
    std::string text = outcome.ok() ? "ok " + std::to_string(*outcome) : outcome.error().text();
    EXPECT_EQ(text, c.expected);
    if (!outcome.ok()) {
      EXPECT_TRUE(outcome.error().is_message());
    }
  }
}

TEST(JoinHandle, MoveOnlyValuesAndNestedResults) {
  auto owned = block_on([]() -> asio::awaitable<std::unique_ptr<int>> { co_return std::make_unique<int>(5); }());
  ASSERT_TRUE(owned.ok());
  EXPECT_EQ(**owned, 5);

  // A task that returns a Result keeps its own error apart from a join failure.
  auto nested =
      block_on([]() -> asio::awaitable<Result<int>> { co_return Error::server("Table 'x' doesn't exist"); }());
  // The outer Result is ok because the coroutine ran to its end; the server error is simply the
  // value it returned.
  ASSERT_TRUE(nested.ok());
  ASSERT_FALSE(nested->ok());
  EXPECT_EQ(nested->error().text(), "Table 'x' doesn't exist");

  auto unit = block_on([]() -> asio::awaitable<void> { co_return; }());
  EXPECT_TRUE(unit.ok());
}

}  // namespace
}  // namespace tavix_core
