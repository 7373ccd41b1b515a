/*
 * Runs a program and collects its output and exit status under one deadline, and finds executables
 * along PATH. capture drains both pipes until they close, then waits for the child to exit. A
 * spawn or poll failure, a time-out and a normal exit are reported through separate fields of the
 * result.
 */
#include "tavix/backup/shell/capture.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <poll.h>
#include <unistd.h>

#include "tavix/lib/error_convert.hpp"

namespace tavix_core::backup::shell {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sole owner of a descriptor. Copying is disabled so that it is closed once, and -1 marks it as
// closed.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Milliseconds left until `deadline`, at least 0.
int remaining_ms(Clock::time_point deadline) {
  // Clamped at 0 because poll treats a negative timeout as an endless wait.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

Captured capture(const fs::path& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  Captured result;
  process::SpawnOptions options;
  options.out = process::Stdio::Pipe;
  options.err = process::Stdio::Pipe;
  options.own_group = true;
  auto spawned = process::Child::spawn(program, args, options);
  if (!spawned.ok()) {
    result.failed = spawned.error().text();
    return result;
  }
  // Dropping the child on time-out kills its whole group.
  std::unique_ptr<process::Child> child = std::move(*spawned);
  Fd out_r(child->take_stdout()), err_r(child->take_stderr());

  auto deadline = Clock::now() + timeout;
  std::array<char, 4096> buf;
  // Both pipes are drained together. Reading one to its end first could hang once the child fills
  // the other pipe and blocks on writing.
  while (out_r.fd >= 0 || err_r.fd >= 0) {
    // A closed pipe has descriptor -1, which poll ignores and reports with no events.
    std::array<pollfd, 2> fds{pollfd{out_r.fd, POLLIN, 0}, pollfd{err_r.fd, POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      result.failed = os_error_text(errno);
      return result;
    }
    if (ready == 0) {
      // Output read so far stays in the result, but status is not filled in.
      result.timed_out = true;
      return result;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, not just POLLIN, because a hang-up may arrive alone. The read
      // then returns 0 and the pipe is closed.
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
    if (auto done = child->try_wait()) {
      result.status = *done;
      return result;
    }
    // The exit wait shares the deadline with the reads, so a child that closes its outputs but
    // keeps running still times out.
    if (remaining_ms(deadline) == 0) {
      result.timed_out = true;
      return result;
    }
    ::poll(nullptr, 0, 5);
  }
}

std::vector<fs::path> on_path(std::string_view name) {
  std::vector<fs::path> out;
  const char* path = std::getenv("PATH");
  if (!path) return out;
  std::string_view rest = path;
  while (true) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // An empty PATH entry means the current directory, so "/a::/b" gives /a/name, name and
    // /b/name.
    out.push_back(entry.empty() ? fs::path(name) : fs::path(entry) / name);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

std::optional<fs::path> first_executable(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    // As execvp does, a file this user cannot execute is passed over.
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace tavix_core::backup::shell
