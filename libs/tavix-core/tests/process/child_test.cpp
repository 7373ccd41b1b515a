// Child processes: pipes and environment, exit statuses, signals that never
// reach a reaped child, waiting on the runtime, and the kill on drop.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "tavix/process/child.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace process = tavix_core::process;
using namespace std::chrono_literals;

namespace {

// Reads until end of file or an error, then closes `fd`, so the caller gives the descriptor up.
// End of file comes only once every write end is closed, so this blocks while a child still holds
// one.
std::string read_all(int fd) {
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// A failed start is recorded but does not stop the test, and the result is then null, so callers
// assert on it before use.
std::unique_ptr<process::Child> sh(const std::string& script, process::SpawnOptions options = {}) {
  auto child = process::Child::spawn("/bin/sh", {"-c", script}, options);
  EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error().text());
  return child.ok() ? std::move(*child) : nullptr;
}

// True once no process (not even a zombie of ours) has the pid.
bool gone(pid_t pid) {
  // Signal 0 sends nothing and only asks whether the pid exists. A zombie still exists, so ESRCH
  // for a child of ours means it was reaped. The wait is up to about 3 seconds.
  for (int i = 0; i < 300; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

TEST(ProcessChild, PipesEnvironmentAndExitCode) {
  ::setenv("TAVIX_CHILD_KEPT", "kept", 1);
  ::setenv("TAVIX_CHILD_REPLACED", "old", 1);
  process::SpawnOptions o;
  o.in = o.out = o.err = process::Stdio::Pipe;
  // These entries are laid over the inherited environment: one replaces a variable, one adds a
  // variable, and TAVIX_CHILD_KEPT passes through.
  o.env = {{"TAVIX_CHILD_REPLACED", "new"}, {"TAVIX_CHILD_ADDED", "added"}};
  auto child =
      sh("read line; echo \"$line|$TAVIX_CHILD_KEPT|$TAVIX_CHILD_REPLACED|$TAVIX_CHILD_ADDED\"; "
         "echo oops >&2; exit 3",
         o);
  ASSERT_TRUE(child);
  int in = child->take_stdin();
  // The line feed is what lets the script's `read` finish. A taken descriptor belongs to the
  // caller, hence the close that follows.
  ASSERT_TRUE(process::write_all(in, "hello\n").ok());
  ::close(in);
  // Reading one pipe to its end before the other works because the output is tiny; a script that
  // filled the stderr pipe first would block, and so would this read.
  EXPECT_EQ(read_all(child->take_stdout()), "hello|kept|new|added\n");
  EXPECT_EQ(read_all(child->take_stderr()), "oops\n");
  auto status = child->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->code(), 3);
  EXPECT_EQ(status->text(), "exit status: 3");
  EXPECT_TRUE(child->reaped());
  EXPECT_EQ(child->take_stdout(), -1);  // taken once
}

TEST(ProcessChild, SignalledStatusNamesTheSignal) {
  // `$$` is the shell's own pid, so the child ends by a signal and has no exit code.
  auto child = sh("kill -KILL $$");
  ASSERT_TRUE(child);
  auto status = child->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->code());
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_EQ(status->text(), "signal: 9 (SIGKILL)");
}

TEST(ProcessChild, NoSignalReachesAReapedChild) {
  auto child = sh("exit 0");
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->wait().ok());
  // After the reaping the system may give the pid to another process, so no signal may go out.
  EXPECT_FALSE(child->signal(SIGTERM));
  // A second wait gives the same status without waiting on a reused pid.
  auto again = child->wait();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->code(), 0);
  EXPECT_TRUE(child->try_wait().has_value());
}

// The system hands out a child's status once, so with four waiters the others must get a stored
// copy. The sleep gives the threads time to overlap while the child is alive.
TEST(ProcessChild, ConcurrentWaitersAndSignallersAgree) {
  auto child = sh("sleep 0.2");
  ASSERT_TRUE(child);
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::atomic<int> codes{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      auto s = child->wait();
      if (s.ok() && s->code() == 0) ++codes;
    });
  threads.emplace_back([&] {
    // Signal 0 leaves the child unharmed, so its code stays 0, and the loop ends once some thread
    // has reaped it.
    while (!child->reaped()) {
      child->signal(0);
      child->try_wait();
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(codes.load(), 4);
}

TEST(ProcessChild, AsyncWaitOnTheRuntime) {
  auto child = sh("sleep 0.1; exit 7");
  ASSERT_TRUE(child);
  // As a parameter the pointer is copied into the coroutine's frame. The child itself must outlive
  // the wait, which block_on ensures here. -1 stands for a failed wait or a death by signal.
  auto wait = [](process::Child* c) -> asio::awaitable<int> {
    auto s = co_await c->async_wait();
    co_return s.ok() && s->code() ? *s->code() : -1;
  };
  auto got = tavix_core::spawn(wait(child.get())).block_on();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, 7);
}

TEST(ProcessChild, DroppingKillsTheChildAndItsGroup) {
  tavix_test::TempDir dir;
  auto pid_file = dir.path() / "grandchild";
  process::SpawnOptions o;
  o.own_group = true;
  // The shell records the pid of its background sleep and then waits, so both processes are alive
  // when the child is dropped.
  auto child = sh("sleep 30 & echo $! > '" + pid_file.string() + "'; wait", o);
  ASSERT_TRUE(child);
  pid_t pid = child->pid();
  pid_t grandchild = 0;
  // Until the shell has written the file, the read leaves 0, so it is tried again.
  for (int i = 0; i < 300 && grandchild == 0; ++i) {
    std::ifstream(pid_file) >> grandchild;
    if (grandchild == 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(grandchild, 0);
  child.reset();
  EXPECT_TRUE(gone(pid));  // reaped, not a zombie
  // The grandchild died with the group; it may linger as init's zombie briefly.
  bool dead = false;
  for (int i = 0; i < 300 && !dead; ++i) {
    // The third word of this file is the process state, and a file that can't be read counts as
    // dead.
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string p, comm, state;
    dead = !(stat >> p >> comm >> state) || state == "Z";
    if (!dead) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(dead);
}

TEST(ProcessChild, StartFailuresCarryTheSystemText) {
  // The failure to run the program comes back from spawn itself, not as a child with an exit code.
  auto missing = process::Child::spawn("/nonexistent/program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "No such file or directory");
}

// With the read end closed, the write fails with EPIPE, and SIGPIPE would by default end this
// program. The signal must not be left pending either, since it would strike once unblocked.
TEST(ProcessWriteAll, ClosedPipeIsAnErrorNotASignal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  auto written = process::write_all(fds[1], "password\n");
  ::close(fds[1]);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text(), "Broken pipe");
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ProcessCount, IsKnownHere) { EXPECT_GT(process::processor_count(), 0u); }
