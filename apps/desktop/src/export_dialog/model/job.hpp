#pragma once
// One save of the export dialog, running or finished, and its job line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tavix_core {
class Console;
}

namespace tavix::grid::export_dialog {

using Clock = std::chrono::steady_clock;

/// Rows written, or the failure's text.
using Outcome = std::variant<std::uint64_t, std::string>;

struct Job {
  std::filesystem::path path;
  /// Rows the export will write when known in advance; none for All rows.
  std::optional<std::uint64_t> total;
  std::shared_ptr<std::atomic<std::uint64_t>> rows = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  Clock::time_point started;
  Clock::duration elapsed{};
  std::optional<Outcome> result;
  /// The re-run's console, kept until the file is closed; Stop cancels it.
  std::shared_ptr<tavix_core::Console> console;

  bool running() const { return !result; }
  /// Stop: the writer ends after its chunk and the re-run statement is cancelled.
  void stop() const;
  /// Stores the outcome and the time since `started` (zero if negative).
  void finish(Outcome outcome, Clock::time_point now);
};

enum class JobState { Writing, Failed, Saved };

/// What the job line shows: its text, the bar's fraction and its state
/// (Writing shows Stop, Saved shows Reveal in Finder).
struct JobLine {
  JobState state = JobState::Writing;
  std::string text;
  double fraction = 0;
};

/// The line of `job` at `now`; a saved job reads its file's size on disk.
JobLine job_line(const Job& job, Clock::time_point now);

}  // namespace tavix::grid::export_dialog
