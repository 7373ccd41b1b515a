#pragma once
// The schedules file shared by the application and the headless runner, its
// locks, and the claim through which every run of a schedule passes.
//
// Lock order: a claim's per-schedule lock file (held for the whole run), then
// the process's store mutex, then an exclusive flock on "schedules.lock"
// around every read-modify-write of the file. The running map is never held
// together with the store locks. Every call blocks on short file work; any
// thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/backup/job.hpp"
#include "tavix/backup/schedule/schedule.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/saved/file_lock.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::schedule {

/// The content of the schedules file.
struct StoreFile {
  std::vector<Schedule> schedules;
};

/// What started a run: the in-app scheduler, the headless runner, the user.
enum class RunBy : std::uint8_t { App = 0, Background = 1, Manual = 2 };
/// "app", "background", "manual".
std::string_view label(RunBy by);

/// A schedule claimed for one run. Holds the schedule's lock file until it is
/// destroyed; it must outlive the run's final write. Move-only.
struct Claim {
  Schedule schedule;  // as the claim wrote it (new anchor, running last run)
  saved::FileLock lock;
  RunBy by = RunBy::App;
};

/// TAVIX_SCHEDULES when set (even empty), else "schedules.json" in the data folder.
std::filesystem::path store_path();
/// "schedule-locks" beside the schedules file (in the data folder when the
/// path has no parent), created on each call; a failure shows when a lock
/// file is opened.
std::filesystem::path locks_dir();

/// What the schedules file held. Plain value.
struct StoreRead {
  std::vector<Schedule> schedules;      // every record that could be read
  std::vector<saved::Dropped> dropped;  // records left out (the file was mended)
  std::optional<std::string> problem;   // why an existing file could not be read at all
  /// Whether the file was read whole (or is missing).
  bool whole() const { return dropped.empty() && !problem; }
};

/// Reads the file record by record. When records are left out, the file is
/// kept aside and rewritten with the good ones at once under the store locks
/// (each left-out record said on standard error and in the log); a file that
/// cannot be read at all (not JSON, not a regular file, too large) gives no
/// schedules and its reason, and is kept aside by the next `modify`.
StoreRead read_store_file();
/// read_store_file's schedules.
std::vector<Schedule> read_file();
/// Replaces the file atomically (parent folders created). Fails with
/// "Couldn't save schedules: {reason}".
Status write_file(const StoreFile& store);

/// The first stored schedule with the id. No lock.
std::optional<Schedule> get(std::string_view id);
/// The ids of enabled schedules with a usable rule and a due slot at `now`,
/// in file order. No lock.
std::vector<std::string> due_ids(const timefmt::ZonedTime& now);

/// Under the store locks: reads the file (mending it first when records were
/// left out), lets `change` edit the list and, when it returns true, writes
/// it. A file that exists but cannot be read at all is kept aside first
/// (saved::keep_aside); when that fails nothing is written and its error is
/// returned. Fails with "Couldn't open {lock file}: {reason}", "Couldn't lock
/// the schedules: {reason}" or the write's error.
Status modify(const std::function<bool(std::vector<Schedule>&)>& change);

/// Appends a new schedule, or replaces the stored one with the same id in
/// place keeping the stored `enabled`, `anchor` and `last` (a run or a switch
/// made while an editor held its copy is never undone); a changed rule moves
/// the anchor to now.
Status save(Schedule schedule);
/// Removes every schedule with the id, then its lock file (errors ignored).
Status remove(std::string_view id);
/// Switches the first schedule with the id; switching on a disabled one moves
/// its anchor to now, so slots passed while it was off are not caught up.
Status set_enabled(std::string_view id, bool on);

/// The schedule's lock file holding its exclusive flock, or none when another
/// holder (in this process too) has it. Fails when the file cannot be opened
/// or locked.
Result<std::optional<saved::FileLock>> try_lock_schedule(std::string_view id);

/// Claims the schedule for one run: none when it runs here or elsewhere, is
/// not stored or (unless `force`) is disabled, has a rule problem or nothing
/// due at `now` under the store lock. A claim moves the anchor to `now` and
/// records a running last run by `by`. Fails when a lock file or the
/// schedules file cannot be opened, locked or written. Writes nothing when it
/// claims nothing.
Result<std::optional<Claim>> claim(std::string_view id, const timefmt::ZonedTime& now, RunBy by, bool force);

/// Appends "{%Y-%m-%d %H:%M:%S} {text}" to "backup-logs/scheduler.log" in the
/// data folder, first deleting a log over 1 MiB. Never fails.
void log_line(std::string_view text);

/// Whether this process runs the schedule's job.
bool running_here(std::string_view id);
/// The job this process runs for the schedule.
std::shared_ptr<job::Job> running_job(std::string_view id);
/// Registers the schedule's job (replacing an earlier one) or, with null,
/// removes it. The scheduled run's own bookkeeping.
void set_running(std::string_view id, std::shared_ptr<job::Job> job);

}  // namespace tavix_core::backup::schedule
