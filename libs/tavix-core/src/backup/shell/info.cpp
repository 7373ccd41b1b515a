#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <variant>

#include <poll.h>
#include <unistd.h>

#include "tavix/backup/shell.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/process/child.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::shell {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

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

struct Output {
  process::ExitStatus status;
  std::string out;
  std::string err;
};

struct SpawnFailed {
  std::string reason;
};
struct TimedOut {};

// Milliseconds left until `deadline`, at least 0.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Runs `program --version` with standard input from /dev/null, collecting both
// outputs. The child leads its own process group: dropping it on time-out kills
// a script's own children too.
std::variant<Output, SpawnFailed, TimedOut> run_version(const fs::path& program, std::chrono::milliseconds timeout) {
  process::SpawnOptions options;
  options.out = process::Stdio::Pipe;
  options.err = process::Stdio::Pipe;
  options.own_group = true;
  auto spawned = process::Child::spawn(program, {"--version"}, options);
  if (!spawned.ok()) return SpawnFailed{spawned.error().text()};
  std::unique_ptr<process::Child> child = std::move(*spawned);
  Fd out_r(child->take_stdout()), err_r(child->take_stderr());

  auto deadline = Clock::now() + timeout;
  Output result;
  std::array<char, 4096> buf;
  while (out_r.fd >= 0 || err_r.fd >= 0) {
    std::array<pollfd, 2> fds{pollfd{out_r.fd, POLLIN, 0}, pollfd{err_r.fd, POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return SpawnFailed{os_error_text(errno)};
    if (ready == 0) return TimedOut{};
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
    if (auto done = child->try_wait()) {
      result.status = *done;
      return result;
    }
    if (remaining_ms(deadline) == 0) return TimedOut{};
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
    return Error::message(::fmt::format("Can't run {}: {}", path.string(), failed->reason));
  const Output& output = std::get<Output>(run);
  auto shown = [](std::string_view bytes) {
    return std::string(chars::trim_space(chars::utf8_lossy(bytes, chars::Lossy::EachByte)));
  };
  std::string text = shown(output.out);
  if (text.empty()) text = shown(output.err);
  if (!output.status.success())
    return Error::message(::fmt::format("{} failed: {}", path.string(), text));
  return ShellInfo{path, version_token(text), std::move(text)};
}

asio::awaitable<Result<ShellInfo>> info(std::chrono::milliseconds timeout) {
  auto call = [timeout] { return probe(timeout); };
  co_return co_await run_blocking(std::move(call));
}

}  // namespace tavix_core::backup::shell
