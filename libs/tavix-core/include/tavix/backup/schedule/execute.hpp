#pragma once
// One claimed schedule carried through its backup run: credentials, the
// paused-profile and preflight checks, the job, the history label, retention
// of old dumps and the final last run; and the headless runner that runs
// every due schedule behind "--backup-run-due".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "tavix/backup/backup_run.hpp"
#include "tavix/backup/job.hpp"
#include "tavix/backup/schedule/schedule.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::backup::schedule {

/// The result of one scheduled run. Plain value.
struct Outcome {
  job::RunStatus status = job::RunStatus::Failed;
  std::string name;  // the schedule's name at claim time
  std::optional<std::string> message;
  std::optional<std::string> path;  // the dump folder, in display form
  std::optional<std::uint64_t> bytes;
  std::uint32_t removed = 0;  // dump folders deleted by retention

  /// "Scheduled backup “{}” finished, 1.4 GB; removed 2 old dumps.",
  /// "Scheduled backup “{}” was stopped." or "Scheduled backup “{}” failed: {}".
  std::string summary() const;
};

/// The schedule's profile with its password: the cached or keychain one,
/// else empty for a profile that saves its password; fails when the profile
/// is gone, is not MySQL, or has no saved password and doesn't save one.
Result<types::Credentials> credentials(const config::ConnectionStore& store, const Schedule& schedule);

/// Stores a failed record of a run that started no job ("Scheduled: {}",
/// message "{} ({} run)") and returns its id; the write's error is ignored.
std::string record_failure(const Schedule& schedule, RunBy by, const std::string& message);

/// Deletes the schedule's succeeded dumps beyond `keep_last`, newest kept;
/// only MySQL Shell dump folders ("@.json", not ".partial") directly inside
/// the schedule's folder, by their canonical path, links inside removed as
/// links. Their records lose their path. Returns how many were deleted.
std::uint32_t apply_retention(const Schedule& schedule);

/// Runs the claimed schedule to its end on the runtime and releases the
/// claim last. `hooks` reach the backup run; its timing's `job_poll` paces
/// the wait for the job.
asio::awaitable<Outcome> execute(std::shared_ptr<config::ConnectionStore> store, Claim claim, BackupHooks hooks = {});

/// Runs every due schedule one after another without any UI, printing and
/// logging each; returns 0 when every claimed run succeeded or nothing ran,
/// else 1 (a claim that fails counts as a failure, one refused does not; a
/// schedules file that could not be read whole counts too, each record left
/// out or the file's problem printed and logged).
int run_due_cli();

}  // namespace tavix_core::backup::schedule
