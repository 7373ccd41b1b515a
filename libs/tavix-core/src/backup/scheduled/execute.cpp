/*
 * Runs one claimed scheduled backup from its checks to its stored result. execute looks up the
 * sign-in details, checks that the connection is active, runs the preflight, then starts the job
 * and polls it until it stops. Whichever way the run ends, it passes through the same tail, which
 * writes the schedule's last run while the claim is still held. A run that fails before the job
 * starts gets a history record made here, while a started job has the engine's own record
 * relabelled.
 */
#include "tavix/backup/schedule/execute.hpp"

#include <exception>

#include <fmt/format.h>

#include "tavix/backup/history.hpp"
#include "tavix/backup/preflight.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/utf8.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::backup::schedule {

namespace {

using job::RunStatus;

// The claim's schedule after the run: the final last run, and a once rule
// switched off after a success. Nothing for a schedule deleted meanwhile;
// store failures are not reported.
void store_last(const Schedule& schedule, LastRun last) {
  // A once rule stays enabled after a failed or cancelled run, so only a success uses it up.
  const bool switch_off =
      last.status == RunStatus::Succeeded && std::holds_alternative<Repeat::Once>(schedule.repeat.rule);
  (void)modify([&](std::vector<Schedule>& list) {
    for (auto& s : list) {
      if (s.id != schedule.id) continue;
      s.last = last;
      if (switch_off) s.enabled = false;
      return true;
    }
    return false;
  });
}

// Names the engine's record as a scheduled run of this schedule.
void label_record(const std::string& record_id, const Schedule& schedule, RunBy by) {
  if (record_id.empty()) return;
  (void)history::update([&](history::HistoryFile& file) {
    for (auto& r : file.runs) {
      if (r.id != record_id) continue;
      // apply_retention selects records by this id. A record without it would not count towards
      // keep_last, and its dump would not be removed by retention.
      r.schedule_id = schedule.id;
      r.title = ::fmt::format("Scheduled: {} ({} run)", schedule.name, label(by));
      break;
    }
  });
}

}  // namespace

std::string Outcome::summary() const {
  switch (status) {
    case RunStatus::Succeeded: {
      const std::string size = bytes ? ::fmt::format(", {}", tavix_core::fmt::bytes(*bytes)) : std::string();
      // Nothing is added for 0, while 1 gives "; removed 1 old dump" and 2 gives "; removed 2 old
      // dumps".
      const std::string gone =
          removed ? ::fmt::format("; removed {} old dump{}", removed, removed == 1 ? "" : "s") : std::string();
      return ::fmt::format("Scheduled backup \u201c{}\u201d finished{}{}.", name, size, gone);
    }
    case RunStatus::Cancelled:
      return ::fmt::format("Scheduled backup \u201c{}\u201d was stopped.", name);
    default:
      return ::fmt::format("Scheduled backup \u201c{}\u201d failed: {}", name, message.value_or("unknown error"));
  }
}

// Checks run from the most basic up, so the message names the first obstacle: a missing
// connection, then the wrong driver, then no usable password.
Result<types::Credentials> credentials(const config::ConnectionStore& store, const Schedule& schedule) {
  auto profile = store.get(schedule.connection_id);
  if (!profile)
    return Error::message(::fmt::format("The connection \u201c{}\u201d no longer exists.", schedule.connection_name));
  if (profile->driver != config::Driver::Mysql)
    return Error::message(::fmt::format(
        "\u201c{}\u201d isn't a MySQL connection: scheduled backups run through MySQL Shell.", profile->name));
  if (auto password = store.password(profile->id)) return types::Credentials{*profile, std::move(*password)};
  // With save_password on but no password returned by the store, sign-in is tried with an empty
  // one. Only a profile with the setting off is refused.
  if (profile->save_password) return types::Credentials{*profile, std::string()};
  return Error::message(::fmt::format(
      "\u201c{}\u201d has no saved password. Turn on \u201cSave password\u201d so scheduled backups can sign in.",
      profile->name));
}

// Covers runs that stop before the job starts, so the record has no path or size. The returned id
// lets the schedule's last run point at this record.
std::string record_failure(const Schedule& schedule, RunBy by, const std::string& message) {
  history::RunRecord r;
  r.kind = job::JobKind::Backup;
  r.status = RunStatus::Failed;
  r.title = ::fmt::format("Scheduled: {}", schedule.name);
  r.connection_id = schedule.connection_id;
  r.connection_name = schedule.connection_name;
  r.scope = schedule.scope.label();
  r.finished_at = timefmt::rfc3339_local();
  r.duration_ms = 0;
  r.message = ::fmt::format("{} ({} run)", message, label(by));
  r.backend = "mysqlsh";
  r.schedule_id = schedule.id;
  (void)history::upsert(r);
  return r.id;
}

// The parameters are taken by value because a coroutine outlives the call that created it.
// References to the caller's objects could dangle after the first suspension.
asio::awaitable<Outcome> execute(std::shared_ptr<config::ConnectionStore> store, Claim claim, BackupHooks hooks) {
  const Schedule schedule = claim.schedule;
  const RunBy by = claim.by;
  Outcome out;
  out.name = schedule.name;
  std::string record_id;

  // Leaves out.status at its default and sets only the message, which then goes to the outcome,
  // the history record and the last run alike.
  auto fail_early = [&](std::string message) {
    out.message = message;
    record_id = record_failure(schedule, by, message);
  };

  auto creds = credentials(*store, schedule);
  std::optional<config::ConnectionConfig> profile;
  // Read only when the credentials were found, so a credentials error is reported ahead of an
  // inactive connection.
  if (creds) profile = store->get(schedule.connection_id);
  if (!creds) {
    fail_early(creds.error().text());
  } else if (profile && !profile->active) {
    fail_early(::fmt::format("\u201c{}\u201d is inactive: its scheduled backups are paused.", profile->name));
  } else {
    const preflight::Preflight checks =
        co_await preflight::backup(schedule.folder, *creds, schedule.scope, schedule.options, false);
    const preflight::Check* blocking = nullptr;
    // The first check at level 3 or above stops the run and is the only one reported. With levels
    // 1, 2, 3, 3 the third check supplies the message.
    for (const auto& c : checks.checks)
      if (c.level >= 3) {
        blocking = &c;
        break;
      }
    if (blocking) {
      fail_early(::fmt::format("Preflight: {} \u2014 {}", blocking->title, blocking->detail));
    } else {
      types::BackupRequest request;
      request.credentials = std::move(*creds);
      request.destination = schedule.folder;
      request.scope = schedule.scope;
      request.options = schedule.options;
      request.native = false;
      // Copied out first because hooks is moved into start_backup on the next line, while the
      // polling loop still needs the interval.
      const auto poll = hooks.timing.job_poll;
      std::shared_ptr<job::Job> job = start_backup(std::move(request), std::move(hooks));
      set_running(schedule.id, job);
      while (job->is_running()) co_await sleep_for(poll);
      set_running(schedule.id, nullptr);

      // Taken after the loop has seen the job stop, so status, path and size belong to the
      // finished run.
      const job::JobState s = job->snapshot();
      out.status = s.status;
      // A notice takes precedence over an error when the job left both.
      out.message = s.notice ? s.notice : s.error;
      if (s.path) out.path = chars::utf8_lossy(*s.path, chars::Lossy::EachByte);
      if (s.status == RunStatus::Succeeded) out.bytes = s.written;
      record_id = s.run_id;
      // Must come before retention, which counts only records carrying the schedule's id. With
      // keep_last 3 and three older dumps, the labelled new run makes four candidates and one is
      // removed; unlabelled, there would be three and nothing would go.
      label_record(record_id, schedule, by);
      if (out.status == RunStatus::Succeeded) {
        auto retain = [copy = schedule] { return apply_retention(copy); };
        try {
          // Deleting dump folders is blocking file work, so it goes through run_blocking. A
          // standard exception from it counts as nothing removed, and the finished backup keeps
          // its success.
          out.removed = co_await run_blocking(std::move(retain));
        } catch (const std::exception&) {
          out.removed = 0;
        }
      }
    }
  }

  LastRun last;
  // The run is stamped with the anchor copied from the claim, not with the time it finished.
  last.at = schedule.anchor;
  last.status = out.status;
  last.message = out.message;
  if (!record_id.empty()) last.record_id = record_id;
  last.path = out.path;
  last.bytes = out.bytes;
  last.by = std::string(label(by));
  // Written before the claim is moved into the short block below and destroyed there. Releasing it
  // earlier would open a gap in which the schedule is unclaimed but still shows its previous run.
  store_last(schedule, std::move(last));
  { Claim release = std::move(claim); }
  co_return out;
}

}  // namespace tavix_core::backup::schedule
