// Racing two awaitables and the time limits built on it.

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/notify.hpp"
#include "tavix/runtime/race.hpp"

namespace tavix_core {
namespace {

using namespace std::chrono_literals;

// Sleeps for an hour; records whether it ended by cancellation.
asio::awaitable<int> long_sleep(bool& cancelled) {
  try {
    co_await sleep_for(1h);
  } catch (const std::system_error& e) {
    cancelled = e.code() == asio::error::operation_aborted;
    throw;
  }
  co_return -1;
}

asio::awaitable<int> value_now(int v) { co_return v; }
asio::awaitable<int> throw_later() {
  co_await sleep_for(1ms);
  throw std::runtime_error("boom");
}

template <class T>
Result<T> run_here(asio::awaitable<T> work) {
  asio::io_context io;
  auto task = spawn(io.get_executor(), std::move(work));
  io.run();
  return std::move(task.try_take().value());
}

TEST(Race, FirstToFinishWinsAndTheOtherIsCancelledBeforeReturn) {
  struct Case {
    const char* name;
    bool signal_first;  // b (the notify) wins, else a (an immediate value) wins
  };
  for (Case c : {Case{"waiting arm wins", true}, Case{"immediate arm wins", false}}) {
    SCOPED_TRACE(c.name);
    bool loser_cancelled = false;
    Notify notify;
    auto outcome = run_here([](bool signal_first, bool& loser_cancelled, Notify& n) -> asio::awaitable<int> {
      if (signal_first) {
        n.notify_one();
        auto r = co_await race(long_sleep(loser_cancelled), n.wait());
        co_return static_cast<int>(r.index()) * 100;
      }
      auto r = co_await race(value_now(7), long_sleep(loser_cancelled));
      co_return r.index() == 0 ? std::get<0>(r) : -1;
    }(c.signal_first, loser_cancelled, notify));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(*outcome, c.signal_first ? 100 : 7);
    // An arm that had not started when the other won never runs at all.
    if (c.signal_first) {
      EXPECT_TRUE(loser_cancelled);
    }
  }
}

TEST(Race, WinnersExceptionIsRethrown) {
  bool loser_cancelled = false;
  auto outcome = run_here([](bool& loser_cancelled) -> asio::awaitable<std::string> {
    try {
      co_await race(long_sleep(loser_cancelled), throw_later());
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "no exception";
  }(loser_cancelled));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, "boom");
  EXPECT_TRUE(loser_cancelled);
}

TEST(Race, AbortingTheRaceCancelsBothArms) {
  asio::io_context io;
  bool a = false, b = false;
  auto task = spawn(io.get_executor(), [](bool& a, bool& b) -> asio::awaitable<void> {
    co_await race(long_sleep(a), long_sleep(b));
  }(a, b));
  io.poll();
  task.abort();
  io.run();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  auto outcome = task.try_take();
  ASSERT_TRUE(outcome && !outcome->ok());
  EXPECT_EQ(outcome->error().text(), kTaskCancelledText);
}

TEST(Race, ArmsRunOnTheRuntimeToo) {
  Notify notify;
  auto task = spawn([](Notify& n) -> asio::awaitable<std::size_t> {
    auto r = co_await race(n.wait(), sleep_for(1h));
    co_return r.index();
  }(notify));
  std::thread([&] { notify.notify_one(); }).join();
  auto outcome = task.block_on();
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, 0U);
}

TEST(WithTimeout, ValueOrNoneOrTheGivenError) {
  auto outcome = run_here([]() -> asio::awaitable<std::string> {
    std::string out;
    auto fast = co_await with_timeout(1h, value_now(5));
    out += fast ? std::to_string(*fast) : "none";
    bool cancelled = false;
    auto slow = co_await with_timeout(1ms, long_sleep(cancelled));
    out += slow ? " late" : " none";
    out += cancelled ? " cancelled" : " running";
    bool in_time = co_await with_timeout(1h, sleep_for(1ms));
    out += in_time ? " in-time" : " late";
    auto connect = []() -> asio::awaitable<Result<int>> {
      co_await sleep_for(1h);
      co_return 1;
    };
    auto limited = co_await with_timeout(1ms, connect(), Error::friendly("Timed out after 12 s"));
    out += " " + (limited.ok() ? std::string("connected") : limited.error().text());
    out += limited.ok() || !limited.error().is_friendly() ? "" : " (friendly)";
    co_return out;
  }());
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, "5 none cancelled in-time Timed out after 12 s (friendly)");
}

// The timer of a time limit gives whether it ran out and ends quietly,
// without an exception, when cancelled.
TEST(TimeLimit, TrueWhenItPassesFalseWhenCancelled) {
  EXPECT_EQ(run_here(detail::time_limit(1ms)).value(), true);
  asio::io_context io;
  auto cancelled = spawn(io.get_executor(), detail::time_limit(1h));
  io.poll();
  cancelled.abort();
  io.run();
  auto outcome = cancelled.try_take();
  ASSERT_TRUE(outcome && outcome->ok());
  EXPECT_FALSE(**outcome);
}

// A limit whose work wins ends its timer at once: the private context runs
// out of work long before the hour of the limit.
TEST(WithTimeout, WorkThatWinsEndsTheTimerAtOnce) {
  struct Case {
    const char* name;
    asio::awaitable<std::string> (*call)();
  };
  const Case cases[] = {
      {"value",
       []() -> asio::awaitable<std::string> {
         auto v = co_await with_timeout(1h, value_now(5));
         co_return v ? std::to_string(*v) : "none";
       }},
      {"void",
       []() -> asio::awaitable<std::string> {
         co_return (co_await with_timeout(1h, sleep_for(1ms))) ? "in time" : "late";
       }},
      {"result",
       []() -> asio::awaitable<std::string> {
         auto work = []() -> asio::awaitable<Result<int>> { co_return 6; };
         auto r = co_await with_timeout(1h, work(), Error::friendly("late"));
         co_return r.ok() ? std::to_string(*r) : r.error().text();
       }},
  };
  const char* expected[] = {"5", "in time", "6"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    asio::io_context io;
    auto task = spawn(io.get_executor(), cases[i].call());
    io.run_for(30s);
    EXPECT_TRUE(io.stopped());
    auto outcome = task.try_take();
    ASSERT_TRUE(outcome && outcome->ok());
    EXPECT_EQ(**outcome, expected[i]);
  }
}

// Sleeps for an hour; when cancelled, records it and, when `wind_down`,
// waits a moment more before it ends (so the limit's timer ends first).
asio::awaitable<int> stopping_sleep(bool& cancelled, bool wind_down) {
  co_await asio::this_coro::throw_if_cancelled(false);
  try {
    co_await sleep_for(1h);
  } catch (const std::system_error&) {
    cancelled = true;
  }
  if (wind_down) co_await sleep_for(1ms);
  throw std::system_error(make_error_code(asio::error::operation_aborted));
}

// Cancelling a time-limited call while work and timer both wait cancels the
// work and throws operation_aborted in the caller, for every form, whether
// the work or the timer ends first.
TEST(WithTimeout, CancelledCallThrowsOperationAborted) {
  struct Case {
    const char* name;
    asio::awaitable<void> (*call)(bool& work_cancelled, bool wind_down);
  };
  const Case cases[] = {
      {"value",
       [](bool& c, bool w) -> asio::awaitable<void> { (void)co_await with_timeout(1h, stopping_sleep(c, w)); }},
      {"void",
       [](bool& c, bool w) -> asio::awaitable<void> {
         auto work = [](bool& c, bool w) -> asio::awaitable<void> { (void)co_await stopping_sleep(c, w); };
         (void)co_await with_timeout(1h, work(c, w));
       }},
      {"result",
       [](bool& c, bool w) -> asio::awaitable<void> {
         auto work = [](bool& c, bool w) -> asio::awaitable<Result<int>> { co_return co_await stopping_sleep(c, w); };
         (void)co_await with_timeout(1h, work(c, w), Error::friendly("late"));
       }},
  };
  for (const Case& c : cases) {
    for (bool wind_down : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (wind_down ? ", the timer ends first" : ", the work ends first"));
      asio::io_context io;
      bool work_cancelled = false;
      auto task =
          spawn(io.get_executor(), [](auto call, bool& work_cancelled, bool wind_down) -> asio::awaitable<std::string> {
            try {
              co_await call(work_cancelled, wind_down);
            } catch (const std::system_error& e) {
              co_return e.code() == asio::error::operation_aborted ? "aborted" : e.what();
            }
            co_return "returned";
          }(c.call, work_cancelled, wind_down));
      io.poll();
      task.abort();
      io.run_for(30s);
      EXPECT_TRUE(io.stopped());
      EXPECT_TRUE(work_cancelled);
      auto outcome = task.try_take();
      ASSERT_TRUE(outcome && outcome->ok());
      EXPECT_EQ(**outcome, "aborted");
    }
  }
}

// Each wait watches the descriptor anew: readiness that came before it ends
// it, a second wait on still-readable data too; a descriptor the reactor
// cannot watch is an error, not a hang; nothing to read waits on.
// The timed wait_fd against with_timeout around the plain one: the same
// answers for every case.
using TimedWait = asio::awaitable<std::optional<std::error_code>> (*)(int fd, Duration limit);

asio::awaitable<std::optional<std::error_code>> raced_wait(int fd, Duration limit) {
  co_return co_await with_timeout(limit, wait_fd(fd, false));
}
asio::awaitable<std::optional<std::error_code>> timed_wait(int fd, Duration limit) {
  co_return co_await wait_fd(fd, false, limit);
}

class WaitFd : public ::testing::TestWithParam<TimedWait> {};

INSTANTIATE_TEST_SUITE_P(Forms, WaitFd, ::testing::Values(&raced_wait, &timed_wait),
                         [](const auto& info) { return info.index == 0 ? "Raced" : "Timed"; });

TEST_P(WaitFd, ReadinessBeforeTheWaitEndsItAndBadDescriptorsAreErrors) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  auto within = [](int fd, Duration limit = 2s) { return block_on(GetParam()(fd, limit)); };
  auto empty = within(ends[0], 100ms);
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_value()) << "ready with nothing written";
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  for (int round = 0; round < 2; ++round) {
    auto ready = within(ends[0]);
    ASSERT_TRUE(ready.ok() && ready->has_value()) << "round " << round;
    EXPECT_FALSE(**ready) << (*ready)->message();
  }
  ::close(ends[0]);
  ::close(ends[1]);
  auto bad = within(-1);
  ASSERT_TRUE(bad.ok() && bad->has_value());
  EXPECT_TRUE(**bad);
}

TEST_P(WaitFd, BytesThatComeDuringTheWaitEndItAndACancelledWaitEndsAtOnce) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([fd = ends[1]] {
    std::this_thread::sleep_for(50ms);
    (void)::write(fd, "x", 1);
  });
  auto ready = block_on(GetParam()(ends[0], 20s));
  writer.join();
  ASSERT_TRUE(ready.ok() && ready->has_value());
  EXPECT_FALSE(**ready);
  char c = 0;
  ASSERT_EQ(::read(ends[0], &c, 1), 1);
  // A lost race cancels the wait: it must end then, not at its limit.
  const auto start = std::chrono::steady_clock::now();
  auto lost = block_on(race(GetParam()(ends[0], 20s), sleep_for(50ms)));
  ASSERT_TRUE(lost.ok()) << lost.error().text();
  EXPECT_EQ(lost->index(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ::close(ends[0]);
  ::close(ends[1]);
}

// On an executor that is no strand the timer's handler and the wait's end
// may run on two threads at once.
struct ManyWaits {
  std::atomic<int> ended{0}, ready{0}, failed{0};
  std::mutex mutex;
  std::condition_variable all_ended;
};

asio::awaitable<void> wait_once(int fd, Duration limit, std::shared_ptr<ManyWaits> waits) {
  auto got = co_await wait_fd(fd, false, limit);
  if (got && !*got) waits->ready.fetch_add(1);
  if (got && *got) waits->failed.fetch_add(1);
}

TEST(WaitFdTimed, LimitsThatPassAsTheWaitEndsOnManyThreads) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  constexpr int kWaits = 400;
  auto waits = std::make_shared<ManyWaits>();
  // A descriptor each: the reactor watches one wait per descriptor.
  std::vector<int> read_ends;
  for (int i = 0; i < kWaits; ++i) {
    read_ends.push_back(::dup(ends[0]));
    ASSERT_GE(read_ends.back(), 0);
  }
  for (int i = 0; i < kWaits; ++i) {
    // Limits of up to 2 ms race the byte; every 40th outlasts any delay of a
    // loaded machine, so some wait always sees it.
    const Duration limit = i % 40 == 39 ? Duration(20s) : Duration(std::chrono::microseconds(50 * (i % 40)));
    asio::co_spawn(runtime().get_executor(), wait_once(read_ends[static_cast<std::size_t>(i)], limit, waits),
                   [waits](const std::exception_ptr&) {
                     std::lock_guard lock(waits->mutex);
                     if (waits->ended.fetch_add(1) + 1 == kWaits) waits->all_ended.notify_all();
                   });
    if (i == kWaits / 2) {
      ASSERT_EQ(::write(ends[1], "x", 1), 1);
    }
  }
  {
    std::unique_lock lock(waits->mutex);
    ASSERT_TRUE(waits->all_ended.wait_for(lock, 20s, [&] { return waits->ended.load() == kWaits; }));
  }
  EXPECT_GT(waits->ready.load(), 0) << "none saw the byte";
  EXPECT_EQ(waits->failed.load(), 0);
  for (int fd : read_ends) ::close(fd);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace tavix_core
