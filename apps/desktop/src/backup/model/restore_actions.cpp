// The Restore form's preflight, its fixes, the safety verdict, the suggested
// name and the start of the run.

#include <algorithm>

#include <fmt/format.h>

#include "backup/model/backup_view.hpp"
#include "tavix/backup/restore_run.hpp"

namespace tavix::backup {

namespace safety = tavix_core::backup::safety;

// Collapses a burst of edits into one run. Each call raises the generation and its timer fires
// only if that number is still current: after calls 5, 6 and 7, only the timer of 7 runs the
// checks.
void BackupView::schedule_restore_preflight() {
  const std::uint64_t g = ++restore.preflight_generation;
  exec_->after(kRestorePreflightDelay, [this, g] {
    if (restore.preflight_generation == g) run_restore_preflight();
  });
}

void BackupView::run_restore_preflight() {
  auto creds = credentials(restore.connection_id);
  if (!restore.dump || !creds) return;
  // Takes the current generation without raising it. Anything scheduled while the request is out
  // raises it, and the reply below is then dropped, so an answer for older form values can't
  // overwrite a newer one.
  const std::uint64_t g = restore.preflight_generation;
  restore.preflight_running = true;
  restore.preflight_error.reset();
  exec_->restore_preflight(std::move(*creds), *restore.dump, restore_options(),
                           [this, g](tavix_core::Result<preflight::Preflight> r) {
                             if (restore.preflight_generation != g) return;
                             restore.preflight_running = false;
                             if (r)
                               restore.preflight = std::move(*r);
                             else
                               restore.preflight_error = r.error().text();
                             redraw();
                           });
  redraw();
}

// Two of the fixes only change a form option and check again; enabling local_infile changes the
// server, so it goes through apply_fix().
void BackupView::fix_restore(preflight::CheckFix fix) {
  switch (fix) {
    case preflight::CheckFix::IgnoreVersion:
      restore.options.ignore_version = true;
      schedule_restore_preflight();
      redraw();
      return;
    case preflight::CheckFix::KeepBinlog:
      restore.options.skip_binlog = false;
      schedule_restore_preflight();
      redraw();
      return;
    case preflight::CheckFix::EnableLocalInfile:
      apply_fix();
      return;
  }
}

void BackupView::apply_fix() {
  auto creds = credentials(restore.connection_id);
  // The flag allows one request at a time; the reply clears it on success and on failure.
  if (!creds || restore.fixing) return;
  restore.fixing = true;
  exec_->apply_fix(std::move(*creds), preflight::CheckFix::EnableLocalInfile, [this](tavix_core::Status s) {
    restore.fixing = false;
    exec_->event(s ? std::string("local_infile is now ON")
                   : ::fmt::format("Couldn't enable local_infile: {}", s.error().text()));
    // A new request: a preflight started before the fix read the old state
    // and must not be stored after this one.
    ++restore.preflight_generation;
    // Runs at once instead of through the delay. It follows a failed fix too, so the shown checks
    // reflect the server's state either way.
    run_restore_preflight();
    redraw();
  });
  redraw();
}

// Gathers the form, the profile and the last preflight into one input for safety::evaluate().
// There is no verdict without both a dump and a connection profile.
std::optional<safety::Verdict> BackupView::safety() const {
  const auto profile = config(restore.connection_id);
  if (!restore.dump || !profile) return std::nullopt;
  const tavix_core::backup::dump_info::DumpInfo& dump = *restore.dump;
  const types::RestoreOptions o = restore_options();
  safety::SafetyInput in;
  // A running preflight wins over a stored result, so the verdict does not rest on checks that are
  // being replaced. Otherwise the count of level 3 checks is passed on.
  if (restore.preflight_running)
    in.preflight_state = safety::PreflightState::running();
  else if (restore.preflight)
    in.preflight_state = safety::PreflightState::done(
        static_cast<std::uint64_t>(std::count_if(restore.preflight->checks.begin(), restore.preflight->checks.end(),
                                                 [](const preflight::Check& c) { return c.level == 3; })));
  in.connection_name = profile->name;
  in.dump_schemas = dump.schema_names();
  // A dump with several schemas and none selected leaves the targets empty. A dump with fewer than
  // two schemas gets its targets without a selection.
  if (!(dump.schemas.size() >= 2 && restore.selected_databases.empty()))
    in.targets = preflight::target_schemas(dump, o);
  if (restore.preflight) {
    in.server_names = restore.preflight->existing_names();
    if (restore.preflight->target) in.same_server = preflight::same_server(dump, *restore.preflight->target);
  }
  in.confirm_text = restore.confirm_input;
  in.unlock_text = restore.unlock_input;
  in.read_only = profile->read_only;
  in.dump_ok = dump.complete;
  in.allow_incomplete = restore.allow_incomplete;
  in.override_blocking = restore.override_blockers;
  in.dry_run = o.dry_run;
  // Asking to reset the progress rules out resuming, so can_resume() is not even called then.
  in.resumable = !o.reset_progress && tavix_core::backup::can_resume(dump, *profile, o);
  in.mode = o.mode;
  in.environment = profile->environment;
  return safety::evaluate(in);
}

void BackupView::suggest_name() {
  if (!restore.dump) return;
  // A name is suggested only for a dump with exactly one schema whose name is still automatic;
  // otherwise just the checks are renewed.
  if (restore.dump->schemas.size() != 1 || !restore.name_automatic) {
    schedule_restore_preflight();
    return;
  }
  const std::string stamp = exec_->date_stamp();
  // The request number and the connection are captured now, because the list of schemas arrives
  // later, when the form may show something else.
  const std::uint64_t request = restore.dump_request;
  const std::optional<std::string> conn = restore.connection_id;
  auto suggest = [this, stamp, request, conn](std::vector<std::string> names) {
    // A suggestion for a dump or server the form has left is not offered.
    if (restore.dump_request != request || restore.connection_id != conn || !restore.dump) return;
    // Tested again, since the name may have stopped being automatic while the list was loading.
    if (restore.dump->schemas.size() == 1 && restore.name_automatic) {
      restore.suggested_name = safety::suggested_name(restore.dump->schemas.front().name, names, stamp);
      restore.pending_name = restore.suggested_name;
      restore.name_input = restore.suggested_name;
    }
    // Scheduled after the name is set, so the checks see the new target.
    schedule_restore_preflight();
    redraw();
  };
  auto creds = credentials(restore.connection_id);
  if (!creds) {
    // Without credentials the suggestion is still made, from an empty list of existing names; a
    // failed listing below ends the same way.
    suggest({});
    return;
  }
  exec_->schemas(std::move(*creds), [suggest](tavix_core::Result<std::vector<bdb::SchemaSize>> r) {
    std::vector<std::string> names;
    if (r)
      for (const auto& s : *r) names.push_back(s.name);
    suggest(std::move(names));
  });
}

void BackupView::start_restore() {
  // The verdict is worked out afresh, so the start depends on the form as it is now and not on
  // what was last drawn.
  const auto v = safety();
  if (!v || !v->ok) return;
  if (restore_job && restore_job->is_running()) return;
  auto creds = credentials(restore.connection_id);
  if (!creds || !restore.dump) return;
  types::RestoreRequest request;
  request.options = restore_options();
  const auto names = restore.dump->schema_names();
  // Must come before the credentials are moved into the request, as it reads the profile id from
  // them. An explicit name wins; otherwise the dump's first schema is remembered, or an empty name
  // if it has none.
  last_restore_target = std::make_pair(creds->profile.id, !request.options.name.empty()
                                                              ? request.options.name
                                                              : (names.empty() ? std::string() : names.front()));
  request.credentials = std::move(*creds);
  request.dump = restore.dump->path;
  request.unlocked = v->unlocked;
  request.restore_anyway = restore.allow_incomplete;
  request.native = false;
  restore_job = exec_->start_restore(std::move(request));
  log_open = false;
  // Resetting progress applies to one start only. The request already carries the flag, and
  // clearing it here keeps the next start from discarding progress again.
  restore.options.reset_progress = false;
  redraw();
}

}  // namespace tavix::backup
