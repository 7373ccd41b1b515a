#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tavix/backup/shell.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

extern char** environ;

namespace tavix_core::backup::shell {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Output {
  int status = 0;
  std::string out;
  std::string err;
};

struct SpawnFailed {
  int error;
};
struct TimedOut {};

// Milliseconds left until `deadline`, at least 0.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Kills the child's whole process group (a script's own children included) and reaps it.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Runs `program --version` with standard input from /dev/null, collecting both outputs.
std::variant<Output, SpawnFailed, TimedOut> run_version(const fs::path& program, std::chrono::milliseconds timeout) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return SpawnFailed{errno};
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return SpawnFailed{errno};
  Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

  std::string path = program.string();
  std::array<char*, 3> argv{path.data(), const_cast<char*>("--version"), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return SpawnFailed{rc};
  out_w.reset();
  err_w.reset();

  auto deadline = Clock::now() + timeout;
  Output result;
  std::array<char, 4096> buf;
  while (out_r.fd >= 0 || err_r.fd >= 0) {
    std::array<pollfd, 2> fds{pollfd{out_r.fd, POLLIN, 0}, pollfd{err_r.fd, POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      int e = errno;
      kill_and_reap(pid);
      return SpawnFailed{e};
    }
    if (ready == 0) {
      kill_and_reap(pid);
      return TimedOut{};
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Fd& fd = i == 0 ? out_r : err_r;
      std::string& sink = i == 0 ? result.out : result.err;
      ssize_t n = ::read(fd.fd, buf.data(), buf.size());
      if (n > 0)
        sink.append(buf.data(), static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        fd.reset();
    }
  }
  // Both outputs are closed; the child should be gone or about to be.
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.status = status;
      return result;
    }
    if (done < 0 && errno != EINTR) return result;
    if (remaining_ms(deadline) == 0) {
      kill_and_reap(pid);
      return TimedOut{};
    }
    ::poll(nullptr, 0, 5);
  }
}

}  // namespace

std::string version_token(std::string_view text) {
  bool after_ver = false;
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  while (true) {
    size_t start = text.find_first_not_of(kBlank);
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    size_t end = text.find_first_of(kBlank);
    std::string_view word = text.substr(0, end);
    if (after_ver) return std::string(word);
    after_ver = word == "Ver";
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end);
  }
}

Result<ShellInfo> probe(std::chrono::milliseconds timeout) {
  TAVIX_TRY_ASSIGN(path, locate());
  auto run = run_version(path, timeout);
  if (std::holds_alternative<TimedOut>(run)) return Error::message("mysqlsh --version timed out");
  if (auto* failed = std::get_if<SpawnFailed>(&run))
    return Error::message(::fmt::format("Can't run {}: {}", path.string(), std::strerror(failed->error)));
  const Output& output = std::get<Output>(run);
  auto shown = [](std::string_view bytes) {
    return std::string(chars::trim_space(chars::utf8_lossy(bytes, chars::Lossy::EachByte)));
  };
  std::string text = shown(output.out);
  if (text.empty()) text = shown(output.err);
  if (!WIFEXITED(output.status) || WEXITSTATUS(output.status) != 0)
    return Error::message(::fmt::format("{} failed: {}", path.string(), text));
  return ShellInfo{path, version_token(text), std::move(text)};
}

asio::awaitable<Result<ShellInfo>> info(std::chrono::milliseconds timeout) {
  auto call = [timeout] { return probe(timeout); };
  co_return co_await run_blocking(std::move(call));
}

}  // namespace tavix_core::backup::shell
