#pragma once
// What the job view shows of one backup or restore, worked out from one
// snapshot of the job: titles, figures, the activity rows, the verification
// summary and which actions are offered. Plain values; the widget only
// draws them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavix/backup/job.hpp"
#include "tavix/backup/types.hpp"
#include "theme/palette.hpp"

namespace tavix::backup {

namespace job = tavix_core::backup::job;

/// Most activity rows and log lines drawn.
inline constexpr std::size_t kActivityRows = 8;
inline constexpr std::size_t kLogRows = 400;
/// Most verification rows drawn.
inline constexpr std::size_t kCheckRows = 1000;

/// What the view adds to the snapshot.
struct JobContext {
  bool restore = false;
  bool cancel_requested = false;
  std::string title;  // the job's own title
  bool dry_run = false;
  /// The workspace can open a database and a restore target is known.
  bool can_open_database = false;
  /// Whether a file or folder exists; the file system itself when empty.
  std::function<bool(const std::string&)> exists;
  /// The lines the job's log holds, when the snapshot has only its tail.
  std::optional<std::size_t> log_size;
};

struct JobNotice {
  theme::PaletteEntry colour;
  std::string icon;
  std::string text;
  friend bool operator==(const JobNotice&, const JobNotice&) = default;
};

struct ActivityRow {
  std::string kind;  // "DDL", "DATA", "INDEX"
  theme::PaletteEntry colour;
  std::string schema;
  std::string table;
  std::string chunk;  // "chunk {}" or empty
  std::string age;
  friend bool operator==(const ActivityRow&, const ActivityRow&) = default;
};

struct JobFacts {
  bool finished = false;
  theme::PaletteEntry colour = theme::PaletteEntry::Accent;
  std::string status_label;  // "Running", "Succeeded", "Failed", "Stopped", "Interrupted"
  std::string icon;          // finished: "circle-check" or "circle-x"
  std::string title;
  std::string subtitle;
  std::string stop_label;  // running: "Stop" or "Stopping…"
  std::string percent;     // "43%" or "—"
  double fraction = 0;
  std::string remaining;  // "about {} left" or empty
  std::vector<std::pair<std::string, std::string>> stats;
  std::optional<JobNotice> notice;
  std::string working_on;  // empty when the block is left out
  std::vector<ActivityRow> activity;
  bool show_checks = false;
  std::string log_summary;
  bool open_log = false;
  bool reveal = false;
  bool restore_this = false;
  bool open_restored = false;
  std::string done_label;
};

/// The status's palette colour and label.
theme::PaletteEntry status_colour(job::RunStatus status);
std::string status_label(job::RunStatus status);

/// A count or rate as a whole number: the fraction cut, negative and NaN as 0.
std::uint64_t whole(double value);

/// The facts at `now`; the log file and dump folder are looked up through
/// `context.exists`.
JobFacts job_facts(const job::JobState& state, const JobContext& context, job::Clock::time_point now);

/// "{:6.1f}s" of a log line's time since the job started.
std::string log_time(job::Clock::duration elapsed);

/// The verification block of a finished job.
struct ChecksFacts {
  std::string title;    // "Verification" or "Contents"
  std::string summary;  // one line
  std::optional<std::pair<std::string, theme::PaletteEntry>> badge;
  bool open = false;
  std::size_t differing = 0;
  /// Positions in the job's list, differing tables first, at most kCheckRows.
  std::vector<std::size_t> order;
};
ChecksFacts checks_facts(const std::vector<tavix_core::backup::types::TableCheck>& checks, bool restore,
                         bool checks_open);

}  // namespace tavix::backup
