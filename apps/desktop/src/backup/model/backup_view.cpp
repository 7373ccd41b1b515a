/*
 * Runs the state behind the Back Up and Restore forms: form inputs change fields here, slow work
 * goes out through `exec_`, and its answers come back as callbacks that write the fields and ask
 * for a redraw. For a backup the path is connection, password look-up, database list, debounced
 * preflight, then start. Answers may arrive late or out of order, so the look-ups, lists, dump
 * reads and preflights carry the id or counter they were asked with and are compared with the
 * current one before they are applied. `refresh()` is polled and picks up job progress and
 * schedule file changes.
 */
#include "backup/model/backup_view.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "backup/model/autopilot.hpp"
#include "backup/model/prefs.hpp"
#include "backup/model/search.hpp"
#include "tavix/backup/folders.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::backup {

namespace job = tavix_core::backup::job;
namespace history = tavix_core::backup::history;
namespace fs = std::filesystem;
using tavix_core::config::ConnectionConfig;

// The form is filled before any request goes out, because a callback may read it as soon as it
// runs. The session and store passwords are asked for separately and can answer in either order;
// each answer loads the databases again with whatever `credentials()` then prefers.
BackupView::BackupView(std::shared_ptr<tavix_core::config::ConnectionStore> store,
                       std::optional<ConnectionConfig> opened, std::shared_ptr<BackupExec> exec)
    : store_(std::move(store)), opened_(std::move(opened)), exec_(std::move(exec)) {
  backup.folder = load_prefs().folder.value_or(tavix_core::backup::default_folder());
  if (opened_) {
    backup.connection_id = opened_->id;
    restore.connection_id = opened_->id;
    // A connection opened on database "shop" starts with {"shop"} selected. With a system schema
    // or no database the selection stays empty, and `scope()` yields none until something is
    // picked.
    if (!opened_->database.empty() && !bdb::is_system_schema(opened_->database))
      backup.selected_databases = {opened_->database};
  }
  backup.scope_kind = ScopeKind::Databases;
  history = history::load();
  // Takes over jobs this process already has, so a reopened view shows them. If several of one
  // kind are listed, the last one wins.
  for (const auto& j : job::jobs()) (j->kind() == job::JobKind::Backup ? backup_job : restore_job) = j;

  // `shell` has three states: unset until the answer, the shell's info, or an error text that
  // `backup_blockers()` passes on as it is.
  exec_->shell_info([this](tavix_core::Result<tavix_core::backup::shell::ShellInfo> r) {
    if (r)
      shell = std::move(*r);
    else
      shell = r.error().text();
    redraw();
  });
  look_up_password(backup.connection_id);
  if (opened_) {
    exec_->session_password([this](std::optional<std::string> found) {
      session_password = std::move(found);
      load_schemas();
      schedule_restore_preflight();
    });
  }
  refresh_timer_status();
}

// Without an id this goes straight to `load_schemas()`, which finds no credentials and returns.
void BackupView::look_up_password(const std::optional<std::string>& id) {
  if (!id) {
    load_schemas();
    return;
  }
  // Each pick asks again: the store may have learnt the password since.
  const std::string& asked = *id;
  // Until the new answer arrives, `stored_password()` reports "not answered" and `credentials()`
  // falls through to its later sources.
  looked_up_.erase(asked);
  // The capture holds its own copy of the string. `id` may refer to the form's field, which can
  // change before the answer comes, and the comparisons below need the id that was asked.
  exec_->password(asked, [this, asked](std::optional<std::string> found) {
    looked_up_[asked] = std::move(found);
    // One answer can serve both forms when they point at the same profile, which is why
    // `set_restore_conn()` skips a second look-up.
    if (backup.connection_id == asked) load_schemas();
    if (restore.connection_id == asked) schedule_restore_preflight();
  });
}

std::optional<std::optional<std::string>> BackupView::stored_password(const std::optional<std::string>& id) const {
  const auto it = looked_up_.find(id.value_or(std::string()));
  if (it == looked_up_.end()) return std::nullopt;
  return it->second;
}

void BackupView::set_tab(BackupTab t) {
  tab = t;
  // Read at once, since the timer's own re-read may be up to 13 ticks of 150 ms, about 2 seconds,
  // away.
  if (t == BackupTab::Schedules) reload_schedules();
  if (t == BackupTab::History) history = history::load();
  redraw();
}

void BackupView::reveal(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  // The `error_code` overloads report a failure instead of throwing, so a path that cannot be
  // examined is treated like one that is gone.
  if (ec || !fs::exists(path, ec)) {
    exec_->event(fmt::format("{} no longer exists",
                             tavix_core::chars::utf8_lossy(path.native(), tavix_core::chars::Lossy::EachByte)));
    return;
  }
  exec_->reveal(path);
}

// This default calls `done` before it returns, the case `refresh()` recognises by `refreshing_`.
void BackupExec::read_schedules(std::function<void(std::vector<tavix_core::backup::schedule::Schedule>)> done) {
  done(tavix_core::backup::schedule::read_file());
}

void BackupView::reload_schedules() {
  schedules.schedules = tavix_core::backup::schedule::read_file();
  // Makes a timer read under way stale: if read 4 is pending, the counter moves to 5 and answer 4
  // is dropped.
  ++schedule_reads_;
}

bool BackupView::refresh() {
  bool draw = false;
  // Tells the callback below whether it runs inside this call. Inside, the redraw is reported
  // through the return value; later, it has to ask for one itself.
  refreshing_ = true;
  if (tab == BackupTab::Schedules) {
    ++schedules.tick;
    if (schedules.tick % kScheduleTicks == 0) {
      // The list is drawn again only when the file changed it; an answer
      // that comes after the tick asks for its own redraw.
      exec_->read_schedules([this, read = ++schedule_reads_](std::vector<tavix_core::backup::schedule::Schedule> list) {
        if (read != schedule_reads_ || list == schedules.schedules) return;
        schedules.schedules = std::move(list);
        if (refreshing_)
          schedules_arrived_ = true;
        else
          redraw();
      });
      // Reads and clears the flag in one step, so one arrival causes one redraw.
      if (std::exchange(schedules_arrived_, false)) draw = true;
    }
  }
  refreshing_ = false;
  // A missing job counts as 0, so a job appearing, advancing or being dropped shows up as a change
  // of the sum.
  const std::uint64_t revision =
      (backup_job ? backup_job->revision() : 0) + (restore_job ? restore_job->revision() : 0);
  if (revision != job_revision) {
    job_revision = revision;
    // Also a job that ended before the first tick saw it run.
    const bool running = (backup_job && backup_job->is_running()) || (restore_job && restore_job->is_running());
    // The history file is left alone while a job runs and is read again on the first change seen
    // with both idle.
    if (!running) history = history::load();
    draw = true;
  }
  if (autopilot_step(*this, exec_->autopilot())) draw = true;
  return draw;
}

std::vector<ConnectionConfig> BackupView::connections() const {
  std::vector<ConnectionConfig> all = store_->list();
  if (opened_ && std::none_of(all.begin(), all.end(), [&](const ConnectionConfig& c) { return c.id == opened_->id; }))
    all.insert(all.begin(), *opened_);
  // Filtering comes after the insert, so an opened connection with another driver is dropped too.
  std::erase_if(all, [](const ConnectionConfig& c) { return c.driver != tavix_core::config::Driver::Mysql; });
  return all;
}

std::optional<ConnectionConfig> BackupView::config(const std::optional<std::string>& id) const {
  if (!id) return std::nullopt;
  for (auto& c : connections())
    if (c.id == *id) return c;
  return std::nullopt;
}

// The order of the checks is the order of preference. None means nothing can be tried yet, and
// callers then skip their request instead of sending it without a password.
std::optional<types::Credentials> BackupView::credentials(const std::optional<std::string>& id) const {
  auto profile = config(id);
  if (!profile) return std::nullopt;
  // The session's password counts for the opened profile alone; the Restore form may target a
  // different one.
  if (opened_ && session_password && opened_->id == profile->id) return types::Credentials{*profile, *session_password};
  // Both levels are tested: the look-up has answered, and it found a password. A miss goes on to
  // the typed one.
  if (const auto stored = stored_password(profile->id); stored && *stored)
    return types::Credentials{*profile, **stored};
  if (!password_input.empty()) return types::Credentials{*profile, password_input};
  // `config()` can also return the opened profile after the store lost it, so the store is asked
  // again before an empty password is accepted.
  if (profile->save_password && store_->get(profile->id)) return types::Credentials{*profile, std::string()};
  return std::nullopt;
}

// None means the selection is incomplete for the chosen kind. The selections of the other kinds
// are kept but not used.
std::optional<types::Scope> BackupView::scope() const {
  switch (backup.scope_kind) {
    case ScopeKind::Everything:
      return types::Scope::instance();
    case ScopeKind::Databases:
      if (backup.selected_databases.empty()) return std::nullopt;
      return types::Scope::of_schemas({backup.selected_databases.begin(), backup.selected_databases.end()});
    case ScopeKind::Tables:
      if (!backup.table_schema || backup.selected_tables.empty()) return std::nullopt;
      return types::Scope::of_tables(*backup.table_schema,
                                     {backup.selected_tables.begin(), backup.selected_tables.end()});
  }
  return std::nullopt;
}

std::vector<std::string> BackupView::backup_blockers() const {
  std::vector<std::string> out;
  if (!backup.connection_id) out.emplace_back("Pick a connection");
  const auto sc = scope();
  if (!sc)
    out.emplace_back(backup.scope_kind == ScopeKind::Tables ? "Pick a database and at least one table"
                                                            : "Pick at least one database");
  // A probe that has not answered yet adds no blocker; only its error text does.
  if (shell)
    if (const auto* error = std::get_if<std::string>(&*shell)) out.push_back(*error);
  if (!backup.preflight) {
    // Without a scope no preflight can run, and the line above already names what to pick, so
    // waiting is not mentioned as well.
    if (sc) out.emplace_back("Waiting for the preflight checks");
  } else {
    // Level 3 is the blocking level here: two such checks give "Preflight found 2 blocking
    // problem(s)". The override silences this line and no other.
    const auto n = std::count_if(backup.preflight->checks.begin(), backup.preflight->checks.end(),
                                 [](const preflight::Check& c) { return c.level == 3; });
    if (n > 0 && !backup.override_blockers) out.push_back(fmt::format("Preflight found {} blocking problem(s)", n));
  }
  if (backup_job && backup_job->is_running()) out.emplace_back("A backup is already running");
  return out;
}

// Clears what belonged to the old connection's server; folder, options and filter stay. The lists
// are cleared before the look-up, whose answer starts the reload.
void BackupView::choose_connection(std::optional<std::string> id) {
  backup.connection_id = std::move(id);
  backup.databases.clear();
  backup.selected_databases.clear();
  backup.tables.clear();
  backup.selected_tables.clear();
  backup.table_schema.reset();
  backup.preflight.reset();
  look_up_password(backup.connection_id);
  redraw();
}

void BackupView::load_schemas() {
  auto creds = credentials(backup.connection_id);
  if (!creds) return;
  backup.loading_databases = true;
  backup.databases_error.reset();
  // Copied before `creds` is moved into the request, because both the callback and its comparison
  // need it.
  const std::string asked = creds->profile.id;
  exec_->schemas(std::move(*creds), [this, asked](tavix_core::Result<std::vector<bdb::SchemaSize>> r) {
    // An answer for a connection the form has left is not this form's.
    if (backup.connection_id != asked) return;
    backup.loading_databases = false;
    if (r) {
      backup.databases = std::move(*r);
      // Drops selected names the server does not list: {"shop", "old"} against a list holding just
      // "shop" leaves {"shop"}. This also checks the database preselected by the constructor.
      std::erase_if(backup.selected_databases, [&](const std::string& name) {
        return std::none_of(backup.databases.begin(), backup.databases.end(),
                            [&](const bdb::SchemaSize& s) { return s.name == name; });
      });
      // The opened connection's database is the Tables scope's first pick,
      // with its table list loaded as if the user had picked it.
      if (!backup.table_schema && opened_ && opened_->id == asked)
        for (const auto& s : backup.databases)
          if (s.name == opened_->database) {
            // Reached only while no schema is chosen, since `set_table_schema()` clears the
            // selected tables and a reload would otherwise wipe the user's picks.
            set_table_schema(s.name);
            break;
          }
    } else {
      backup.databases_error = r.error().text();
    }
    schedule_backup_preflight();
    redraw();
  });
  redraw();
}

void BackupView::set_table_schema(std::string schema) {
  auto creds = credentials(backup.connection_id);
  if (!creds) return;
  backup.table_schema = schema;
  backup.tables.clear();
  backup.selected_tables.clear();
  backup.loading_tables = true;
  const std::string asked = creds->profile.id;
  exec_->tables(std::move(*creds), schema, [this, asked, schema](tavix_core::Result<std::vector<bdb::TableSize>> r) {
    // Both must still match: picking schema "a" and then "b" on one connection drops the answer
    // for "a", even if it arrives last.
    if (backup.connection_id != asked || backup.table_schema != schema) return;
    backup.loading_tables = false;
    if (r) backup.tables = std::move(*r);
    schedule_backup_preflight();
    redraw();
  });
  redraw();
}

void BackupView::backup_schema(std::string profile_id, std::string database) {
  tab = BackupTab::BackUp;
  if (backup.connection_id != profile_id) {
    backup.connection_id = profile_id;
    backup.databases.clear();
  }
  backup.scope_kind = ScopeKind::Databases;
  // Set before the load, whose answer then keeps the name if the server lists it.
  backup.selected_databases = {std::move(database)};
  load_schemas();
  redraw();
}

void BackupView::set_scope_kind(ScopeKind kind) {
  backup.scope_kind = kind;
  schedule_backup_preflight();
  redraw();
}

void BackupView::toggle_database(const std::string& name) {
  // `erase` returns how many names it removed; 0 means the name was not selected, so it is added.
  if (!backup.selected_databases.erase(name)) backup.selected_databases.insert(name);
  schedule_backup_preflight();
  redraw();
}

void BackupView::toggle_table(const std::string& name) {
  if (!backup.selected_tables.erase(name)) backup.selected_tables.insert(name);
  schedule_backup_preflight();
  redraw();
}

void BackupView::select_all_databases(bool on) {
  // Works on the rows the filter shows. With "a" and "b" selected and just "a" visible, clearing
  // leaves "b" selected.
  for (const bdb::SchemaSize* s : visible_databases(backup.databases, backup.filter)) {
    if (on)
      backup.selected_databases.insert(s->name);
    else
      backup.selected_databases.erase(s->name);
  }
  schedule_backup_preflight();
  redraw();
}

void BackupView::set_filter(std::string text) {
  backup.filter = std::move(text);
  redraw();
}

void BackupView::set_password(std::string text) {
  password_input = std::move(text);
  // Either form may fall back to the typed password, so both are checked again. The debounce turns
  // a burst of keystrokes into one run per form.
  schedule_backup_preflight();
  schedule_restore_preflight();
  redraw();
}

void BackupView::pick_folder() {
  exec_->pick_folder("Use Folder", [this](std::optional<fs::path> chosen) {
    // A cancelled dialog leaves the folder and the saved preference as they were.
    if (!chosen || chosen->empty()) return;
    backup.folder = *chosen;
    save_prefs({backup.folder});
    schedule_backup_preflight();
    redraw();
  });
}

void BackupView::start_backup() {
  // Checked again here, so a call that does not come from an enabled button cannot start a second
  // backup beside a running one.
  if (!backup_blockers().empty()) return;
  auto creds = credentials(backup.connection_id);
  auto sc = scope();
  // The blockers do not cover missing credentials, so those are tested separately before the
  // request is built.
  if (!creds || !sc) return;
  save_prefs({backup.folder});
  types::BackupRequest request;
  request.credentials = std::move(*creds);
  request.destination = backup.folder;
  request.options = backup.options;
  request.scope = std::move(*sc);
  request.native = false;
  backup_job = exec_->start_backup(std::move(request));
  log_open = false;
  redraw();
}

void BackupView::open_dump(fs::path dir) {
  restore.loading_dump = true;
  restore.dump_error.reset();
  // Consent to an incomplete dump was given for the previous folder and does not carry over.
  restore.allow_incomplete = false;
  const std::uint64_t request = ++restore.dump_request;
  exec_->inspect(std::move(dir), [this, request](tavix_core::Result<tavix_core::backup::dump_info::DumpInfo> r) {
    // A slower read of an earlier folder never replaces the one picked last.
    if (restore.dump_request != request) return;
    restore.loading_dump = false;
    if (!r) {
      restore.dump.reset();
      restore.dump_error = r.error().text();
    } else {
      // Taken before `*r` is moved into the form. Selecting all of them makes `restore_options()`
      // send an empty list, which stands for the whole dump.
      const auto names = r->schema_names();
      restore.selected_databases = {names.begin(), names.end()};
      restore.dump = std::move(*r);
      restore.name_automatic = true;
      // The old checks described another dump. `suggest_name()` then asks for new ones, and reads
      // the dump, so it has to come after the dump is stored.
      restore.preflight.reset();
      suggest_name();
    }
    redraw();
  });
  redraw();
}

void BackupView::pick_dump() {
  exec_->pick_folder("Open Dump", [this](std::optional<fs::path> chosen) {
    if (chosen && !chosen->empty()) open_dump(*chosen);
  });
}

void BackupView::set_restore_conn(std::string id) {
  restore.connection_id = std::move(id);
  // When both forms share the connection, its look-up was already made for the Back Up form and
  // its entry is reused.
  if (restore.connection_id != backup.connection_id) look_up_password(restore.connection_id);
  restore.preflight.reset();
  // A name typed for the previous target is given up, which lets `suggest_name()` propose one
  // again.
  restore.name_automatic = true;
  suggest_name();
  redraw();
}

// Builds a copy, leaving the stored options untouched. `name` and `schemas` exclude each other: a
// one-database dump gets the trimmed name and no list, any other gets no name.
types::RestoreOptions BackupView::restore_options() const {
  types::RestoreOptions o = restore.options;
  if (!restore.dump) return o;
  const std::size_t listed = restore.dump->schemas.size();
  if (listed == 1) {
    o.name = std::string(tavix_core::chars::trim_space(restore.name_input));
    o.schemas.clear();
  } else {
    o.name.clear();
    // With three databases in the dump, selecting all three sends an empty list, while selecting
    // two sends those two names.
    if (restore.selected_databases.size() == listed)
      o.schemas.clear();
    else
      o.schemas.assign(restore.selected_databases.begin(), restore.selected_databases.end());
  }
  return o;
}

void BackupView::toggle_restore_database(const std::string& name) {
  if (!restore.selected_databases.erase(name)) restore.selected_databases.insert(name);
  schedule_restore_preflight();
  redraw();
}

void BackupView::set_restore_mode(types::RestoreMode mode) {
  restore.options.mode = mode;
  schedule_restore_preflight();
  redraw();
}

void BackupView::toggle_restore(RestoreSwitch which) {
  auto& o = restore.options;
  switch (which) {
    case RestoreSwitch::Checksum:
      // Returns before the preflight and redraw, since nothing changed. With no dump open the
      // switch still works, as there is nothing yet to contradict it.
      if (restore.dump && !restore.dump->checksums) return;
      o.checksum = !o.checksum;
      break;
    case RestoreSwitch::RowCounts:
      o.verify_rows = !o.verify_rows;
      break;
    case RestoreSwitch::DryRun:
      o.dry_run = !o.dry_run;
      break;
    case RestoreSwitch::SkipBinlog:
      o.skip_binlog = !o.skip_binlog;
      break;
    case RestoreSwitch::Users:
      if (restore.dump && !restore.dump->users) return;
      o.load_users = !o.load_users;
      break;
    case RestoreSwitch::IgnoreVersion:
      o.ignore_version = !o.ignore_version;
      break;
    case RestoreSwitch::Analyze:
      o.analyze = !o.analyze;
      break;
    case RestoreSwitch::StartOver:
      o.reset_progress = !o.reset_progress;
      break;
  }
  schedule_restore_preflight();
  redraw();
}

void BackupView::set_restore_name(std::string text) {
  restore.name_input = std::move(text);
  // Typing the suggestion back in makes the name automatic again, so a later suggestion may
  // replace it.
  restore.name_automatic = restore.name_input == restore.suggested_name;
  schedule_restore_preflight();
  redraw();
}

// Three changes within 350 ms might take generations 5, 6 and 7; when their timers fire, 5 and 6
// no longer match and just 7 runs. Raising the number also outdates a preflight already under way,
// whose answer is then ignored.
void BackupView::schedule_backup_preflight() {
  const std::uint64_t g = ++backup.preflight_generation;
  exec_->after(kBackupPreflightDelay, [this, g] {
    if (backup.preflight_generation == g) run_backup_preflight();
  });
}

void BackupView::run_backup_preflight() {
  auto creds = credentials(backup.connection_id);
  auto sc = scope();
  if (!creds || !sc) {
    // Clearing the result keeps checks made for an earlier selection from letting a backup start.
    backup.preflight.reset();
    redraw();
    return;
  }
  // Read without raising it: the number identifies the form's state as of the last change, and any
  // later change makes this answer stale.
  const std::uint64_t g = backup.preflight_generation;
  backup.preflight_running = true;
  exec_->backup_preflight({std::move(*creds), backup.folder, std::move(*sc), backup.options},
                          [this, g](tavix_core::Result<preflight::Preflight> r) {
                            if (backup.preflight_generation != g) return;
                            backup.preflight_running = false;
                            if (r) backup.preflight = std::move(*r);
                            redraw();
                          });
  redraw();
}

}  // namespace tavix::backup
