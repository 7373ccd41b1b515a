#pragma once
// A backup run: MySQL Shell dumps into a ".partial" folder with retries,
// the dump is verified, sealed with its manifest and renamed; the run is
// recorded in the run history and reported through its job.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "tavix/backup/job.hpp"
#include "tavix/backup/shell/run.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/backup/verify.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup {

/// What tests change about a run: its clocks, the instant whose local time
/// names the dump folder (now when unset), and a call made on the run's task
/// once MySQL Shell has dumped successfully.
struct BackupHooks {
  shell::RunTiming timing;
  std::optional<timefmt::Instant> at;
  std::function<void(const std::shared_ptr<job::Job>&)> after_dump;
};

/// The job's title, "Back up {profile} · {scope label}".
std::string backup_title(const types::BackupRequest& request);

/// Creates and registers the job and starts the run on the runtime; returns
/// the job at once. Any thread.
std::shared_ptr<job::Job> start_backup(types::BackupRequest request, BackupHooks hooks = {});

/// The runner's watcher for one attempt: each call sets the job's `written`
/// to the size of the folder's entries and its activity to the chunks being
/// written (".dumping" files), oldest first.
shell::Watcher dump_watcher(std::filesystem::path working);

/// Verification progress into the job: percent = done × 100 / total;
/// nothing while total is 0.
verify::Progress verify_progress(std::shared_ptr<job::Job> job);
/// Sealing progress into the job: percent = done × 100 / max(total, 1).
verify::Progress seal_progress(std::shared_ptr<job::Job> job);

}  // namespace tavix_core::backup
