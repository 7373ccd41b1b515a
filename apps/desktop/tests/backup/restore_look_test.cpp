// What the Restore form and the History rows show, as plain values: the
// badge and the start button, the lock row, the warnings' colours, the
// recent dumps, the dump's summary and the estimate, the options' summary,
// the history rows and the frame.
#include "backup/view/restore_look.hpp"

#include <gtest/gtest.h>

#include "backup/model/backup_view.hpp"
#include "backup/view/frame.hpp"

namespace {

namespace bk = tavix::backup;
namespace job = tavix_core::backup::job;
using E = tavix::theme::PaletteEntry;
using tavix_core::backup::dump_info::DumpInfo;
using tavix_core::backup::dump_info::DumpTable;
using tavix_core::backup::history::RunRecord;
using tavix_core::backup::safety::Verdict;
using tavix_core::backup::types::RestoreMode;
using tavix_core::config::ConnectionConfig;

// Builds a verdict from the parts the look depends on. A refused one carries a single blocker, the
// text the table below expects as its reason. unlock holds the word to type and stays set after
// unlocking, when only unlocked changes.
Verdict verdict(bool ok, std::vector<std::string> existing = {}, std::optional<std::string> unlock = std::nullopt,
                bool unlocked = false) {
  Verdict v;
  v.ok = ok;
  v.existing = std::move(existing);
  v.unlock = std::move(unlock);
  v.unlocked = unlocked;
  if (!ok) v.blockers = {"Type the name to confirm"};
  return v;
}

// The badge is CHECKING while a preflight runs or before the first one. After that a missing
// verdict gives none, a lock not yet opened gives LOCKED, and the rest is RESUME, EXISTS or NEW.
// The button needs an accepting verdict and no running job; a running preflight alone does not
// disable it.
TEST(RestoreLook, BadgeButtonAndReasons) {
  struct Case {
    const char* what;
    bool running;
    bool has_preflight;
    std::optional<Verdict> v;
    RestoreMode mode;
    bool dry_run;
    bool reset;
    bool resumable;
    bool job_running;
    std::optional<bk::Badge> badge;
    bool danger;
    bool enabled;
    std::vector<std::string> reasons;
    std::string button;
    std::string icon;
    E colour;
  };
  const std::vector<std::string> none;
  const std::vector<std::string> typed{"Type the name to confirm"};
  const std::vector<std::string> pick{"Pick a target connection"};
  // Two rows are easy to misread. An unlocked target shows NEW but keeps the danger colour and
  // "Restore Over Existing", because having had a lock is enough for that. A resumable dry run
  // keeps the RESUME badge and its icon, yet the button says "Dry Run", since that text is chosen
  // first.
  const Case cases[] = {
      {"a preflight running is checking", true, true, verdict(true), RestoreMode::Keep, false, false, false, false,
       bk::Badge{"CHECKING", E::TextDim}, false, true, none, "Restore", "archive-restore", E::Accent},
      {"no target: no verdict, no badge once checked", false, true, std::nullopt, RestoreMode::Keep, false, false,
       false, false, std::nullopt, false, false, pick, "Restore", "archive-restore", E::Accent},
      {"no target before any preflight is checking", false, false, std::nullopt, RestoreMode::Keep, false, false, false,
       false, bk::Badge{"CHECKING", E::TextDim}, false, false, pick, "Restore", "archive-restore", E::Accent},
      {"a locked target", false, true, verdict(false, {}, "Prod"), RestoreMode::Keep, false, false, false, false,
       bk::Badge{"LOCKED", E::Danger}, true, false, typed, "Restore Over Existing", "archive-restore", E::Danger},
      {"an unlocked target follows the later rules", false, true, verdict(true, {}, "Prod", true), RestoreMode::Keep,
       false, false, false, false, bk::Badge{"NEW", E::Success}, true, true, none, "Restore Over Existing",
       "archive-restore", E::Danger},
      {"resuming in Keep over what it wrote", false, true, verdict(true, {"shop"}), RestoreMode::Keep, false, false,
       true, false, bk::Badge{"RESUME", E::Accent}, false, true, none, "Resume Restore", "rotate-ccw", E::Accent},
      {"a dry run over an existing database is no resume", false, true, verdict(true, {"shop"}), RestoreMode::Keep,
       true, false, false, false, bk::Badge{"EXISTS", E::Warning}, true, true, none, "Dry Run", "archive-restore",
       E::Danger},
      {"starting over is no resume", false, true, verdict(true, {"shop"}), RestoreMode::Keep, false, true, true, false,
       bk::Badge{"EXISTS", E::Warning}, true, true, none, "Restore Over Existing", "archive-restore", E::Danger},
      {"merging into two existing databases", false, true, verdict(true, {"a", "b"}), RestoreMode::Merge, false, false,
       false, false, bk::Badge{"EXISTS", E::Warning}, true, true, none, "Restore Over Existing", "archive-restore",
       E::Danger},
      {"a new database", false, true, verdict(true), RestoreMode::Keep, false, false, false, false,
       bk::Badge{"NEW", E::Success}, false, true, none, "Restore", "archive-restore", E::Accent},
      {"a running restore disables the button", false, true, verdict(true), RestoreMode::Keep, false, false, false,
       true, bk::Badge{"NEW", E::Success}, false, false, none, "Restore", "archive-restore", E::Accent},
      {"dry run wins over resuming", false, true, verdict(true, {"shop"}), RestoreMode::Keep, true, false, true, false,
       bk::Badge{"RESUME", E::Accent}, false, true, none, "Dry Run", "rotate-ccw", E::Accent},
  };
  for (const Case& c : cases) {
    bk::RestoreForm f;
    f.preflight_running = c.running;
    // An empty preflight is enough, as these cases vary only whether one exists, not what it
    // found.
    if (c.has_preflight) f.preflight.emplace();
    f.options.mode = c.mode;
    f.options.dry_run = c.dry_run;
    // Starting over cancels a resume: with resumable true and this flag set, the existing database
    // counts as EXISTS again and the button turns to danger.
    f.options.reset_progress = c.reset;
    const bk::RestoreLook l = bk::restore_look(f, c.v, c.resumable, c.job_running);
    EXPECT_EQ(l.badge, c.badge) << c.what;
    EXPECT_EQ(l.danger, c.danger) << c.what;
    EXPECT_EQ(l.enabled, c.enabled) << c.what;
    EXPECT_EQ(l.reasons, c.reasons) << c.what;
    EXPECT_EQ(l.button, c.button) << c.what;
    EXPECT_EQ(l.icon, c.icon) << c.what;
    EXPECT_EQ(l.colour, c.colour) << c.what;
    // This expectation is worked out from the case instead of listed. Existing names get their row
    // unless the run resumes, when those databases are what the earlier load wrote.
    EXPECT_EQ(l.existing_row, c.v && !c.v->existing.empty() && !(l.badge && l.badge->text == "RESUME")) << c.what;
  }
}

// The lock comes from the verdict's unlock word and the target only chooses the wording: no
// profile reads "locked", a read-only one says so, and any other is called a Production
// connection, though prod sets no environment here. Once unlocked, the text is the same for both
// kinds.
TEST(RestoreLook, LockRowByTargetKind) {
  ConnectionConfig ro;
  ro.read_only = true;
  ConnectionConfig prod;
  struct Case {
    const char* what;
    std::optional<ConnectionConfig> target;
    bool unlocked;
    std::optional<bk::LockRow> row;
  };
  const Case cases[] = {
      {"no profile", std::nullopt, false,
       bk::LockRow{"lock", E::Danger, "This target is locked. Type \u201cProd\u201d to unlock."}},
      {"read-only", ro, false,
       bk::LockRow{"lock", E::Danger, "This target is read-only. Type \u201cProd\u201d to unlock."}},
      {"production", prod, false,
       bk::LockRow{"lock", E::Danger, "This target is a Production connection. Type \u201cProd\u201d to unlock."}},
      {"read-only, unlocked", ro, true, bk::LockRow{"lock-open", E::Warning, "Unlocked for this restore"}},
      {"production, unlocked", prod, true, bk::LockRow{"lock-open", E::Warning, "Unlocked for this restore"}},
  };
  // The verdict is accepting in each case, so the row cannot depend on ok, only on unlock and
  // unlocked.
  for (const Case& c : cases) EXPECT_EQ(bk::lock_row(verdict(true, {}, "Prod", c.unlocked), c.target), c.row) << c.what;
  EXPECT_EQ(bk::lock_row(verdict(true), prod), std::nullopt) << "an open target has no row";
}

// The first note is danger when the source would be overwritten. Otherwise the text decides: an
// "is safe." ending or a "Resuming" start is calm, and anything else is a warning.
TEST(RestoreLook, WarningColours) {
  Verdict v;
  // Both "is safe." and "Resuming" are 8 bytes long, so "short", with 5, checks that a note
  // smaller than either is compared without reading outside it.
  v.notes = {"Restoring over the source database", "Loading into a copy is safe.", "Resuming the earlier load", "short",
             "Binary log is off"};
  v.overwrites_source = true;
  const bk::NoticeLook danger{E::Danger, "triangle-alert"};
  const bk::NoticeLook calm{E::Accent, "info"};
  const bk::NoticeLook warn{E::Warning, "triangle-alert"};
  EXPECT_EQ(bk::warning_look(v, 0), danger) << "the first under overwrites_source";
  EXPECT_EQ(bk::warning_look(v, 1), calm) << "an \"is safe.\" suffix";
  EXPECT_EQ(bk::warning_look(v, 2), calm) << "a \"Resuming\" prefix";
  EXPECT_EQ(bk::warning_look(v, 3), warn) << "shorter than 8 bytes";
  EXPECT_EQ(bk::warning_look(v, 4), warn);
  // With the flag off, the same first note drops to a plain warning, which shows that its red came
  // from the flag and position and not from its words.
  v.overwrites_source = false;
  EXPECT_EQ(bk::warning_look(v, 0), warn) << "the first is a plain warning otherwise";
}

// Starts from a blank record and sets only what is passed. The defaults describe a succeeded
// backup, the kind of run that can become a recent dump, so a test names only what differs.
RunRecord record(std::string path, job::JobKind kind = job::JobKind::Backup,
                 job::RunStatus status = job::RunStatus::Succeeded) {
  RunRecord r{RunRecord::Blank{}};
  r.path = std::move(path);
  r.kind = kind;
  r.status = status;
  return r;
}

// The result holds indices into the given records, in their order and at most six, so the caller
// must keep the same list to look them up.
TEST(RestoreLook, RecentDumps) {
  // rfind with position 0 can match only at the start, so this is a prefix test: paths beginning
  // with "/gone" play the deleted folders, and no real directory is needed.
  auto dirs = [](const std::string& p) { return p.rfind("/gone", 0) != 0; };
  std::vector<RunRecord> seven;
  seven.reserve(7);
  for (int i = 0; i < 7; ++i) seven.push_back(record("/d/" + std::to_string(i)));
  EXPECT_EQ(bk::recent_dumps(seven, dirs), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << "seven give six";
  const std::vector<RunRecord> skipped = {record("/gone/a"),
                                          record("/d/f", job::JobKind::Backup, job::RunStatus::Failed),
                                          record("/d/r", job::JobKind::Restore), record(""), record("/d/ok")};
  // Index 4 is the position in the full list, not among the accepted records, where it would be 0.
  EXPECT_EQ(bk::recent_dumps(skipped, dirs), std::vector<std::size_t>{4})
      << "a deleted folder, a failed backup, a restore and no path give no card";
}

// Folders are compared after tidying the path: trailing and doubled slashes, "." and ".." make no
// difference. A shared beginning is not enough, so "/dumps/xy" and the subfolder "/dumps/x/y" are
// both different from "/dumps/x".
TEST(RestoreLook, FolderComparisonAndName) {
  EXPECT_TRUE(bk::same_folder("/dumps/x/", "/dumps/x"));
  EXPECT_TRUE(bk::same_folder("/dumps/./x//", "/dumps/y/../x"));
  EXPECT_FALSE(bk::same_folder("/dumps/x", "/dumps/xy"));
  EXPECT_FALSE(bk::same_folder("/dumps/x", "/dumps/x/y"));
  struct Case {
    const char* path;
    const char* name;
  };
  // The root and a path ending in ".." have no usable name and give an empty one. The lone byte
  // \xe9 is not valid UTF-8, so it is replaced by U+FFFD, written here as its three bytes ef bf
  // bd.
  for (const Case& c : {Case{"/dumps/x/", "x"}, Case{"/dumps/x", "x"}, Case{"/dumps/x///", "x"}, Case{"/", ""},
                        Case{"..", ""}, Case{"/dumps/..", ""}, Case{"/d/caf\xe9", "caf\xef\xbf\xbd"}})
    EXPECT_EQ(bk::folder_name(c.path), c.name) << c.path;
}

// The outer list gives the schemas and each inner list the row counts of its tables, with nullopt
// for an unknown count. Schemas are named db0, db1 and so on, and no table gets a data size, so
// size tests must set one on the dump itself.
DumpInfo dump(std::vector<std::vector<std::optional<std::uint64_t>>> rows_per_schema) {
  DumpInfo d;
  int n = 0;
  for (auto& rows : rows_per_schema) {
    tavix_core::backup::dump_info::DumpSchema s;
    s.name = "db" + std::to_string(n++);
    for (auto r : rows) s.tables.push_back(DumpTable{r, std::nullopt, "t"});
    d.schemas.push_back(std::move(s));
  }
  return d;
}

// Missing facts show as "?", except the start time, which is left out and leaves two spaces before
// UTC. Row counts are summed and grouped, 1200 + 34 giving 1,234, and "checksums" is added only
// when the dump has them.
TEST(RestoreLook, DumpSummary) {
  struct Case {
    const char* what;
    DumpInfo d;
    std::string summary;
  };
  DumpInfo full = dump({{1200, 34}});
  full.server_version = "8.4.0";
  full.host = "db.local";
  full.port = 3306;
  full.begin = "2025-03-01 02:00:59";
  full.checksums = true;
  DumpInfo one = dump({{5}});
  one.begin = "2025-03-01";
  DumpInfo sixteen = dump({});
  sixteen.begin = "2025-03-01 02:00";
  DumpInfo multibyte = dump({{std::nullopt}});
  multibyte.begin = "2025-03-01 02:0\u00e9";
  DumpInfo boundary = dump({{std::nullopt}});
  boundary.begin = "2025-03-01 02:00\u00e9";
  const Case cases[] = {
      {"everything known", full,
       "2 tables \u00b7 1,234 rows \u00b7 MySQL 8.4.0 \u00b7 from db.local:3306 \u00b7 taken 2025-03-01 02:00 UTC "
       "\u00b7 checksums"},
      {"one table, no port, a 10-byte begin", one,
       "1 table \u00b7 5 rows \u00b7 MySQL ? \u00b7 from ? \u00b7 taken  UTC"},
      {"no tables, a 16-byte begin", sixteen,
       "0 tables \u00b7 0 rows \u00b7 MySQL ? \u00b7 from ? \u00b7 taken "
       "2025-03-01 02:00 UTC"},
      {"unknown rows, byte 16 inside a character", multibyte,
       "1 table \u00b7 ? rows \u00b7 MySQL ? \u00b7 from ? \u00b7 taken  UTC"},
      {"a character starting at byte 16", boundary,
       "1 table \u00b7 ? rows \u00b7 MySQL ? \u00b7 from ? \u00b7 taken 2025-03-01 02:00 UTC"},
  };
  for (const Case& c : cases) EXPECT_EQ(bk::dump_summary(c.d), c.summary) << c.what;
}

// The line reads sources, size, then target and names. A dump with one schema uses the typed name;
// one with several ignores it and lists the selected schemas.
TEST(RestoreLook, Estimate) {
  DumpInfo one = dump({{1}});
  one.size_on_disk = 2048;
  ConnectionConfig target;
  target.name = "Staging";
  EXPECT_EQ(bk::restore_estimate(one, target, "db0_copy", {}), "db0 \u00b7 2.0 KB \u2192 Staging / db0_copy")
      << "size on disk without a data size; the typed name";
  // 1023 is one byte short of a KB, so it stays in bytes. It also differs from the 2048 on disk,
  // which shows which of the two sizes was used.
  one.data_bytes = 1023;
  EXPECT_EQ(bk::restore_estimate(one, std::nullopt, "db0", {}), "db0 \u00b7 1023 B \u2192 ? / db0")
      << "the data size wins; no target";
  DumpInfo two = dump({{1}, {2}, {3}});
  two.schemas[0].name = "zeta";
  two.schemas[1].name = "alpha";
  two.schemas[2].name = "mid";
  // All schemas are listed on the left in dump order, even "mid", which is not selected, while the
  // right side has only the selected ones, sorted. Neither size is set here, so the total reads 0
  // B.
  EXPECT_EQ(bk::restore_estimate(two, target, "ignored", {"zeta", "alpha"}),
            "zeta, alpha, mid \u00b7 0 B \u2192 Staging / alpha, zeta")
      << "several targets, sorted";
}

// "checksums" needs both the first argument and the checksum option. The first pair of calls turns
// off the argument, and the later calls with true turn off the option.
TEST(RestoreLook, OptionsSummary) {
  tavix_core::backup::types::RestoreOptions o;
  EXPECT_EQ(bk::restore_options_summary(true, o),
            "checksums \u00b7 row counts \u00b7 indexes deferred: fulltext \u00b7 binlog off");
  EXPECT_EQ(bk::restore_options_summary(false, o), "row counts \u00b7 indexes deferred: fulltext \u00b7 binlog off");
  o.dry_run = true;
  EXPECT_EQ(bk::restore_options_summary(false, o),
            "row counts \u00b7 DRY RUN \u00b7 indexes deferred: fulltext \u00b7 binlog off");
  // Resetting the options also clears dry_run, which would otherwise still add DRY RUN to the
  // summaries below.
  o = {};
  // Without row verification the text says "no row check" instead of leaving the part out, while
  // the checksum and binlog parts just disappear.
  o.checksum = o.verify_rows = o.skip_binlog = false;
  o.defer_indexes = tavix_core::backup::types::DeferIndexes::Off;
  EXPECT_EQ(bk::restore_options_summary(true, o), "no row check \u00b7 indexes deferred: off");
  o.defer_indexes = tavix_core::backup::types::DeferIndexes::All;
  EXPECT_EQ(bk::restore_options_summary(true, o), "no row check \u00b7 indexes deferred: all");
}

// Each record is copied from an earlier one and then changed, so an edit to backup reaches failed,
// empty_message and no_log, and one to restore reaches restore_to and interrupted.
TEST(RestoreLook, HistoryRows) {
  RunRecord backup = record("/dumps/shop-1");
  backup.scope = "shop";
  backup.connection_name = "Local";
  // The time is cut to minutes as written and the +01:00 is not applied, so the row shows 02:00.
  backup.started_at = "2025-03-01T02:00:59+01:00";
  // 61500 ms is 1 minute and 1.5 seconds, shown as "1m 01s" with the half second dropped.
  backup.duration_ms = 61500;
  // 153600 / 1024 is 150, shown as "150 KB" without a decimal, whereas the 1024 bytes used further
  // down become "1.0 KB".
  backup.bytes = 153600;
  backup.rows = 1200;
  backup.message = "ignored on success";
  backup.log_path = "/logs/1.log";
  RunRecord failed = backup;
  failed.status = job::RunStatus::Failed;
  failed.message = "Access denied";
  // With the three figures cleared, the second line must go straight from the time to the message,
  // with no empty separators between them.
  failed.duration_ms = failed.bytes = failed.rows = std::nullopt;
  RunRecord empty_message = failed;
  empty_message.message = "";
  RunRecord restore = record("/dumps/shop-1", job::JobKind::Restore, job::RunStatus::Running);
  restore.scope = "shop";
  restore.connection_name = "Staging";
  restore.started_at = "2025-03-01T03:00";
  RunRecord restore_to = restore;
  restore_to.status = job::RunStatus::Cancelled;
  restore_to.target_schemas = {"a", "b"};
  restore_to.bytes = 1023;
  RunRecord interrupted = restore_to;
  interrupted.status = job::RunStatus::Interrupted;
  interrupted.bytes = 1024;
  struct Case {
    const char* what;
    RunRecord r;
    bk::HistoryText text;
  };
  // The second line ends with the message only for a failed run that has one, otherwise with the
  // path. A cancelled run reads STOPPED, and only a failed one sets the last flag. A restore
  // without target names leaves its title ending in "/ ".
  const Case cases[] = {
      {"a succeeded backup shows its path",
       backup,
       {"shop \u00b7 Local", "SUCCEEDED",
        "2025-03-01 02:00 \u00b7 1m 01s \u00b7 150 KB \u00b7 1,200 rows  \u00b7  /dumps/shop-1", E::Success, false}},
      {"a failed run shows its message",
       failed,
       {"shop \u00b7 Local", "FAILED", "2025-03-01 02:00  \u00b7  Access denied", E::Danger, true}},
      {"an empty message shows the path",
       empty_message,
       {"shop \u00b7 Local", "FAILED", "2025-03-01 02:00  \u00b7  /dumps/shop-1", E::Danger, true}},
      {"a running restore without targets",
       restore,
       {"shop \u2192 Staging / ", "RUNNING", "2025-03-01 03:00  \u00b7  /dumps/shop-1", E::Accent, false}},
      {"a stopped restore with its targets",
       restore_to,
       {"shop \u2192 Staging / a, b", "STOPPED", "2025-03-01 03:00 \u00b7 1023 B  \u00b7  /dumps/shop-1", E::Warning,
        false}},
      {"an interrupted run",
       interrupted,
       {"shop \u2192 Staging / a, b", "INTERRUPTED", "2025-03-01 03:00 \u00b7 1.0 KB  \u00b7  /dumps/shop-1",
        E::Warning, false}},
  };
  for (const Case& c : cases) {
    const bk::HistoryText t = bk::history_text(c.r);
    EXPECT_EQ(t.title, c.text.title) << c.what;
    EXPECT_EQ(t.badge, c.text.badge) << c.what;
    EXPECT_EQ(t.second, c.text.second) << c.what;
    EXPECT_EQ(t.colour, c.text.colour) << c.what;
    EXPECT_EQ(t.failed, c.text.failed) << c.what;
  }

  // folder and log stand for whether the files exist, so no disk access is needed. The first flag
  // needs a succeeded backup whose folder is there, the second just the folder, and the third a
  // recorded log path that also exists.
  struct Buttons {
    const char* what;
    RunRecord r;
    bool folder;
    bool log;
    bk::HistoryButtons shown;
  };
  RunRecord no_log = backup;
  // With the path removed but log still true, the log button must stay off: there would be nothing
  // to open.
  no_log.log_path.reset();
  const Buttons buttons[] = {
      {"a backup with its files", backup, true, true, {true, true, true}},
      {"a backup whose folder is gone", backup, false, true, {false, false, true}},
      {"a backup whose log is gone", backup, true, false, {true, true, false}},
      {"no log recorded", no_log, true, true, {true, true, false}},
      {"a failed backup", failed, true, true, {false, true, true}},
      {"a restore without a log", restore, true, true, {false, true, false}},
  };
  for (const Buttons& b : buttons) EXPECT_EQ(bk::history_buttons(b.r, b.folder, b.log), b.shown) << b.what;
}

}  // namespace
