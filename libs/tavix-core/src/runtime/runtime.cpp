#include "tavix/runtime/runtime.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

namespace tavix_core {
namespace {

thread_local bool t_runtime_thread = false;

// How long an idle blocking-pool thread waits for work before it ends.
constexpr auto kBlockingKeepAlive = std::chrono::seconds(10);

[[noreturn]] void fatal(const char* reason) {
  std::fprintf(stderr, "[tavix] fatal: couldn't build the database runtime (%s): %s\n", kRuntimeThreadName.data(),
               reason);
  std::fflush(stderr);
  std::abort();
}

// Named by the creator, so that the name is in place before anyone can see
// the thread run or count it.
void start_named(std::thread thread) {
  pthread_setname_np(thread.native_handle(), std::string(kRuntimeThreadName).c_str());
  thread.detach();
}

// Threads start on demand and end after kBlockingKeepAlive without work. The
// pool lives as long as the process, so its threads are detached.
class BlockingPool {
 public:
  void submit(detail::UniqueFunction<void()> job) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(job));
    if (queue_.size() <= idle_) {
      lock.unlock();
      wake_.notify_one();
      return;
    }
    if (threads_ < kBlockingPoolMax) {
      try {
        start_named(std::thread([this] { work(); }));
        ++threads_;
      } catch (const std::exception& e) {
        // The queued job waits for a busy thread; with none at all it would
        // never run, which is the same failure as a runtime that can't start.
        if (threads_ == 0) fatal(e.what());
      }
    }
  }

 private:
  void work() {
    t_runtime_thread = true;
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool has_job = wake_.wait_for(lock, kBlockingKeepAlive, [this] { return !queue_.empty(); });
      --idle_;
      if (!has_job) break;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      job = {};  // the job's captures die here, off the lock
      lock.lock();
    }
    --threads_;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<detail::UniqueFunction<void()>> queue_;
  std::size_t idle_ = 0;
  int threads_ = 0;
};

struct Runtime {
  Runtime() : io(kRuntimeWorkers), work(io.get_executor()), polls(1), polls_work(polls.get_executor()) {}

  void start() {
    for (int i = 0; i < kRuntimeWorkers; ++i) start_thread(io);
    start_thread(polls);
  }

  void start_thread(asio::io_context& context) {
    {
      std::lock_guard lock(mutex);
      ++running;
    }
    start_named(std::thread([this, &context] {
      t_runtime_thread = true;
      for (;;) {
        try {
          context.run();
          break;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "[tavix] a runtime task threw: %s\n", e.what());
        }
      }
      // Stopped only at exit: park here so that what the abandoned tasks
      // hold stays reachable and nothing is torn down under them.
      std::unique_lock lock(mutex);
      --running;
      stopped.notify_all();
      parked.wait(lock, [] { return false; });
    }));
  }

  // At exit, tasks are abandoned: the threads stop running handlers before
  // static objects that handlers touch (Asio's error categories) are destroyed.
  void stop_for_exit() {
    io.stop();
    polls.stop();
    std::unique_lock lock(mutex);
    const int self = t_runtime_thread ? 1 : 0;
    stopped.wait_for(lock, std::chrono::seconds(2), [&] { return running <= self; });
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  // One thread: a task resumes where its socket was seen ready.
  asio::io_context polls;
  asio::executor_work_guard<asio::io_context::executor_type> polls_work;
  BlockingPool pool;
  std::mutex mutex;
  std::condition_variable stopped;
  std::condition_variable parked;
  int running = 0;
};

Runtime* g_runtime = nullptr;

// Never destroyed: tasks still running at exit are abandoned with the process.
Runtime* build_runtime() {
  init_tls();
  try {
    auto* rt = new Runtime();
    rt->start();
    // Build the categories first so that they outlive the exit hook.
    (void)asio::error::get_misc_category();
    (void)asio::error::get_netdb_category();
    (void)asio::error::get_addrinfo_category();
    (void)asio::system_category();
    (void)std::generic_category();
    g_runtime = rt;
    std::atexit([] { g_runtime->stop_for_exit(); });
    return rt;
  } catch (const std::exception& e) {
    fatal(e.what());
  }
}

Runtime& instance() {
  static Runtime* const rt = build_runtime();
  return *rt;
}

}  // namespace

asio::io_context& runtime() { return instance().io; }

asio::any_io_executor poll_executor() { return instance().polls.get_executor(); }

bool on_runtime_thread() { return t_runtime_thread; }

asio::awaitable<void> sleep_for(Duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

namespace {

struct Released {
  asio::posix::stream_descriptor& d;
  ~Released() { (void)d.release(); }
};

constexpr asio::posix::descriptor_base::wait_type wait_of(bool write) {
  return write ? asio::posix::descriptor_base::wait_write : asio::posix::descriptor_base::wait_read;
}

// The timer of a timed wait_fd. Its handler may run on another thread than
// the wait's (an executor that is not a strand): `mutex` keeps it from
// cancelling a descriptor that the ended wait is letting go.
struct FdLimit {
  FdLimit(const asio::any_io_executor& ex, asio::posix::stream_descriptor& d) : watched(&d), timer(ex) {}

  // Cancels the wait once `limit` passed first.
  static void arm(const std::shared_ptr<FdLimit>& self, Duration limit) {
    self->timer.expires_after(limit);
    self->timer.async_wait([self](const std::error_code& e) {
      std::lock_guard lock(self->mutex);
      if (e || !self->watched) return;
      self->passed = true;
      self->watched->cancel();
    });
  }

  // The wait ended: true when the limit ended it. Else the timer is
  // cancelled (its handler, which holds this state, runs once more). A
  // second call changes nothing.
  bool end() {
    {
      std::lock_guard lock(mutex);
      watched = nullptr;
      if (passed) return true;
    }
    timer.cancel();
    return false;
  }

  std::mutex mutex;
  asio::posix::stream_descriptor* watched;  // null once the wait ended
  bool passed = false;
  asio::steady_timer timer;
};

// Ends the limit however the wait ends, a throw included.
struct LimitEnded {
  const std::shared_ptr<FdLimit>& timed;
  ~LimitEnded() {
    if (timed) (void)timed->end();
  }
};

}  // namespace

asio::awaitable<std::error_code> wait_fd(int fd, bool write) { co_return *co_await wait_fd(fd, write, std::nullopt); }

asio::awaitable<std::optional<std::error_code>> wait_fd(int fd, bool write, std::optional<Duration> limit) {
  const asio::any_io_executor ex = co_await asio::this_coro::executor;
  asio::posix::stream_descriptor d(ex);
  std::error_code ec;
  d.assign(fd, ec);
  if (ec) co_return ec;
  const Released release{d};
  std::shared_ptr<FdLimit> timed;
  if (limit) {
    timed = std::make_shared<FdLimit>(ex, d);
    FdLimit::arm(timed, *limit);
  }
  const LimitEnded ended{timed};
  co_await d.async_wait(wait_of(write), asio::redirect_error(asio::use_awaitable, ec));
  if (timed && timed->end()) co_return std::nullopt;
  if (ec == asio::error::operation_aborted) throw std::system_error(ec);
  co_return ec;
}

namespace detail {
asio::awaitable<bool> time_limit(Duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  std::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

void submit_blocking(UniqueFunction<void()> job) { instance().pool.submit(std::move(job)); }
}  // namespace detail

}  // namespace tavix_core
