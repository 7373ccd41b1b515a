/*
 * Runs one backup as a coroutine, from the job shown to the user to the final history record.
 * start_backup registers the job and spawns run_backup, which reserves a name, dumps into a
 * ".partial" folder, verifies it, seals it with a manifest and only then renames it to its final
 * name. The stages share one Run, owned by run_backup's frame and passed by reference. File system
 * work goes through blocking(). On failure the partial folder is removed unless the job's notice
 * starts with "Kept".
 */
#include "tavix/backup/backup_run.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <sys/stat.h>

#include "tavix/backup/blocking.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/runs.hpp"
#include "tavix/backup/shell.hpp"
#include "tavix/backup/shell/classify.hpp"
#include "tavix/backup/shell/script.hpp"
#include "tavix/backup/system.hpp"
#include "tavix/backup/verify.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup {

namespace fs = std::filesystem;
using job::Job;
using job::JobState;
using job::LogLevel;
using job::RunStatus;

namespace {

constexpr std::string_view kLockNotice =
    "The server was busy while locking, so the extra consistency check was skipped. InnoDB tables are from one "
    "consistent snapshot. Grant RELOAD (or BACKUP_ADMIN) to avoid this.";
// The retry message in dump_attempts spells out "of 3", so the two must change together.
constexpr unsigned kConnectionRetries = 3;
constexpr std::size_t kLoggedProblems = 50;

asio::awaitable<void> remove_folder(fs::path dir) {
  auto call = [dir] {
    std::error_code ec;
    return fs::remove_all(dir, ec);
  };
  (void)co_await blocking(std::move(call));
}

// Empties the working folder before another attempt, keeping the folder
// itself so its name stays reserved through the wait.
asio::awaitable<void> reset_folder(fs::path dir) {
  auto call = [dir] {
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ::mkdir(dir.c_str(), 0777);
  };
  (void)co_await blocking(std::move(call));
}

// State of one backup, alive until run_backup ends. options is a working copy of the request's
// options: dump_attempts changes it between tries, and finish_dump reads the thread count left
// there.
struct Run {
  std::shared_ptr<Job> job;
  types::BackupRequest request;
  BackupHooks hooks;
  history::RunRecord record;
  fs::path final_dir;
  fs::path working;
  fs::path log_file;
  types::DumpOptions options;
};

std::string path_text(const fs::path& p) { return chars::utf8_lossy(p.native()); }

// Repeats the dump until it succeeds, is stopped or fails for a reason not worth another try. The
// script is rebuilt on each pass, because the retry branches change opts.
asio::awaitable<Status> dump_attempts(Run& run) {
  const auto& job = run.job;
  auto& opts = run.options;
  for (unsigned attempt = 1;; ++attempt) {
    std::string script = shell::dump_script(run.request.scope, run.working, opts);
    auto outcome = co_await shell::run(job, run.request.credentials, std::move(script), run.log_file,
                                       dump_watcher(run.working), run.hooks.timing);
    if (!outcome.ok()) co_return outcome.error();
    if (outcome->stopped || job->is_cancelled()) co_return Error::message("Stopped");
    if (outcome->ok) co_return Status{};
    const std::string failure = outcome->error.value_or("Dump failed");
    if (opts.consistent && !opts.skip_consistency_checks && shell::is_consistency_failure(failure)) {
      co_await reset_folder(run.working);
      // Setting this makes the condition above false from now on, so this branch runs at most once
      // per backup.
      opts.skip_consistency_checks = true;
      job->with_state([](JobState& s) { s.notice = std::string(kLockNotice); });
      job->phase("Retrying without the lock consistency check");
      continue;
    }
    if (shell::is_connection_loss(failure) && attempt <= kConnectionRetries) {
      co_await reset_folder(run.working);
      // The wait grows with the attempt number: if every pass drops the connection and retry_step
      // is 5 s, the waits are 5, 10 and 15 s, and the fourth drop ends the run.
      const auto delay = run.hooks.timing.retry_step * attempt;
      // From the second attempt on, at most two threads are used. opts refers to run.options, so
      // the lower count also holds for verification and sealing.
      if (attempt >= 2) opts.threads = std::min<std::uint32_t>(opts.threads, 2);
      job->phase(::fmt::format("Connection dropped \u2014 retrying in {} s with {} threads (attempt {} of 3)",
                               std::chrono::duration_cast<std::chrono::seconds>(delay).count(), opts.threads, attempt));
      if (!co_await job::sleep_or_cancel(delay, job)) co_return Error::message("Stopped");
      continue;
    }
    co_return Error::message(failure);
  }
}

// total must not be zero. verify_progress skips such calls and seal_progress raises it to 1; 30 of
// 120 gives 25.0.
void set_percent_of(Job& job, std::uint64_t done, std::uint64_t total) {
  job.with_state([&](JobState& s) { s.set_percent(static_cast<double>(done) * 100.0 / static_cast<double>(total)); });
}

// Verification, sealing, the rename and the accounting.
asio::awaitable<Status> finish_dump(Run& run) {
  const auto& job = run.job;
  const bool full = run.options.full_verify;
  const unsigned threads = run.options.threads;
  job->with_state([&](JobState& s) {
    s.set_phase("Verifying dump");
    s.percent = 0.0;
    s.activity.clear();
    s.push_log(LogLevel::Info,
               full ? "Verifying: decoding every chunk" : "Verifying: chunk sizes, metadata, sample decode");
  });
  // The lambda holds copies of the path and the job pointer, so the work doesn't reach into Run
  // from another thread.
  auto verify_call = [dir = run.working, full, threads, job] {
    return verify::verify_dump(dir, full, threads, verify_progress(job));
  };
  auto verified = co_await blocking(std::move(verify_call));
  if (!verified.ok()) co_return verified.error();
  const verify::DumpVerify& v = *verified;
  job->with_state([&](JobState& s) { s.checks = v.tables; });
  if (!v.ok) {
    const std::string first = v.problems.empty() ? std::string("unknown") : v.problems.front();
    job->with_state([&](JobState& s) {
      // Only the first 50 problems reach the log, while the error message below gives the full
      // count.
      for (std::size_t i = 0; i < v.problems.size() && i < kLoggedProblems; ++i)
        s.push_log(LogLevel::Error, v.problems[i]);
      // run_backup looks for the leading "Kept" to decide whether to delete the folder. The notice
      // is assigned, not appended, so an earlier lock notice can't push that word from the front.
      s.notice = ::fmt::format("Kept the unverified dump at {} for inspection.", path_text(run.working));
    });
    co_return Error::message(::fmt::format("Verification failed: {} problem(s), first: {}", v.problems.size(), first));
  }

  job->with_state([](JobState& s) {
    s.set_phase("Sealing dump (SHA-256 manifest)");
    s.percent = 0.0;
  });
  auto seal_call = [dir = run.working, threads, job] {
    return verify::write_manifest(dir, threads, seal_progress(job));
  };
  auto sealed = co_await blocking(std::move(seal_call));
  // Two layers of failure: the outer result covers the blocking call, the inner one write_manifest
  // itself.
  if (!sealed.ok()) co_return sealed.error();
  if (!sealed->ok()) co_return sealed->error();

  const std::string summary = ::fmt::format(
      "Verified: {} chunks present, {} decoded ({}) to their recorded sizes, {} rows in {} tables; {} files sealed "
      "with SHA-256.",
      v.chunks, v.decoded, tavix_core::fmt::bytes(v.decoded_bytes), tavix_core::fmt::count(v.rows), v.tables.size(),
      sealed->value());
  job->log(LogLevel::Info, summary);

  // Both names have the same parent, so this renames within one directory. errno is per thread and
  // must be read here, in the call that sets it, not after the co_await.
  auto rename_call = [from = run.working, to = run.final_dir]() -> int {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  auto renamed = co_await blocking(std::move(rename_call));
  if (!renamed.ok() || *renamed != 0) {
    const std::string reason = renamed.ok() ? os_error_text(*renamed) : renamed.error().text();
    job->with_state([&](JobState& s) {
      s.notice = ::fmt::format("Kept the verified dump at {}: renaming it failed.", path_text(run.working));
    });
    co_return Error::message(::fmt::format("Couldn't rename the verified dump: {}", reason));
  }

  auto size_call = [dir = run.final_dir] { return dump_info::dir_size(dir); };
  auto size = co_await blocking(std::move(size_call));
  // The dump is already in place, so a failed size count is recorded as 0 bytes and doesn't fail
  // the backup.
  const std::uint64_t bytes = size.ok() ? *size : 0;
  run.record.path = path_text(run.final_dir);
  run.record.bytes = bytes;
  run.record.rows = v.rows;
  job->with_state([&](JobState& s) {
    s.path = path_text(run.final_dir);
    s.written = bytes;
    // A lock notice from a retry is kept and the summary added after it.
    s.notice = s.notice ? ::fmt::format("{} {}", *s.notice, summary) : summary;
  });
  co_return Status{};
}

asio::awaitable<Status> steps(Run& run) {
  if (run.request.native)
    co_return Error::message("The built-in backup engine isn't available yet. Install MySQL Shell.");
  auto info = co_await shell::info();
  if (!info.ok()) co_return info.error();
  run.job->log(LogLevel::Info, ::fmt::format("MySQL Shell {} ({})", info->version, path_text(info->path)));
  run.options = run.request.options;
  // The resolved count replaces the requested one before any script is built, so dumping,
  // verification and messages use the same number.
  run.options.threads = shell::thread_count(run.options.threads);
  if (auto dumped = co_await dump_attempts(run); !dumped.ok()) co_return dumped;
  // The hook sees the dump after it is written but before verification and sealing.
  if (run.hooks.after_dump) run.hooks.after_dump(run.job);
  co_return co_await finish_dump(run);
}

asio::awaitable<void> run_backup(std::shared_ptr<Job> job, types::BackupRequest request, BackupHooks hooks) {
  // Held in the coroutine frame, so it lasts until the run ends, cleanup included.
  auto awake = system::KeepAwake::start();
  Run run{job, std::move(request), hooks, {}, {}, {}, {}, {}};
  const auto& profile = run.request.credentials.profile;
  run.record = record_for(*job, job::JobKind::Backup, profile, run.request.native);
  run.record.scope = run.request.scope.label();
  // The time is written with hyphens, 14:05:09 as 14-05-09, which keeps colons out of the folder
  // name.
  const std::string base = ::fmt::format("{}-{}-{}", types::slug(profile.name), run.request.scope.slug(),
                                         timefmt::local_format("%Y-%m-%dT%H-%M-%S", hooks.at.value_or(timefmt::now())));
  auto reserve = [dest = run.request.destination, base] { return unique_dump_dir(dest, base); };
  auto reserved = co_await blocking(std::move(reserve));
  // Without a reservation MySQL Shell reports why the folder can't be made.
  run.final_dir = reserved.ok() && reserved->ok() ? reserved->value() : run.request.destination / base;
  // The suffix is added to the native string; operator/ would make a child folder instead.
  run.working = fs::path(run.final_dir.native() + ".partial");
  auto logs = [] { return logs_dir(); };
  auto log_dir = co_await blocking(std::move(logs));
  run.log_file = (log_dir.ok() ? *log_dir : fs::path()) / (run.record.id + ".log");
  // The record points at the partial folder until finish_dump replaces it with the final path, so
  // a run that is cut short still names what is on disk.
  run.record.path = path_text(run.working);
  run.record.log_path = path_text(run.log_file);
  // Marked live before the record is stored, so the history doesn't show this run without its
  // mark.
  history::mark_live(run.record.id, true);
  (void)history::upsert(run.record);
  job->with_state([&](JobState& s) {
    s.run_id = run.record.id;
    s.path = path_text(run.working);
    s.log_path = path_text(run.log_file);
    s.backend = run.request.native ? "native" : "mysqlsh";
    s.push_log(LogLevel::Info, ::fmt::format("Writing {}", path_text(run.working)));
  });

  const Status outcome = co_await steps(run);
  RunStatus status = RunStatus::Succeeded;
  std::optional<std::string> error;
  if (!outcome.ok()) {
    // Any failure after a cancel request counts as cancelled and carries no error text. A run that
    // still completes stays Succeeded.
    status = job->is_cancelled() ? RunStatus::Cancelled : RunStatus::Failed;
    if (status == RunStatus::Failed) error = outcome.error().text();
    std::error_code ec;
    if (fs::exists(run.working, ec)) {
      const auto notice = job->snapshot().notice;
      // The verification and rename failures in finish_dump set a notice that starts with "Kept";
      // for those the folder and the recorded path stay.
      if (!notice || !notice->starts_with("Kept")) {
        job->phase("Removing the incomplete dump");
        co_await remove_folder(run.working);
        run.record.path.clear();
      }
    }
  }
  // The record is completed before the job is reported finished. It carries the error for a failed
  // run and the job's notice otherwise.
  finish_record(run.record, *job, status, status == RunStatus::Failed ? error : job->snapshot().notice);
  job->finish(status, error);
}

}  // namespace

verify::Progress verify_progress(std::shared_ptr<Job> job) {
  return [job](std::uint64_t done, std::uint64_t total) {
    if (total > 0) set_percent_of(*job, done, total);
  };
}

verify::Progress seal_progress(std::shared_ptr<Job> job) {
  return
      [job](std::uint64_t done, std::uint64_t total) { set_percent_of(*job, done, std::max<std::uint64_t>(total, 1)); };
}

std::string backup_title(const types::BackupRequest& request) {
  return ::fmt::format("Back up {} \u00b7 {}", request.credentials.profile.name, request.scope.label());
}

// Returns at once while the backup runs on. The title is built before the request is moved away,
// and the job is registered before the coroutine is spawned.
std::shared_ptr<Job> start_backup(types::BackupRequest request, BackupHooks hooks) {
  auto job = Job::create(job::JobKind::Backup, backup_title(request));
  job::register_job(job);
  (void)spawn(run_backup(job, std::move(request), hooks));
  return job;
}

}  // namespace tavix_core::backup
