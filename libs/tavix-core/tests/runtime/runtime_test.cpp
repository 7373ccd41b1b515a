// The process-wide runtime: one build, thread names, TLS set-up, blocking pool.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <asio/post.hpp>

#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core {
namespace {

using namespace std::chrono_literals;

// Checks the shared runtime from the outside, using kernel thread ids and the names under
// /proc/self/task to tell its workers, poll thread and blocking pool apart. The runtime lives as
// long as the process, so a test that counts its threads first looks at what earlier tests left
// behind. Latches hold threads in place where a result would otherwise depend on scheduling. The
// run_blocking tests then follow values, exceptions and timeouts from the pool back to the
// awaiting coroutine.
pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Gives an empty string when the thread has already exited: the open fails and getline leaves
// `name` as it was. The kernel cuts these names to 15 characters, so a longer one would never
// compare equal.
std::string thread_name(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// A snapshot only: threads that start or end during the walk may or may not be counted.
int count_named(std::string_view name) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    if (thread_name(std::stoi(entry.path().filename().string())) == name) ++n;
  }
  return n;
}

TEST(InitTls, RepeatedAndAfterAnotherLoadChangesNothing) {
  // Another party loaded a provider first.
  OSSL_PROVIDER* earlier = OSSL_PROVIDER_load(nullptr, "default");
  ASSERT_NE(earlier, nullptr);
  // OpenSSL keeps its error queue per thread, so the peek below answers for the two init_tls()
  // calls made on this thread, not for the one on the other thread.
  ERR_clear_error();
  testing::internal::CaptureStderr();
  init_tls();
  init_tls();
  std::thread([] { init_tls(); }).join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ERR_peek_error(), 0UL);
  EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "default"), 1);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  EXPECT_NE(ctx, nullptr);
  SSL_CTX_free(ctx);
  OSSL_PROVIDER_unload(earlier);
}

TEST(Runtime, ConcurrentFirstUsesBuildOne) {
  // Another test in this process may have built the runtime already; the exact count below holds
  // only from zero.
  const int before = count_named(kRuntimeThreadName);
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<asio::io_context*> seen(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Releases all 8 threads together so that their first calls to runtime() overlap; started
      // one by one, the first might finish before the second begins.
      start.arrive_and_wait();
      // Each thread writes its own slot of a vector that is already full size, so no lock is
      // needed; the joins come before the reads.
      seen[i] = &runtime();
    });
  }
  for (auto& t : threads) t.join();
  for (auto* rt : seen) EXPECT_EQ(rt, seen[0]);
  // In a process where nothing had built it yet, exactly the 4 workers and
  // the poll thread exist.
  if (before == 0) {
    EXPECT_EQ(count_named(kRuntimeThreadName), kRuntimeWorkers + 1);
  }
}

TEST(Runtime, WorkersAndBlockingPoolThreadsAreNamed) {
  // Hold all four workers at once: each reports its thread.
  std::latch all_in(kRuntimeWorkers);
  std::mutex m;
  std::set<pid_t> workers;
  std::latch done(kRuntimeWorkers);
  for (int i = 0; i < kRuntimeWorkers; ++i) {
    asio::post(runtime(), [&] {
      {
        // Released before the latch: a worker that waited there with the mutex held would keep the
        // others from arriving, and all would hang.
        std::lock_guard lock(m);
        workers.insert(current_tid());
      }
      // No worker leaves before all have arrived, so none can run two of the handlers and the set
      // must end up with one id per worker.
      all_in.arrive_and_wait();
      done.count_down();
    });
  }
  done.wait();
  ASSERT_EQ(workers.size(), static_cast<std::size_t>(kRuntimeWorkers));
  for (pid_t tid : workers) EXPECT_EQ(thread_name(tid), "tavix-db");

  auto pool_thread =
      block_on([]() -> asio::awaitable<pid_t> { co_return co_await run_blocking([] { return current_tid(); }); }());
  ASSERT_TRUE(pool_thread.ok());
  // A blocking call must not occupy a worker, so its thread has to be a further one; hence the "at
  // least workers + 1" below.
  EXPECT_EQ(workers.count(*pool_thread), 0U);
  EXPECT_EQ(thread_name(*pool_thread), "tavix-db");
  EXPECT_GE(count_named("tavix-db"), kRuntimeWorkers + 1);

  // Poll tasks share one thread of their own, and come back to it from the
  // blocking pool.
  auto on_poll_thread = []() -> asio::awaitable<std::pair<pid_t, pid_t>> {
    // Sampled before and after the trip through the pool: equal ids show that the coroutine
    // resumed on its own executor, not on the pool thread.
    const pid_t before = current_tid();
    EXPECT_TRUE(on_runtime_thread());
    (void)co_await run_blocking([] { return 0; });
    co_return std::pair(before, current_tid());
  };
  std::set<pid_t> polls;
  for (int i = 0; i < 4; ++i) {
    auto seen = spawn(poll_executor(), on_poll_thread()).block_on();
    ASSERT_TRUE(seen.ok());
    EXPECT_EQ(seen->first, seen->second);
    polls.insert(seen->first);
  }
  ASSERT_EQ(polls.size(), 1U);
  EXPECT_EQ(workers.count(*polls.begin()), 0U);
  EXPECT_EQ(thread_name(*polls.begin()), "tavix-db");
}

TEST(RunBlocking, ValueAndExceptionReachTheCaller) {
  auto outcome = block_on([]() -> asio::awaitable<std::string> {
    bool on_worker = on_runtime_thread();
    auto text = co_await run_blocking([] { return std::string("from the pool"); });
    std::string caught;
    // The exception is thrown on a pool thread, yet it has to surface at the co_await, where an
    // ordinary catch can handle it.
    try {
      co_await run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    co_return text + "|" + caught + "|" + (on_worker ? "worker" : "?");
  }());
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, "from the pool|disk gone|worker");
}

TEST(RunBlocking, PoolGrowsWhileCallsBlock) {
  // Each call waits for the other: with a single pool thread this would hang.
  auto outcome = block_on([]() -> asio::awaitable<int> {
    auto both = std::make_shared<std::latch>(2);
    auto wait_both = [both] {
      both->arrive_and_wait();
      return 1;
    };
    // Both calls are spawned before either is joined. Awaiting them one after the other would
    // leave the first at the latch, waiting for a second that never starts.
    auto a = spawn(run_blocking(wait_both));
    auto b = spawn(run_blocking(wait_both));
    auto ra = co_await a.join();
    auto rb = co_await b.join();
    co_return *ra + *rb;
  }());
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome, 2);
}

TEST(RunBlocking, CancelledWaitReturnsWhileTheCallRunsOn) {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  // Shared ownership, because the blocking call goes on using the gate and the flag after the
  // coroutine that started it has returned.
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto outcome =
      block_on([](std::shared_ptr<Gate> gate, std::shared_ptr<std::atomic<bool>> finished) -> asio::awaitable<bool> {
        auto held = [gate, finished] {
          std::unique_lock lock(gate->m);
          gate->cv.wait(lock, [&] { return gate->open; });
          finished->store(true);
          return 5;
        };
        // The gate is closed, so the 1 ms limit must pass first and the optional comes back empty.
        auto timed = co_await with_timeout(1ms, run_blocking(std::move(held)));
        co_return timed.has_value();
      }(gate, finished));
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(*outcome);
  EXPECT_FALSE(finished->load());
  {
    // Changed under the mutex, so the change can't fall between the waiter's check of `open` and
    // its going to sleep, which would lose the wake-up.
    std::lock_guard lock(gate->m);
    gate->open = true;
  }
  // The loop that follows shows that the abandoned call still runs to its end.
  gate->cv.notify_all();
  while (!finished->load()) std::this_thread::yield();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Threads cannot be created once the address space is capped near its current
// size; the sanitizers reserve huge shadow areas, so this runs without them.
TEST(RuntimeDeathTest, BuildFailureIsFatalWithTheReason) {
  // This style runs the test binary afresh for the child, so runtime() really has to build there;
  // a plain fork would inherit a runtime built by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, so the lowered limit doesn't touch this process. The cap
  // leaves 2 MiB (2 << 20 bytes) above the current size.
  EXPECT_DEATH(
      {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (2 << 20);
        setrlimit(RLIMIT_AS, &cap);
        runtime();
      },
      "\\[tavix\\] fatal: couldn't build the database runtime \\(tavix-db\\): .+");
}
#endif

}  // namespace
}  // namespace tavix_core
