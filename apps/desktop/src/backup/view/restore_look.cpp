/*
 * Turns backup and restore state into the plain values that widgets draw: texts, palette entries,
 * icon names and flags. Nothing here creates a widget or keeps state between calls; each result
 * depends on the arguments alone. `restore_resumable` answers the question that `restore_look`
 * takes as `resumable`, while `lock_row` and `warning_look` read the same kind of verdict that
 * `restore_look` does. The history functions work from one run record each and leave questions
 * about the disk to their caller.
 */
#include "backup/view/restore_look.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backup/model/backup_view.hpp"
#include "backup/render.hpp"
#include "tavix/backup/restore_run.hpp"
#include "tavix/fmt/fmt.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::backup {

namespace fs = std::filesystem;
namespace job = tavix_core::backup::job;
using tavix_core::backup::history::RunRecord;
using tavix_core::backup::safety::Verdict;
using E = theme::PaletteEntry;

namespace {

// The path without its trailing separators (the empty last components).
fs::path without_trailing(fs::path p) {
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  // A root such as "/" ends the loop through `has_relative_path`: its filename is empty and its
  // parent is "/" again, so the filename test alone would loop forever.
  return p;
}

// The first 16 bytes when a character starts at byte 16 (or the text ends there).
std::string first16(const std::optional<std::string>& text) {
  // A missing or shorter text gives an empty string, which leaves the place after "taken" blank in
  // the summary.
  if (!text || text->size() < 16) return {};
  // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting before it would split that
  // character; the result is then empty instead. "2024-05-01 12:34:56" gives "2024-05-01 12:34".
  if (text->size() > 16 && (static_cast<unsigned char>((*text)[16]) & 0xC0) == 0x80) return {};
  return text->substr(0, 16);
}

}  // namespace

bool same_folder(const fs::path& a, const fs::path& b) {
  // The comparison is lexical and never reads the disk: "/d/a/../b/" equals "/d/b", but a symbolic
  // link and its target count as two folders.
  return without_trailing(a.lexically_normal()) == without_trailing(b.lexically_normal());
}

std::string folder_name(const fs::path& path) {
  const fs::path p = without_trailing(path);
  if (!p.has_relative_path()) return {};
  const std::string name = p.filename().string();
  // The path is not normalised first, so "/dumps/x/.." has ".." as its last component and gives an
  // empty name, not "dumps".
  if (name.empty() || name == "." || name == "..") return {};
  return tavix_core::chars::utf8_lossy(name);
}

std::vector<std::size_t> recent_dumps(const std::vector<RunRecord>& history,
                                      const std::function<bool(const std::string&)>& is_dir) {
  std::vector<std::size_t> out;
  // The results are indexes into `history` in its own order, so they hold only while that vector
  // is unchanged. The scan ends at the sixth match and leaves later records untested.
  for (std::size_t i = 0; i < history.size() && out.size() < 6; ++i) {
    const RunRecord& r = history[i];
    // `is_dir` comes last so that it is asked only about records that already passed the cheaper
    // tests.
    if (r.kind == job::JobKind::Backup && r.status == job::RunStatus::Succeeded && !r.path.empty() && is_dir(r.path))
      out.push_back(i);
  }
  return out;
}

std::string dump_summary(const tavix_core::backup::dump_info::DumpInfo& dump) {
  std::size_t tables = 0;
  std::uint64_t rows = 0;
  // One table without a count makes the whole total unknown: counts of 10, none and 5 show "?
  // rows", not a partial sum of 15.
  bool rows_known = true;
  for (const auto& s : dump.schemas)
    for (const auto& t : s.tables) {
      ++tables;
      if (t.rows)
        rows += *t.rows;
      else
        rows_known = false;
    }
  return ::fmt::format("{} table{} \u00b7 {} rows \u00b7 MySQL {} \u00b7 from {}{} \u00b7 taken {} UTC{}", tables,
                       tables == 1 ? "" : "s", rows_known ? tavix_core::fmt::compact(rows) : "?",
                       dump.server_version.value_or("?"), dump.host.value_or("?"),
                       dump.port ? ::fmt::format(":{}", *dump.port) : std::string(), first16(dump.begin),
                       dump.checksums ? " \u00b7 checksums" : "");
}

std::string restore_estimate(const tavix_core::backup::dump_info::DumpInfo& dump,
                             const std::optional<tavix_core::config::ConnectionConfig>& target,
                             const std::string& name_input, const std::set<std::string>& chosen) {
  // With one database `chosen` is not read, and otherwise `name_input` is not: {"shop", "crm"}
  // gives "crm, shop". A dump without a known data size falls back to its size on disk below.
  const std::string targets =
      dump.schemas.size() == 1 ? name_input : ::fmt::format("{}", ::fmt::join(chosen, ", "));  // a set is sorted
  return ::fmt::format("{} \u00b7 {} \u2192 {} / {}", ::fmt::join(dump.schema_names(), ", "),
                       tavix_core::fmt::bytes(dump.data_bytes.value_or(dump.size_on_disk)),
                       target ? target->name : std::string("?"), targets);
}

RestoreLook restore_look(const RestoreForm& form, const std::optional<Verdict>& verdict, bool resumable,
                         bool job_running) {
  RestoreLook l;
  const types::RestoreOptions& o = form.options;
  // Asking to start over turns resuming off even when the saved progress could be picked up.
  l.resuming = resumable && !o.reset_progress;
  // The first matching case wins. A missing or running preflight shows CHECKING even when a
  // verdict is given, and a locked target shows LOCKED before anything is said about its
  // databases.
  if (form.preflight_running || !form.preflight)
    l.badge = Badge{"CHECKING", E::TextDim};
  else if (!verdict)
    l.badge.reset();
  else if (verdict->unlock && !verdict->unlocked)
    l.badge = Badge{"LOCKED", E::Danger};
  // Only a restore that picks up an interrupted one resumes: a dry run or a
  // fresh start over existing databases is not one.
  else if (l.resuming && o.mode == types::RestoreMode::Keep && !verdict->existing.empty() && verdict->ok)
    l.badge = Badge{"RESUME", E::Accent};
  else if (!verdict->existing.empty())
    l.badge = Badge{"EXISTS", E::Warning};
  else
    l.badge = Badge{"NEW", E::Success};
  // The badge chosen above feeds the flags below, so a change to the "RESUME" text must be made in
  // both places.
  const bool resume_badge = l.badge && l.badge->text == "RESUME";
  if (verdict) {
    // This tests that an unlock phrase exists, not that it is still needed, so a protected target
    // keeps the danger colour after it has been unlocked. Existing databases count as danger
    // except under the RESUME badge, where they are expected.
    l.danger = verdict->unlock.has_value() || (!verdict->existing.empty() && !resume_badge);
    l.existing_row = !verdict->existing.empty() && !resume_badge;
    // A running job disables the button without adding a reason; `reasons` carries the verdict's
    // blockers alone.
    l.enabled = verdict->ok && !job_running;
    l.reasons = verdict->blockers;
  } else {
    // Without a verdict `enabled` and `danger` keep their false defaults, so the button stays off.
    l.reasons = {"Pick a target connection"};
  }
  // A dry run names the button before resuming or danger can, but the icon and colour below ignore
  // it: a dry run over existing databases with no resume reads "Dry Run" in the danger colour.
  if (o.dry_run)
    l.button = "Dry Run";
  else if (l.resuming)
    l.button = "Resume Restore";
  else if (l.danger)
    l.button = "Restore Over Existing";
  else
    l.button = "Restore";
  l.icon = l.resuming ? "rotate-ccw" : "archive-restore";
  l.colour = l.danger ? E::Danger : E::Accent;
  return l;
}

bool restore_resumable(const BackupView& view) {
  const auto profile = view.config(view.restore.connection_id);
  // Both the dump and the connection's profile are needed, and both are dereferenced below, so
  // this check has to come first.
  if (!view.restore.dump || !profile) return false;
  return tavix_core::backup::can_resume(*view.restore.dump, *profile, view.restore_options());
}

std::optional<LockRow> lock_row(const Verdict& verdict,
                                const std::optional<tavix_core::config::ConnectionConfig>& target) {
  if (!verdict.unlock) return std::nullopt;
  if (verdict.unlocked) return LockRow{"lock-open", E::Warning, "Unlocked for this restore"};
  // Read-only is tested first, so a target that is both read-only and Production is described as
  // read-only.
  const char* kind = !target ? "locked" : target->read_only ? "read-only" : "a Production connection";
  return LockRow{"lock", E::Danger,
                 ::fmt::format("This target is {}. Type \u201c{}\u201d to unlock.", kind, *verdict.unlock)};
}

NoticeLook warning_look(const Verdict& verdict, std::size_t position) {
  // The two arms differ in kind, so the conditional yields a temporary string whose life the
  // reference extends. A position past the notes gives an empty text and, from there, an ordinary
  // warning.
  const std::string& w = position < verdict.notes.size() ? verdict.notes[position] : std::string();
  // Both phrases are 8 bytes long. The size test must come first, because `w.size() - 8` would
  // wrap round for a shorter note.
  const bool calm = w.size() >= 8 && (w.compare(w.size() - 8, 8, "is safe.") == 0 || w.compare(0, 8, "Resuming") == 0);
  if (calm) return {E::Accent, "info"};
  if (position == 0 && verdict.overwrites_source) return {E::Danger, "triangle-alert"};
  return {E::Warning, "triangle-alert"};
}

std::string restore_options_summary(bool dump_has_checksums, const types::RestoreOptions& o) {
  const char* defer = o.defer_indexes == types::DeferIndexes::Off        ? "off"
                      : o.defer_indexes == types::DeferIndexes::Fulltext ? "fulltext"
                                                                         : "all";
  // Checksums are named only when the dump has them and the option is on. With both, row counts
  // on, every index deferred and the binlog skipped, the text is "checksums · row counts · indexes
  // deferred: all · binlog off".
  return ::fmt::format("{}{}{} \u00b7 indexes deferred: {}{}",
                       dump_has_checksums && o.checksum ? "checksums \u00b7 " : "",
                       o.verify_rows ? "row counts" : "no row check", o.dry_run ? " \u00b7 DRY RUN" : "", defer,
                       o.skip_binlog ? " \u00b7 binlog off" : "");
}

HistoryText history_text(const RunRecord& r) {
  HistoryText t;
  switch (r.status) {
    case job::RunStatus::Running:
      t.colour = E::Accent;
      t.badge = "RUNNING";
      break;
    case job::RunStatus::Succeeded:
      t.colour = E::Success;
      t.badge = "SUCCEEDED";
      break;
    case job::RunStatus::Failed:
      t.colour = E::Danger;
      t.badge = "FAILED";
      break;
    case job::RunStatus::Cancelled:
      t.colour = E::Warning;
      t.badge = "STOPPED";
      break;
    case job::RunStatus::Interrupted:
      t.colour = E::Warning;
      t.badge = "INTERRUPTED";
      break;
  }
  t.failed = r.status == job::RunStatus::Failed;
  t.title = r.kind == job::JobKind::Backup
                ? ::fmt::format("{} \u00b7 {}", r.scope, r.connection_name)
                : ::fmt::format("{} \u2192 {} / {}", r.scope, r.connection_name, ::fmt::join(r.target_schemas, ", "));
  std::vector<std::string> meta{render::time_short(r.started_at)};
  // The duration is split into whole seconds and nanoseconds: 12345 ms becomes 12 and 345000000.
  // The remainder is at most 999, so the product fits in 32 bits.
  if (r.duration_ms)
    meta.push_back(
        tavix_core::fmt::duration(*r.duration_ms / 1000, static_cast<std::uint32_t>(*r.duration_ms % 1000) * 1000000u));
  if (r.bytes) meta.push_back(tavix_core::fmt::bytes(*r.bytes));
  if (r.rows) meta.push_back(::fmt::format("{} rows", tavix_core::fmt::compact(*r.rows)));
  // A run that did not succeed shows its message when it has one; a succeeded run shows its path
  // even if a message was recorded.
  const bool message = r.message && !r.message->empty() && r.status != job::RunStatus::Succeeded;
  t.second = ::fmt::format("{}  \u00b7  {}", ::fmt::join(meta, " \u00b7 "), message ? *r.message : r.path);
  return t;
}

HistoryButtons history_buttons(const RunRecord& r, bool folder_exists, bool log_exists) {
  HistoryButtons b;
  // Restoring needs a succeeded backup, whereas a failed run or a restore can still offer its
  // folder and log if they exist.
  b.restore = r.kind == job::JobKind::Backup && r.status == job::RunStatus::Succeeded && folder_exists;
  b.reveal = folder_exists;
  b.log = r.log_path.has_value() && log_exists;
  return b;
}

}  // namespace tavix::backup
