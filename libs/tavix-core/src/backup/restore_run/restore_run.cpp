/*
 * Runs a restore as a background job. start_restore registers the job and spawns run_restore,
 * which owns one Run and lends it to restore_steps and its helpers. The steps go in a fixed order:
 * access check, inspection, verification, working options, load, row counts and, for a Replace,
 * the swap. Each returns a Status, and the first failure ends the chain; run_restore then turns
 * that result into the job's final status and history record. After prepare, the working options
 * can differ from those in the request, so the choice between the two matters.
 */
#include "tavix/backup/restore_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "tavix/backup/backup_run.hpp"
#include "tavix/backup/blocking.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/backup/preflight.hpp"
#include "tavix/backup/runs.hpp"
#include "tavix/backup/shell.hpp"
#include "tavix/backup/shell/classify.hpp"
#include "tavix/backup/shell/script.hpp"
#include "tavix/backup/swap.hpp"
#include "tavix/backup/system.hpp"
#include "tavix/backup/verify.hpp"
#include "tavix/process/child.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup {

namespace fs = std::filesystem;
using job::Job;
using job::JobState;
using job::LogLevel;
using job::RunStatus;

namespace {

// The error text steps return on a cancel. run_restore doesn't compare it: it asks the job whether
// it was cancelled and shows the longer notice.
constexpr std::string_view kStopped = "Stopped";
constexpr std::string_view kStoppedNotice =
    "Stopped. Progress was saved: Resume continues from the last finished chunk.";
constexpr std::string_view kExistedBefore = "existed before the restore; not compared";

// For display and records only. Bytes that aren't UTF-8 are replaced, so the text may no longer
// open the file.
std::string path_text(const fs::path& p) { return chars::utf8_lossy(p.native()); }

// Everything one restore carries from step to step. It lives in the frame of run_restore, which
// awaits each step, so the helpers may hold a reference to it across their own suspensions.
struct Run {
  std::shared_ptr<Job> job;
  types::RestoreRequest request;
  RestoreHooks hooks;
  history::RunRecord record;
  fs::path log_file;
  dump_info::DumpInfo dump;
  types::RestoreOptions options;  // the working copy
  // Final database names, worked out before prepare puts the temporary name into the options. In a
  // swap, the front one is the database to be replaced.
  std::vector<std::string> targets;
  fs::path progress;
  std::string temp;  // the temporary database while swapping
  // True only for a Replace that isn't a dry run.
  bool swapping = false;
  // Tables a Merge found in place before the load, by server database.
  std::map<std::string, std::set<std::string>> existed;
};

void remove_file(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

asio::awaitable<Status> verify_step(Run& run) {
  const auto& job = run.job;
  job->phase("Verifying dump");
  const unsigned threads = shell::thread_count(0);
  // The lambda holds its own copies of the folder and the job pointer, so it doesn't reach back
  // into the Run while it works.
  auto call = [dir = run.request.dump, threads, job] {
    return verify::verify_dump(dir, true, threads, verify_progress(job));
  };
  auto verified = co_await blocking(std::move(call));
  if (!verified.ok()) co_return verified.error();
  const verify::DumpVerify& v = *verified;
  const bool partial = run.request.dump.filename().native().ends_with(".partial");
  // Three things must hold: no verification problem, a folder name without ".partial", and
  // metadata that calls the dump complete. A dump whose chunks all decode is still refused if it
  // never finished.
  if (v.ok && !partial && run.dump.complete) {
    job->log(LogLevel::Info,
             v.sealed
                 ? ::fmt::format("Dump verified: {} chunks decoded, {} files match their SHA-256", v.decoded, *v.sealed)
                 : ::fmt::format("Dump verified: {} chunks decoded (no Tavix manifest: made outside Tavix; "
                                 "checksums are checked while loading)",
                                 v.decoded));
    co_return Status{};
  }
  const std::string reason =
      v.problems.empty() ? std::string("the dump never finished (.partial)") : v.problems.front();
  // The override turns the refusal into a warning; the reason is logged so that the run's history
  // shows what was accepted.
  if (!run.request.restore_anyway)
    co_return Error::message(::fmt::format(
        "The dump failed verification ({}). Restoring it needs the explicit \u201crestore anyway\u201d override.",
        reason));
  job->log(LogLevel::Warning, ::fmt::format("Restoring an unverified dump on request: {}", reason));
  co_return Status{};
}

// The working options and the progress file.
asio::awaitable<Status> prepare(Run& run) {
  auto& o = run.options;
  o = run.request.options;
  o.threads = shell::thread_count(o.threads);
  // Without checksums in the dump there is nothing to compare against, so the option is turned off
  // whatever the request says.
  if (!run.dump.checksums) o.checksum = false;
  std::string target = std::string(chars::trim_white_space(o.name));
  if (o.mode == types::RestoreMode::Replace) {
    run.swapping = !o.dry_run;
    // A swap trades one temporary database for one target, so both zero and two targets stop here,
    // before anything is loaded.
    if (run.swapping && run.targets.size() != 1)
      co_return Error::message(
          "Replace works on one database at a time. Restore a single-database dump, or pick one database.");
    // Past the check above, only a dry run can have no target. The test keeps front() off an empty
    // vector.
    target = run.targets.empty() ? std::string() : replace_temp_name(run.request.dump, run.targets.front());
  }
  // The load is pointed at the temporary database under plain Keep mode, so the load itself knows
  // nothing of the swap. count_pairs later reads the temporary name from these options, while
  // run.targets still holds the real one.
  if (run.swapping) {
    run.temp = target;
    o.name = run.temp;
    o.schemas.clear();
    o.mode = types::RestoreMode::Keep;
    run.job->log(LogLevel::Info,
                 ::fmt::format("Replace: loading into temporary database `{}`; `{}` stays untouched until the load "
                               "is verified",
                               run.temp, run.targets.front()));
  }
  const auto& profile = run.request.credentials.profile;
  // The same target text as in target_text, so a later can_resume finds this file.
  auto locate = [dir = run.request.dump, profile, target] { return progress_file(dir, profile, target); };
  auto progress = co_await blocking(std::move(locate));
  if (!progress.ok()) co_return progress.error();
  run.progress = *progress;
  std::error_code ec;
  // Progress file and temporary database are dropped together. With only the file gone, a fresh
  // load would run into tables left by the earlier try; with only the database gone, chunks would
  // be skipped whose rows no longer exist.
  if (o.reset_progress) {
    remove_file(run.progress);
    if (run.swapping)
      if (auto dropped = co_await drop_temp(run.temp, run.request.credentials); !dropped.ok()) co_return dropped;
  } else if (fs::exists(run.progress, ec)) {
    run.job->log(LogLevel::Info, "Resuming: chunks finished earlier are skipped");
  }
  co_return Status{};
}

// (database in the dump, database on the server) for the row counts.
std::vector<std::pair<std::string, std::string>> count_pairs(const Run& run) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // A dump of "shop" restored under the name "shop_test" gives ("shop", "shop_test"). In a swap
  // the second name is the temporary database, so the counts check the loaded copy and not the
  // original.
  if (run.dump.schemas.size() == 1) {
    const std::string& own = run.dump.schemas.front().name;
    pairs.emplace_back(own, run.options.name.empty() ? own : std::string(chars::trim_white_space(run.options.name)));
  } else {
    for (const auto& t : run.targets) pairs.emplace_back(t, t);
  }
  return pairs;
}

asio::awaitable<Result<std::vector<std::string>>> tables_of(const std::shared_ptr<db::Connection>& conn,
                                                            const std::string& schema) {
  // Base tables only: views are left out.
  auto rows = co_await db::strings(conn, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                             conn->literal(schema) + " AND TABLE_TYPE = 'BASE TABLE'");
  if (!rows.ok()) co_return rows.error();
  std::vector<std::string> out;
  for (const auto& r : *rows)
    if (!r.empty() && r[0]) out.push_back(*r[0]);
  co_return out;
}

// A Merge skips the tables already there: they are listed before the load.
asio::awaitable<Status> note_existing(Run& run) {
  // The list serves count_rows alone, so no connection is made when the counts won't run. It has
  // to be taken before the load, as afterwards old and newly loaded tables look the same.
  if (run.request.options.mode != types::RestoreMode::Merge || !run.options.verify_rows || !run.options.load_data ||
      run.options.dry_run)
    co_return Status{};
  auto connected = co_await db::connect(run.request.credentials);
  if (!connected.ok()) co_return connected.error();
  for (const auto& [from, to] : count_pairs(run)) {
    auto tables = co_await tables_of(*connected, to);
    if (!tables.ok()) co_return tables.error();
    run.existed[to].insert(tables->begin(), tables->end());
  }
  co_return Status{};
}

// Compares each table's row count on the server with the one in the dump metadata and puts the
// results into the job state. A mismatch or missing table becomes an error, which in a swap keeps
// the copy from replacing the original.
asio::awaitable<Status> count_rows(Run& run) {
  const auto& job = run.job;
  job->with_state([](JobState& s) {
    s.set_phase("Verifying row counts");
    s.percent.reset();
    s.activity.clear();
  });
  auto connected = co_await db::connect(run.request.credentials);
  if (!connected.ok()) co_return connected.error();
  const auto conn = *connected;
  std::vector<types::TableCheck> checks;
  for (const auto& [from, to] : count_pairs(run)) {
    // An init-capture: clang 14 cannot capture a structured binding.
    const auto schema = std::find_if(run.dump.schemas.begin(), run.dump.schemas.end(),
                                     [&name = from](const dump_info::DumpSchema& s) { return s.name == name; });
    if (schema == run.dump.schemas.end()) continue;
    auto present = co_await tables_of(conn, to);
    if (!present.ok()) co_return present.error();
    // Outside a Merge this creates an empty set, so no table is taken as already present.
    const auto& before = run.existed[to];
    for (const auto& t : schema->tables) {
      if (job->is_cancelled()) break;
      types::TableCheck c{to, t.name, t.rows, std::nullopt, "", false};
      // A Merge leaves such a table as it was, so its count may rightly differ from the dump. It
      // passes with a note and isn't counted.
      if (before.count(t.name)) {
        c.note = std::string(kExistedBefore);
        c.ok = true;
      } else if (std::find(present->begin(), present->end(), t.name) != present->end()) {
        // COUNT(*) is exact, while the row figure in information_schema is only an estimate for
        // InnoDB.
        auto counted = co_await db::one(conn, "SELECT COUNT(*) FROM " + sql::qualified(to, t.name));
        if (!counted.ok()) co_return counted.error();
        // Anything but plain digits leaves the count unset instead of being parsed.
        if (!counted->empty() && (*counted)[0] && !(*counted)[0]->empty() &&
            (*counted)[0]->find_first_not_of("0123456789") == std::string::npos)
          c.found = db::parse_count((*counted)[0]);
        // Expected 120 and found 118 fails, and so does an unset count, as an empty optional never
        // equals a set one. With no expected figure, any count that could be read passes with a
        // note.
        if (c.expected)
          c.ok = c.found == c.expected;
        else if (c.found)
          c.ok = true, c.note = "no row count in dump metadata";
        if (!c.ok && c.note.empty()) c.note = "row count differs";
      } else {
        c.note = "table missing on target";
      }
      checks.push_back(std::move(c));
    }
  }
  const auto failed = std::count_if(checks.begin(), checks.end(), [](const types::TableCheck& c) { return !c.ok; });
  const auto first = std::find_if(checks.begin(), checks.end(), [](const types::TableCheck& c) { return !c.ok; });
  // The text and the total are taken now because the vector is moved into the job state below,
  // which leaves the iterator unusable for this.
  std::string first_text =
      first != checks.end() ? ::fmt::format("{}.{}: {}", first->schema, first->table, first->note) : std::string();
  const std::size_t total = checks.size();
  job->with_state([&](JobState& s) { s.checks = std::move(checks); });
  // Tested before success: a cancelled loop may have checked only a few tables, none of them
  // failing, and must not be reported as a match.
  if (job->is_cancelled()) co_return Error::message(std::string(kStopped));
  if (failed == 0) {
    job->log(LogLevel::Info, ::fmt::format("Row counts match the dump for all {} tables", total));
    co_return Status{};
  }
  const std::string untouched = run.swapping
                                    ? ::fmt::format(" The original `{}` was not touched; the loaded copy is in `{}`.",
                                                    run.targets.front(), run.temp)
                                    : std::string();
  co_return Error::message(
      ::fmt::format("Row-count verification failed for {} table(s) (first: {}).{}", failed, first_text, untouched));
}

// Runs the load script until it succeeds, is stopped, or fails in a way a retry can't help. The
// script is built anew on each pass because the retry branches change the options.
asio::awaitable<Status> load(Run& run) {
  const auto& job = run.job;
  auto& o = run.options;
  for (unsigned attempt = 1;; ++attempt) {
    std::string script = shell::load_script(run.request.dump, run.progress, o);
    auto outcome = co_await shell::run(job, run.request.credentials, std::move(script), run.log_file,
                                       load_watcher(run.progress), run.hooks.timing);
    if (!outcome.ok()) co_return outcome.error();
    // Comes before the success test, so a load that ends well after a cancel still counts as
    // stopped.
    if (outcome->stopped || job->is_cancelled()) co_return Error::message(std::string(kStopped));
    if (outcome->ok) co_return Status{};
    const std::string failure = outcome->error.value_or("Restore failed");
    // Can happen once at most, since skip_binlog is false from then on.
    if (o.skip_binlog && shell::is_binlog_privilege_error(failure)) {
      o.skip_binlog = false;
      // Without this, a request that asked for a fresh start would throw away the progress on the
      // retry as well.
      o.reset_progress = false;
      job->with_state(
          [](JobState& s) { s.notice = "Binary logging stayed on: this account can't change sql_log_bin."; });
      job->phase("Retrying with binary logging on");
      continue;
    }
    // Attempts start at 1, so the first loss waits kLoadRetries[0] units. Once attempt exceeds the
    // table's size, the loss is reported like other failures, and the index stays in range.
    if (shell::is_connection_loss(failure) && attempt <= kLoadRetries.size()) {
      o.reset_progress = false;
      const unsigned units = kLoadRetries[attempt - 1];
      job->phase(::fmt::format("Connection dropped \u2014 resuming in {} s (attempt {} of 5)", units, attempt));
      if (!co_await job::sleep_or_cancel(run.hooks.timing.load_retry_unit * units, job))
        co_return Error::message(std::string(kStopped));
      continue;
    }
    co_return Error::message(::fmt::format("{} Progress was saved: you can resume.", failure));
  }
}

asio::awaitable<Status> restore_steps(Run& run) {
  const auto& req = run.request;
  const auto& profile = req.credentials.profile;
  const bool production = profile.environment == config::Environment::Production;
  // Read-only and Production connections need the unlock; a dry run is let through because it
  // writes nothing.
  if ((profile.read_only || production) && !req.unlocked && !req.options.dry_run)
    co_return Error::message(::fmt::format("\u201c{}\u201d is {}: unlock it with the typed confirmation first.",
                                           profile.name, profile.read_only ? "read-only" : "a Production connection"));
  if (req.native) co_return Error::message("The built-in restore engine isn't available yet. Install MySQL Shell.");

  auto inspect = [dir = req.dump] { return dump_info::inspect(dir); };
  auto inspected = co_await blocking(std::move(inspect));
  // Two checks because blocking wraps the Result of inspect in one of its own: the outer tells
  // whether the call ran, the inner whether the dump could be read.
  if (!inspected.ok()) co_return inspected.error();
  if (!inspected->ok()) co_return inspected->error();
  run.dump = std::move(inspected->value());
  run.record.scope.clear();
  for (const auto& n : run.dump.schema_names()) run.record.scope += (run.record.scope.empty() ? "" : ", ") + n;
  run.record.bytes = run.dump.data_bytes;
  std::uint64_t rows = 0;
  // One table without a count makes the total unknown: 10, 20 and a missing count are recorded as
  // no total, not as 30.
  bool all_counted = true;
  for (const auto& s : run.dump.schemas)
    for (const auto& t : s.tables) {
      if (t.rows)
        rows += *t.rows;
      else
        all_counted = false;
    }
  run.record.rows = all_counted ? std::optional<std::uint64_t>(rows) : std::nullopt;

  if (auto v = co_await verify_step(run); !v.ok()) co_return v;
  // Must come before prepare, which checks these names and derives the temporary one from them.
  run.targets = preflight::target_schemas(run.dump, req.options);
  run.record.target_schemas = run.targets;
  if (auto p = co_await prepare(run); !p.ok()) co_return p;

  auto info = co_await shell::info();
  if (!info.ok()) co_return info.error();
  run.job->log(LogLevel::Info, ::fmt::format("MySQL Shell {} ({})", info->version, path_text(info->path)));
  if (auto e = co_await note_existing(run); !e.ok()) co_return e;
  if (auto l = co_await load(run); !l.ok()) co_return l;

  if (run.options.dry_run) {
    run.job->with_state([](JobState& s) {
      s.notice = "Dry run passed: MySQL Shell checked the dump against the target; nothing was written.";
    });
    remove_file(run.progress);
    co_return Status{};
  }
  if (run.options.verify_rows && run.options.load_data)
    if (auto c = co_await count_rows(run); !c.ok()) co_return c;
  // Reached only after the load, and the row counts if asked for, have succeeded. Until here a
  // failure leaves the original database as it was.
  if (run.swapping) {
    run.job->phase(::fmt::format("Swapping `{}` into `{}`", run.temp, run.targets.front()));
    auto swapped = co_await swap_in(req.credentials, run.temp, run.targets.front());
    if (!swapped.ok()) co_return swapped.error();
    // The swap itself has worked by now, so a leftover temporary database is only a warning.
    if (swapped->cleanup_error)
      run.job->log(LogLevel::Warning, ::fmt::format("Dropping `{}` failed: {}", run.temp, *swapped->cleanup_error));
    run.job->log(LogLevel::Info, swapped->sentence);
    run.job->with_state([&](JobState& s) { s.notice = swapped->sentence; });
  }
  // Removed only at the end: the error returns above leave the file in place, and that is what
  // makes a resume possible.
  remove_file(run.progress);
  co_return Status{};
}

// Takes its arguments by value because the caller returns while the coroutine is still running.
asio::awaitable<void> run_restore(std::shared_ptr<Job> job, types::RestoreRequest request, RestoreHooks hooks) {
  // Kept in a local so that it lasts until the coroutine ends.
  auto awake = system::KeepAwake::start();
  Run run;
  run.job = job;
  run.request = std::move(request);
  run.hooks = hooks;
  run.record = record_for(*job, job::JobKind::Restore, run.request.credentials.profile, run.request.native);
  auto logs = [] { return logs_dir(); };
  auto log_dir = co_await blocking(std::move(logs));
  run.log_file = (log_dir.ok() ? *log_dir : fs::path()) / (run.record.id + ".log");
  run.record.path = path_text(run.request.dump);
  run.record.log_path = path_text(run.log_file);
  history::mark_live(run.record.id, true);
  (void)history::upsert(run.record);
  job->with_state([&](JobState& s) {
    s.run_id = run.record.id;
    s.path = path_text(run.request.dump);
    s.log_path = path_text(run.log_file);
    s.backend = run.request.native ? "native" : "mysqlsh";
  });

  const Status outcome = co_await restore_steps(run);
  RunStatus status = RunStatus::Succeeded;
  std::optional<std::string> error;
  if (!outcome.ok()) {
    // The cancel flag matters only when a step failed. A cancel that arrives after the last step
    // has succeeded leaves the run as Succeeded.
    status = job->is_cancelled() ? RunStatus::Cancelled : RunStatus::Failed;
    if (status == RunStatus::Cancelled)
      job->with_state([](JobState& s) { s.notice = std::string(kStoppedNotice); });
    else
      error = outcome.error().text();
  }
  // The record is closed before the job finishes, so whoever waits for the job's end finds the
  // history already written. A failure stores its error, other outcomes the last notice.
  finish_record(run.record, *job, status, status == RunStatus::Failed ? error : job->snapshot().notice);
  job->finish(status, error);
}

}  // namespace

std::string restore_title(const types::RestoreRequest& request) {
  return ::fmt::format("Restore {} \u2192 {}", path_text(request.dump.filename()), request.credentials.profile.name);
}

// Returns at once with the running job. The title is built before the request is moved into the
// coroutine, and the job is registered before the work starts.
std::shared_ptr<Job> start_restore(types::RestoreRequest request, RestoreHooks hooks) {
  auto job = Job::create(job::JobKind::Restore, restore_title(request));
  job::register_job(job);
  (void)spawn(run_restore(job, std::move(request), hooks));
  return job;
}

}  // namespace tavix_core::backup
