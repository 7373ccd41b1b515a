/*
 * Starts child processes with posix_spawn, hands the parent's pipe ends to the caller and collects
 * the exit status. The status and the reaping are guarded by one mutex, and signals are sent under
 * it only while no status is stored, so a pid that the kernel has reused is not hit. Waiters first
 * watch for the exit without the lock and without reaping, then reap under the lock, so a long
 * wait does not hold up a signal from another thread.
 */
#include "tavix/process/child.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "tavix/lib/error_convert.hpp"
#include "tavix/platform/os.hpp"
#include "tavix/runtime/runtime.hpp"

extern char** environ;

namespace tavix_core::process {

namespace {

using namespace std::chrono_literals;

Error os_error(int e) { return Error::io(os_error_text(e)); }

// Resetting to -1 makes a second call harmless: the old number may belong to another file by then.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends of one pipe, closed unless released.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    close_fd(fd[0]);
    close_fd(fd[1]);
  }
  int release(int end) {
    int f = fd[end];
    fd[end] = -1;
    return f;
  }
};

// Inherited entries whose name is overridden are left out before the overrides are added. With
// PATH=/bin inherited and PATH=/opt as override, the child gets only PATH=/opt.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [key, value] : overrides) out.push_back(std::string(key).append("=").append(value));
  return out;
}

// A result of -1 makes async_wait() poll instead.
int open_pidfd([[maybe_unused]] pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  return -1;
}

std::string signal_name(int sig) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
  if (const char* abbrev = ::sigabbrev_np(sig)) return std::string("SIG") + abbrev;
#endif
  if (const char* text = ::strsignal(sig)) return text;
  return "unknown";
}

}  // namespace

bool ExitStatus::exited() const { return WIFEXITED(raw); }
std::optional<int> ExitStatus::code() const {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return std::nullopt;
}
std::optional<int> ExitStatus::signal() const {
  if (WIFSIGNALED(raw)) return WTERMSIG(raw);
  return std::nullopt;
}
// A child that called exit(3) reads "exit status: 3"; one that was killed reads as "signal: 9"
// with the signal's name.
std::string ExitStatus::text() const {
  if (auto c = code()) return ::fmt::format("exit status: {}", *c);
  if (auto s = signal()) return ::fmt::format("signal: {} ({})", *s, signal_name(*s));
  return ::fmt::format("wait status: {}", raw);
}

// The three Pipe objects own their descriptors until the spawn has succeeded, so an early return
// closes them all.
Result<std::unique_ptr<Child>> Child::spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                                            const SpawnOptions& options) {
  Pipe in, out, err;
  struct Stream {
    Stdio mode;
    Pipe& pipe;
    int target;
    bool read_side;  // the child reads this stream
  };
  Stream streams[] = {{options.in, in, 0, true}, {options.out, out, 1, false}, {options.err, err, 2, false}};
  for (Stream& s : streams)
    if (s.mode == Stdio::Pipe && platform::cloexec_pipe(s.pipe.fd) != 0) return os_error(errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A mode other than Null or Pipe adds no action, and the child keeps the parent's descriptor.
  // The pipe ends are close-on-exec, but the copy that dup2 makes at 0, 1 or 2 is not, so only
  // that copy survives in the new program.
  for (Stream& s : streams) {
    if (s.mode == Stdio::Null)
      posix_spawn_file_actions_addopen(&actions, s.target, "/dev/null", s.read_side ? O_RDONLY : O_WRONLY, 0);
    else if (s.mode == Stdio::Pipe)
      posix_spawn_file_actions_adddup2(&actions, s.pipe.fd[s.read_side ? 0 : 1], s.target);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals are inherited through exec. The child therefore starts with an
  // empty mask and default actions for these signals, whatever the parent has set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_group) {
    // Group 0 means a new group with the child's pid as its id, which is why signal() can address
    // it as -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  const std::string path = program.string();
  // argv and envp point into argv_text and env_text, so these strings must stay unchanged until
  // posix_spawn returns.
  std::vector<std::string> argv_text = args;
  argv_text.insert(argv_text.begin(), path);
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment_with(options.env);
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return os_error(rc);

  std::unique_ptr<Child> child(new Child());
  child->pid_ = pid;
  child->group_ = options.own_group;
  // Only the parent's ends move into the Child. The other ends close when the Pipes go out of
  // scope; if the parent kept a write end of out or err, its reader would never see end of file.
  if (options.in == Stdio::Pipe) child->in_ = in.release(1);
  if (options.out == Stdio::Pipe) child->out_ = out.release(0);
  if (options.err == Stdio::Pipe) child->err_ = err.release(0);
  child->pidfd_ = open_pidfd(pid);
  return child;
}

Child::~Child() {
  if (!reaped()) {
    signal(SIGKILL);
    (void)wait();
  }
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  close_fd(pidfd_);
}

// The caller now owns the descriptor and must close it; a second call returns -1.
int Child::take_stdin() { return std::exchange(in_, -1); }
int Child::take_stdout() { return std::exchange(out_, -1); }
int Child::take_stderr() { return std::exchange(err_, -1); }

// Until it is reaped, an ended child still holds its pid. The group is signalled first, but the
// result tells only whether the child itself could be signalled.
bool Child::signal(int sig) {
  std::lock_guard lock(mutex_);
  if (status_) return false;
  if (group_) ::kill(-pid_, sig);
  return ::kill(pid_, sig) == 0;
}

bool Child::reaped() const {
  std::lock_guard lock(mutex_);
  return status_.has_value();
}

// The caller holds mutex_. Two waiters may both have seen the exit: the first one reaps, the
// second gets the stored status.
ExitStatus Child::reap_locked() {
  if (status_) return *status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  status_ = ExitStatus{raw};
  return *status_;
}

std::optional<ExitStatus> Child::try_wait() {
  {
    std::lock_guard lock(mutex_);
    if (status_) return status_;
  }
  // With WNOHANG, waitid also returns 0 while the child still runs; si_pid staying 0 tells the two
  // apart.
  siginfo_t info{};
  int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  if (rc != 0 || info.si_pid == 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  return reap_locked();
}

Result<ExitStatus> Child::wait() {
  {
    std::lock_guard lock(mutex_);
    if (status_) return *status_;
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    std::lock_guard lock(mutex_);
    if (status_) return *status_;  // reaped by another waiter meanwhile
    return os_error(e);
  }
  std::lock_guard lock(mutex_);
  return reap_locked();
}

asio::awaitable<Result<ExitStatus>> Child::async_wait() {
  if (pidfd_ >= 0) {
    int fd = ::fcntl(pidfd_, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
      // The stream descriptor closes what it is given, so it gets a duplicate and pidfd_ stays
      // with the Child.
      asio::posix::stream_descriptor ready(co_await asio::this_coro::executor, fd);
      while (true) {
        // Checking before each wait catches a child that has already ended, and a wake-up without
        // an exit just waits again.
        if (auto done = try_wait()) co_return *done;
        co_await ready.async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
      }
    }
  }
  // Without a usable pidfd the exit is noticed up to about 10 ms late.
  while (true) {
    if (auto done = try_wait()) co_return *done;
    co_await sleep_for(10ms);
  }
}

Status write_all(int fd, std::string_view bytes) {
  // SIGPIPE is blocked in this thread while writing; one raised by a closed
  // pipe is taken off the pending set again.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  int error = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes becomes EIO, since trying again could loop forever.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // If the caller had SIGPIPE blocked already, a pending one is left alone. The zero timeout keeps
  // this from hanging when none is pending.
  if (error == EPIPE && !sigismember(&old, SIGPIPE)) {
    timespec zero{0, 0};
    while (::sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (error) return os_error(error);
  return {};
}

}  // namespace tavix_core::process
