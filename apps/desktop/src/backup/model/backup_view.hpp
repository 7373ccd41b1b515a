#pragma once
// The Backup view's state: the Back Up form with its lists, selection,
// blockers and debounced preflight, the jobs it watches, the run history and
// the schedules list, and the 150 ms refresh loop. A plain class: the Qt tab
// forwards its inputs here and draws the fields; timers, runtime work and the
// platform come through `BackupExec`, so tests drive it without a window.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tavix/backup/db.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/backup/job.hpp"
#include "tavix/backup/os_timer.hpp"
#include "tavix/backup/preflight.hpp"
#include "tavix/backup/safety.hpp"
#include "tavix/backup/schedule/schedule.hpp"
#include "tavix/backup/shell.hpp"
#include "tavix/backup/types.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/lib/error.hpp"

namespace tavix::backup {

namespace types = tavix_core::backup::types;
namespace bdb = tavix_core::backup::db;
namespace preflight = tavix_core::backup::preflight;

/// The inner tabs, in their bar's order.
enum class BackupTab : std::uint8_t { BackUp = 0, Restore = 1, History = 2, Schedules = 3 };

/// What a backup covers in the form.
enum class ScopeKind : std::uint8_t { Everything = 0, Databases = 1, Tables = 2 };

/// The debounce of the backup preflight.
inline constexpr std::chrono::milliseconds kBackupPreflightDelay{350};
/// The debounce of the restore preflight.
inline constexpr std::chrono::milliseconds kRestorePreflightDelay{400};
/// The refresh loop's period; the schedules are re-read every 13 ticks on their tab.
inline constexpr std::chrono::milliseconds kRefreshPeriod{150};
inline constexpr std::uint32_t kScheduleTicks = 13;

/// The Back Up form.
struct BackupForm {
  std::optional<std::string> connection_id;
  std::vector<bdb::SchemaSize> databases;
  std::optional<std::string> databases_error;
  bool loading_databases = false;
  ScopeKind scope_kind = ScopeKind::Databases;
  std::set<std::string> selected_databases;
  std::optional<std::string> table_schema;
  std::vector<bdb::TableSize> tables;
  bool loading_tables = false;
  std::set<std::string> selected_tables;
  std::string filter;  // the scope list's search text
  std::filesystem::path folder;
  types::DumpOptions options;
  std::optional<preflight::Preflight> preflight;
  std::uint64_t preflight_generation = 0;
  bool preflight_running = false;
  bool override_blockers = false;
  bool options_open = false;
};

/// The Restore form's dump side: the dump opened, the databases chosen, the
/// target connection and name, and the stored options.
struct RestoreForm {
  std::optional<tavix_core::backup::dump_info::DumpInfo> dump;
  bool loading_dump = false;
  std::optional<std::string> dump_error;
  std::uint64_t dump_request = 0;  // the newest open_dump; older answers are dropped
  std::set<std::string> selected_databases;
  std::optional<std::string> connection_id;
  std::string name_input;
  std::string suggested_name;
  bool name_automatic = true;
  std::optional<std::string> pending_name;
  std::string confirm_input;
  std::string unlock_input;
  types::RestoreOptions options;
  std::optional<preflight::Preflight> preflight;
  std::optional<std::string> preflight_error;
  std::uint64_t preflight_generation = 0;  // the newest restore preflight; older answers are dropped
  bool preflight_running = false;
  bool fixing = false;  // local_infile's fix is under way
  bool override_blockers = false;
  bool allow_incomplete = false;
  bool options_open = false;
};

/// The restore options a form's switch toggles.
enum class RestoreSwitch : std::uint8_t {
  Checksum,
  RowCounts,
  DryRun,
  SkipBinlog,
  Users,
  IgnoreVersion,
  Analyze,
  StartOver
};

/// The repeat kind the editor's chips choose, in the order of the rule's forms.
enum class RepeatKind : std::uint8_t { Once = 0, Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4 };

/// The open schedule editor: the copy of the schedule it edits and the
/// texts of its inputs (kept when the kind changes).
struct Editor {
  tavix_core::backup::schedule::Schedule schedule;
  bool existing = false;
  std::string name_input;
  std::string date_input;
  std::string time_input;
  std::string minute_input;
  std::string day_input;
  std::string keep_input;
  std::set<std::uint32_t> days;
  RepeatKind kind = RepeatKind::Daily;
};

/// Whether a schedule runs: with a job of this process, elsewhere (another
/// process holds its lock, or this one before its job exists), or not.
struct RowRun {
  enum Kind : std::uint8_t { No, Here, Elsewhere } kind = No;
  std::shared_ptr<tavix_core::backup::job::Job> job;
};

/// The Schedules tab: its list, the launch agent's status, the pending
/// delete, the refresh loop's tick counter and the OS-timer switch at work.
struct SchedState {
  std::optional<Editor> editor;
  std::vector<tavix_core::backup::schedule::Schedule> schedules;
  std::optional<tavix_core::backup::os_timer::Status> timer;
  std::optional<std::string> confirm_delete;
  std::uint32_t tick = 0;
  bool timer_busy = false;
};

/// What a backup preflight is run with.
struct BackupPreflightArgs {
  types::Credentials credentials;
  std::filesystem::path folder;
  types::Scope scope;
  types::DumpOptions options;
};

/// The view's way to the world. Each callback runs on the UI thread and is
/// dropped when the view is gone.
class BackupExec {
 public:
  virtual ~BackupExec() = default;
  /// Calls `fn` once `delay` has passed.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  virtual void shell_info(std::function<void(tavix_core::Result<tavix_core::backup::shell::ShellInfo>)> done) = 0;
  /// The stored password of a profile, looked up off the UI thread.
  virtual void password(std::string profile_id, std::function<void(std::optional<std::string>)> done) = 0;
  /// The password the opened connection's session signs in with, asked on
  /// the runtime; none when it has none or can lend no connection. Without
  /// a session `done` is never called.
  virtual void session_password(std::function<void(std::optional<std::string>)> done) = 0;
  virtual void schemas(types::Credentials credentials,
                       std::function<void(tavix_core::Result<std::vector<bdb::SchemaSize>>)> done) = 0;
  virtual void tables(types::Credentials credentials, std::string schema,
                      std::function<void(tavix_core::Result<std::vector<bdb::TableSize>>)> done) = 0;
  virtual void backup_preflight(BackupPreflightArgs args,
                                std::function<void(tavix_core::Result<preflight::Preflight>)> done) = 0;
  virtual void timer_status(std::function<void(tavix_core::Result<tavix_core::backup::os_timer::Status>)> done) = 0;
  /// Installs (on) or removes the OS timer, then reads its status.
  virtual void switch_timer(
      bool on,
      std::function<void(tavix_core::Result<std::pair<std::string, tavix_core::backup::os_timer::Status>>)> done) = 0;
  /// "Run now": the forced manual run with its toasts; `done` when it is over.
  virtual void run_schedule(std::string id, std::function<void()> done) = 0;
  /// The schedule file's list for the timer's re-read: here at once, in the
  /// application off the UI thread.
  virtual void read_schedules(std::function<void(std::vector<tavix_core::backup::schedule::Schedule>)> done);
  /// Reads a dump folder off the UI thread.
  virtual void inspect(std::filesystem::path dir,
                       std::function<void(tavix_core::Result<tavix_core::backup::dump_info::DumpInfo>)> done) = 0;
  /// Asks for a folder with the confirm label ("Use Folder", "Open Dump");
  /// none when cancelled.
  virtual void pick_folder(std::string confirm, std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  virtual std::shared_ptr<tavix_core::backup::job::Job> start_backup(types::BackupRequest request) = 0;
  virtual void restore_preflight(types::Credentials credentials, tavix_core::backup::dump_info::DumpInfo dump,
                                 types::RestoreOptions options,
                                 std::function<void(tavix_core::Result<preflight::Preflight>)> done) = 0;
  /// Runs a check's fix on the target server.
  virtual void apply_fix(types::Credentials credentials, preflight::CheckFix fix,
                         std::function<void(tavix_core::Status)> done) = 0;
  virtual std::shared_ptr<tavix_core::backup::job::Job> start_restore(types::RestoreRequest request) = 0;
  /// Today's date as "YYYYMMDD", for restored copies' names.
  virtual std::string date_stamp() = 0;
  /// TAVIX_DEV_AUTOPILOT in a developer build; none elsewhere.
  virtual std::optional<std::string> autopilot() { return std::nullopt; }
  virtual void reveal(const std::filesystem::path& path) = 0;
  /// A BackupEvent: a toast.
  virtual void event(std::string text) = 0;
  virtual void redraw() = 0;
};

class BackupView {
 public:
  /// The view of the connection the tab was opened from (`opened`, with the
  /// session's profile), reading "backup-ui.json", the run history and the
  /// process's jobs, and starting the shell probe, the password look-ups
  /// (the store's and the session's), the database list (at once without
  /// an opened connection, else once the session answers) and the launch
  /// agent's status.
  BackupView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
             std::optional<tavix_core::config::ConnectionConfig> opened, std::shared_ptr<BackupExec> exec);

  BackupTab tab = BackupTab::BackUp;
  BackupForm backup;
  RestoreForm restore;
  SchedState schedules;
  std::vector<tavix_core::backup::history::RunRecord> history;
  std::optional<std::variant<tavix_core::backup::shell::ShellInfo, std::string>> shell;
  std::shared_ptr<tavix_core::backup::job::Job> backup_job;
  std::shared_ptr<tavix_core::backup::job::Job> restore_job;
  /// (profile id, database) of the last restore started.
  std::optional<std::pair<std::string, std::string>> last_restore_target;
  std::uint64_t job_revision = 0;
  std::string password_input;
  /// The password the opened connection's session signs in with, once it answered.
  std::optional<std::string> session_password;
  bool log_open = false;
  bool checks_open = false;
  /// Opens a restored database (profile id, database) in the workspace; unset
  /// when the view is not in one.
  std::function<void(std::string, std::string)> open_database;

  /// Shows an inner tab; Schedules re-reads the schedules, History the history.
  void set_tab(BackupTab t);
  /// Shows the path in the file manager, or the toast "{} no longer exists".
  void reveal(const std::filesystem::path& path);
  /// One turn of the refresh loop; true when the view should be redrawn.
  bool refresh();

  /// MySQL profiles: the store's, the opened one first when the store lost it.
  std::vector<tavix_core::config::ConnectionConfig> connections() const;
  std::optional<tavix_core::config::ConnectionConfig> config(const std::optional<std::string>& id) const;
  /// The profile with its password: the opened session's, the stored one
  /// (looked up off the UI thread), the typed one, else empty when the
  /// profile saves its password and is still stored.
  std::optional<types::Credentials> credentials(const std::optional<std::string>& id) const;
  std::optional<types::Scope> scope() const;
  /// Why Back Up cannot start now, in order; empty when it can.
  std::vector<std::string> backup_blockers() const;

  /// Chooses the Back Up connection: resets its lists and loads them.
  void choose_connection(std::optional<std::string> id);
  /// (Re)loads the databases of the form's connection.
  void load_schemas();
  /// Chooses the tables scope's database and loads its tables.
  void set_table_schema(std::string schema);
  /// Presets one database of a profile (the workspace's "Back Up Database…").
  void backup_schema(std::string profile_id, std::string database);
  /// Scope and option changes made by the form's controls.
  void set_scope_kind(ScopeKind kind);
  void toggle_database(const std::string& name);
  void toggle_table(const std::string& name);
  /// "Select all" / "Clear" over the listed non-system databases matching the filter.
  void select_all_databases(bool on);
  /// The Back Up form's options: stored, the preflight rerun when `rerun`.
  void set_options(types::DumpOptions options, bool rerun);
  void toggle_options_open();
  void toggle_override_blockers();
  /// "Show": the destination folder created (a failure is ignored), then revealed.
  void show_backup_folder();
  /// The scope list's search text.
  void set_filter(std::string text);
  /// The typed password (both forms).
  void set_password(std::string text);
  void pick_folder();
  void start_backup();

  /// Reads a dump folder for the Restore form; only the newest read is applied.
  void open_dump(std::filesystem::path dir);
  /// "Open folder…": asks for a folder ("Open Dump") and opens it.
  void pick_dump();
  /// Chooses the restore target connection.
  void set_restore_conn(std::string id);
  /// The options a restore would run with now: the name of a one-database
  /// dump, or the chosen databases (none when all are chosen).
  types::RestoreOptions restore_options() const;
  /// Adds or removes one database of a multi-database dump.
  void toggle_restore_database(const std::string& name);
  void set_restore_mode(types::RestoreMode mode);
  /// Toggles one option switch; the checksum and users switches do nothing
  /// when the dump holds none.
  void toggle_restore(RestoreSwitch which);
  /// The typed target name; it stays automatic while it equals the suggestion.
  void set_restore_name(std::string text);

  /// Asks for a restore preflight after the quiet period; of several
  /// requests within it only the last runs.
  void schedule_restore_preflight();
  /// Runs the restore preflight now, when a dump and credentials are there;
  /// an answer is stored only when no newer request came meanwhile.
  void run_restore_preflight();
  /// A check's fix button: the version and binary-log fixes change the
  /// stored options, the local_infile fix runs on the server.
  void fix_restore(preflight::CheckFix fix);
  /// "SET GLOBAL local_infile = ON" on the target, then a preflight at once.
  void apply_fix();
  /// The verdict on the form; none without a dump or a known target.
  std::optional<tavix_core::backup::safety::Verdict> safety() const;
  /// Proposes a free name for a one-database dump while the name is
  /// automatic, and asks for a restore preflight.
  void suggest_name();
  /// Starts the restore when the verdict allows it and none runs.
  void start_restore();

  /// The schedule editor.
  /// A new schedule of the Back Up tab's connection and scope, or a toast.
  void schedule_selection();
  void open_editor(tavix_core::backup::schedule::Schedule schedule, bool existing);
  /// The schedule the inputs describe, or the first problem's text.
  std::variant<tavix_core::backup::schedule::Schedule, std::string> editor_schedule() const;
  /// "Never runs", "Runs {}", "Next {}, then {}", or the problem (second true).
  std::pair<std::string, bool> editor_preview() const;
  /// "Use Back Up selection".
  void use_backup_selection();
  void save_editor();
  void cancel_editor();

  /// Rows of the Schedules tab.
  RowRun row_run(const tavix_core::backup::schedule::Schedule& s) const;
  /// "{connection} · {scope} · {rule} · {status}[ · last {label} {age}{, size}]".
  std::string row_summary(const tavix_core::backup::schedule::Schedule& s,
                          const tavix_core::timefmt::ZonedTime& now) const;
  /// The row's switch: stores the state (a failure is a toast) and re-reads.
  void set_schedule_enabled(const std::string& id, bool on);
  /// "s-watch": the Back Up tab's job view shows the schedule's job.
  void watch_schedule(std::shared_ptr<tavix_core::backup::job::Job> job);
  /// "s-edit": opens the stored schedule, when it still exists.
  void edit_schedule(const std::string& id);

  /// The job view's actions: Stop asks the shown job of that side to stop;
  /// the headers fold and unfold; "Restore this…" opens the dump on the
  /// Restore tab; "New Backup" and "Done" drop the job and reload the history.
  void stop_job(bool restore_side);
  void toggle_log();
  void toggle_checks();
  void restore_this(std::filesystem::path dump_dir);
  void dismiss_job(bool restore_side);

  /// Schedules tab actions.
  void refresh_timer_status();
  /// Switches the OS timer; ignored while a switch is under way.
  void toggle_os_timer(bool on);
  void run_schedule_now(std::string id);
  /// "Choose…" of the editor: its schedule's folder.
  void pick_schedule_folder();
  /// The first click arms the row, a second one on it deletes.
  void delete_schedule(std::string id);

  /// Asks for a preflight of the form as it will be after the debounce.
  void schedule_backup_preflight();
  void run_backup_preflight();

  /// The store's answer for a profile's password, as looked up off the UI
  /// thread: none while it has not answered, else the password or a miss.
  std::optional<std::optional<std::string>> stored_password(const std::optional<std::string>& id) const;

 private:
  void look_up_password(const std::optional<std::string>& id);
  void redraw() { exec_->redraw(); }
  /// Replaces `schedules` with the file's list at once; a re-read of the
  /// timer still under way then no longer applies.
  void reload_schedules();
  std::uint64_t schedule_reads_ = 0;
  bool refreshing_ = false;
  bool schedules_arrived_ = false;

  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
  std::optional<tavix_core::config::ConnectionConfig> opened_;
  std::shared_ptr<BackupExec> exec_;
  std::map<std::string, std::optional<std::string>, std::less<>> looked_up_;
};

}  // namespace tavix::backup
