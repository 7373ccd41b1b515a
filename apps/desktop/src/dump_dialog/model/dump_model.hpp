#pragma once
// The dump dialog's model: the three options, the running or finished job
// and its line, the suggested file name. A plain class; UI thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "tavix/dump/dump.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix::dump_dialog {

using Clock = std::chrono::steady_clock;
using tavix_core::dump::DumpProgress;
using tavix_core::dump::DumpSettings;
using tavix_core::dump::DumpSummary;

/// One dump started from the dialog.
struct Job {
  std::filesystem::path path;
  /// The summary or the failure's text; none while the dump runs.
  std::optional<std::variant<DumpSummary, std::string>> result;
  Clock::time_point started;
  Clock::duration elapsed{};
  std::shared_ptr<DumpProgress> progress = std::make_shared<DumpProgress>();

  bool running() const { return !result; }
  /// Stores the outcome and the time since `started` (zero if negative).
  void finish(std::variant<DumpSummary, std::string> outcome, Clock::time_point now);
};

enum class JobState { Running, Saved, Failed };

struct JobLine {
  JobState state = JobState::Running;
  std::string text;
  double fraction = 0;
  /// After a summary: what the script left out ("2 foreign keys to tables not
  /// in this dump were left out"); empty when nothing was.
  std::string note;
};

/// The line of `job` at `now`.
JobLine job_line(const Job& job, Clock::time_point now);

class DumpDialog {
 public:
  DumpDialog(std::string database, std::optional<std::string> table);

  std::string database;
  std::optional<std::string> table;
  std::optional<Job> job;
  std::uint64_t batch = 500;
  std::uint64_t page = 50000;
  bool structure = true;
  bool data = true;
  bool drop = true;

  bool running() const { return job && job->running(); }
  /// Not running, and something to dump.
  bool can_start() const { return !running() && (structure || data); }

  // Option rows: true when the model changed.
  bool toggle_structure();
  bool toggle_data();
  bool toggle_drop();
  /// "Replace existing" as drawn: checked only with Structure on.
  bool drop_checked() const { return drop && structure; }
  bool drop_enabled() const { return !running() && structure; }

  DumpSettings settings() const;
  /// The objects to dump: none for the whole database.
  std::optional<std::vector<std::string>> tables() const;
  /// "{db}-{%Y%m%d-%H%M}.sql" or "{db}.{object, "." as "_"}-{...}.sql".
  std::string suggested_name(tavix_core::timefmt::Instant at) const;
  /// "{db} · all tables and views" or "{db}.{object}".
  std::string target_line() const;
  /// Stop: the dump ends with "Dump cancelled" at its next check.
  void stop();
};

}  // namespace tavix::dump_dialog
