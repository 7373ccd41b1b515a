#pragma once
// Child processes: start with pipes and environment overrides, signal,
// wait (blocking or on the runtime) and reap, without ever signalling a pid
// that was already reaped.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/lib/error.hpp"

namespace tavix_core::process {

/// Where one standard stream of the child goes.
enum class Stdio { Null, Pipe, Inherit };

struct SpawnOptions {
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Null;
  Stdio err = Stdio::Null;
  /// Variables set (or replaced) on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  /// The child leads a process group of its own, and kills go to the group.
  bool own_group = false;
};

/// How a child ended: the raw wait status.
struct ExitStatus {
  int raw = 0;
  bool exited() const;
  /// The exit code when the child exited normally.
  std::optional<int> code() const;
  /// The signal that ended it.
  std::optional<int> signal() const;
  bool success() const { return code() == 0; }
  /// "exit status: {}" or "signal: {} ({})" with the signal's name.
  std::string text() const;
};

/// One started child. Dropping it kills the child (its group with
/// `own_group`) with SIGKILL when it was not reaped yet, waits for it and
/// closes the pipes. Any thread; methods may race each other.
class Child {
 public:
  /// Starts `program` with `args` (argv[0] is the program's path). Fails
  /// with an Io error holding the operating system's text.
  static Result<std::unique_ptr<Child>> spawn(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, const SpawnOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  /// The parent's end of a piped stream; the caller then owns it (-1 when
  /// not piped or already taken).
  int take_stdin();
  int take_stdout();
  int take_stderr();

  /// Sends `sig` unless the child was reaped; true when it was sent.
  bool signal(int sig);
  /// True once the child has been reaped.
  bool reaped() const;
  /// The status when the child has ended (reaping it), else none.
  std::optional<ExitStatus> try_wait();
  /// Blocks until the child ends, then reaps it. Errors: the OS text.
  Result<ExitStatus> wait();
  /// Waits on the runtime (a pidfd where the system has them, else a short
  /// poll) and reaps. Cancellable.
  asio::awaitable<Result<ExitStatus>> async_wait();

 private:
  Child() = default;
  // Marks the child exited and reaps it; the caller saw it end (WNOWAIT).
  ExitStatus reap_locked();

  int pid_ = -1;
  bool group_ = false;
  int in_ = -1, out_ = -1, err_ = -1;
  int pidfd_ = -1;
  mutable std::mutex mutex_;
  std::optional<ExitStatus> status_;
};

/// Writes all of `bytes` to a pipe or file, retrying interrupted and partial
/// writes. A closed pipe gives EPIPE as an error, never a SIGPIPE.
Status write_all(int fd, std::string_view bytes);

/// Online processors available to this process (affinity mask, else
/// sysconf); 0 when the system cannot tell.
unsigned processor_count();

}  // namespace tavix_core::process
