/*
 * Drives a backup and then a restore through the same `BackupView` calls and state that the forms
 * use. `autopilot_step` keeps the current state between calls, and `autopilot_next` either acts
 * and returns the following state or returns the same one, which means wait and try again. Nothing
 * blocks: progress depends on being called repeatedly while the view's jobs run.
 */
#include "backup/model/autopilot.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "backup/model/backup_view.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::backup {

namespace job = tavix_core::backup::job;

std::string_view debug_name(Pilot p) {
  switch (p) {
    case Pilot::SelectSchema:
      return "SelectSchema";
    case Pilot::StartBackup:
      return "StartBackup";
    case Pilot::AwaitBackup:
      return "AwaitBackup";
    case Pilot::OpenDump:
      return "OpenDump";
    case Pilot::StartRestore:
      return "StartRestore";
    case Pilot::AwaitRestore:
      return "AwaitRestore";
    case Pilot::Done:
      return "Done";
  }
  return "Done";
}

std::optional<std::pair<std::string, std::string>> parse_autopilot(std::string_view value) {
  // Only the first "=>" splits, so "shop => a=>b" gives "shop" and "a=>b".
  const auto at = value.find("=>");
  if (at == std::string_view::npos) return std::nullopt;
  return std::make_pair(std::string(tavix_core::chars::trim_space(value.substr(0, at))),
                        std::string(tavix_core::chars::trim_space(value.substr(at + 2))));
}

Pilot autopilot_next(BackupView& v, Pilot current, const std::string& database, const std::string& target) {
  switch (current) {
    case Pilot::SelectSchema:
      if (!v.backup.connection_id) return current;
      v.backup_schema(*v.backup.connection_id, database);
      return Pilot::StartBackup;
    case Pilot::StartBackup:
      if (!v.backup_blockers().empty()) return current;
      v.start_backup();
      // No job after the start means it did not begin, so the same state is tried again on the
      // next step.
      return v.backup_job ? Pilot::AwaitBackup : current;
    case Pilot::AwaitBackup: {
      if (!v.backup_job) return current;
      const job::JobState s = v.backup_job->snapshot();
      if (s.status == job::RunStatus::Running) return current;
      // A backup that ended without success, or without a path, finishes the run with no restore
      // attempted.
      if (s.status != job::RunStatus::Succeeded || !s.path) return Pilot::Done;
      for (const auto& c : v.connections())
        if (c.name == target) {
          v.restore.connection_id = c.id;
          break;
        }
      v.tab = BackupTab::Restore;
      v.open_dump(*s.path);
      return Pilot::OpenDump;
    }
    case Pilot::OpenDump:
      // Waits until the opened dump is present in the model before asking for the preflight.
      if (!v.restore.dump) return current;
      v.schedule_restore_preflight();
      return Pilot::StartRestore;
    case Pilot::StartRestore: {
      const auto verdict = v.safety();
      // Both a missing verdict and a negative one hold the run here, so the restore starts only
      // after an ok.
      if (!verdict || !verdict->ok) return current;
      v.start_restore();
      return v.restore_job ? Pilot::AwaitRestore : current;
    }
    case Pilot::AwaitRestore:
      // Any finished status leads to Done, a failed restore included.
      if (!v.restore_job || v.restore_job->snapshot().status == job::RunStatus::Running) return current;
      return Pilot::Done;
    case Pilot::Done:
      return current;
  }
  return current;
}

bool autopilot_step(BackupView& v, const std::optional<std::string>& value) {
  if (!value || !tavix_core::chars::is_valid_utf8(*value)) return false;
  const auto parsed = parse_autopilot(*value);
  if (!parsed) return false;
  thread_local Pilot pilot = Pilot::SelectSchema;
  const Pilot next = autopilot_next(v, pilot, parsed->first, parsed->second);
  // Waiting counts as no change, so it prints nothing and returns false.
  if (next == pilot) return false;
  std::fputs(::fmt::format("[autopilot] {} \u2192 {}\n", debug_name(pilot), debug_name(next)).c_str(), stderr);
  pilot = next;
  return true;
}

}  // namespace tavix::backup
