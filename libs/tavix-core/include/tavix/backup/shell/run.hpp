#pragma once
// Running MySQL Shell on a private script: the password on standard input,
// output turned into the job's progress and log, a stop that interrupts
// gracefully and then hard.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/backup/job.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::backup::shell {

/// How one MySQL Shell run ended.
struct ShellOutcome {
  /// Exit status 0, the success marker seen, and no stop requested.
  bool ok = false;
  /// A stop was requested while MySQL Shell ran.
  bool stopped = false;
  /// The exit code; none when a signal ended the process.
  std::optional<int> code;
  /// None when ok; otherwise the best error sentence (none when stopped without one).
  std::optional<std::string> error;
};

/// The runs' clocks: the watcher tick, the hard-stop deadline after SIGINT,
/// the step of a backup's connection-loss retries (1, 2, 3 steps), the
/// unit of a restore's load retries (5, 15, 45, 90, 180 units), and how
/// often a scheduled run looks whether its job has ended.
struct RunTiming {
  std::chrono::milliseconds tick{1000};
  std::chrono::milliseconds hard_stop{60'000};
  std::chrono::milliseconds retry_step{10'000};
  std::chrono::milliseconds load_retry_unit{1000};
  std::chrono::milliseconds job_poll{500};
};

/// Called each tick and once after MySQL Shell exited, on the run's task.
using Watcher = std::function<void(const std::shared_ptr<job::Job>&)>;

/// Most kept error lines of one run.
inline constexpr std::size_t kKeptErrors = 8;
/// Logged when a stop request reaches a running MySQL Shell.
inline constexpr std::string_view kStoppingLine =
    "Stopping: letting the chunks in flight finish so progress is saved (hard stop after 60 s)";

/// The output of one run, from both streams in arrival order. Not
/// thread-safe: the runner guards it with a mutex.
class Collector {
 public:
  /// Appends the raw bytes to the log file (when `log_fd` >= 0), then
  /// handles every line ended by a line feed or a carriage return.
  void feed(std::string_view bytes, job::Job& job, int log_fd);
  /// Handles the unterminated rest as one last line.
  void flush(job::Job& job);
  /// Classifies one line, notes markers and error lines, applies it to the job.
  void handle(std::string_view line, job::Job& job);

  const std::vector<std::string>& errors() const { return errors_; }
  const std::optional<std::string>& marker_error() const { return marker_error_; }
  bool result_ok() const { return result_ok_; }

 private:
  std::string pending_;
  std::vector<std::string> errors_;
  std::optional<std::string> marker_error_;
  bool result_ok_ = false;
};

/// The command line after the program: JavaScript mode, quiet start, no
/// saved passwords, the profile's host, port and user; with `tls` the
/// server's certificate is verified against the system CA bundle.
std::vector<std::string> arguments(const config::ConnectionConfig& profile, bool has_password,
                                   const std::filesystem::path& script);

/// Runs MySQL Shell on `script`. The script lives in a new 0600 file in
/// "backup-scripts" under the data folder and is removed on every outcome.
/// Raw output is appended to `log_file` (the run goes on without one when it
/// cannot be opened). Dropping the unfinished run kills MySQL Shell.
/// Errors: the one of `locate`, of creating the folder or writing the
/// script, "Can't start {path}: {reason}", or a failed wait.
asio::awaitable<Result<ShellOutcome>> run(std::shared_ptr<job::Job> job, types::Credentials credentials,
                                          std::string script, std::filesystem::path log_file, Watcher watcher = {},
                                          RunTiming timing = {});

}  // namespace tavix_core::backup::shell
