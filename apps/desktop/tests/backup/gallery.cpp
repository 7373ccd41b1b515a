/*
 * Renders the backup tab in its four states to PNG files, from sample data that lives in a
 * temporary folder. The environment variables are pointed at that folder first, then the runs,
 * schedules and connections are stored, and then the tab is built on top of them. After its
 * start-up work has settled, parts of the view are overwritten with fixed values, so the pictures
 * do not depend on the machine's own MySQL Shell or servers. Each picture is taken after a sync, a
 * wait for the file checks and a second sync.
 */
#include "gallery.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fstream>

#include "backup/backup_tab.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/backup/schedule/schedule.hpp"
#include "tavix/backup/schedule/store.hpp"
#include "tavix/config_store/connection_store.hpp"
#include "tavix/secret/secret_store.hpp"

namespace tavix::backup {

namespace {

namespace job = tavix_core::backup::job;
namespace history = tavix_core::backup::history;
using tavix_core::config::ConnectionConfig;

ConnectionConfig profile(const char* id, const char* name, tavix_core::config::Environment env) {
  ConnectionConfig c;
  c.id = id;
  c.name = name;
  c.driver = tavix_core::config::Driver::Mysql;
  c.host = "127.0.0.1";
  c.port = 3306;
  c.user = "app";
  c.environment = env;
  c.save_password = true;
  return c;
}

// Duration, size and row count are the same for each run; a caller that needs something else
// changes the record afterwards, as the failed run does.
history::RunRecord run(const std::string& id, job::JobKind kind, job::RunStatus status, const std::string& path,
                       const char* scope, const char* connection, const char* started) {
  history::RunRecord r;
  r.id = id;
  r.kind = kind;
  r.status = status;
  r.path = path;
  r.scope = scope;
  r.connection_name = connection;
  r.started_at = started;
  r.duration_ms = 42'000;
  r.bytes = 18'400'000;
  r.rows = 125'400;
  return r;
}

// Waits while the event loop keeps running, so timers, painting and answers from other threads get
// through; a plain sleep would hold them all up. It may run slightly longer than asked if a
// handler is slow.
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Matches the sample run for the same folder: the tables add up to 98,000 + 21,000 + 6,400 =
// 125,400 rows, and the size on disk is the run's 18,400,000 bytes.
tavix_core::backup::dump_info::DumpInfo shop_dump(const std::string& path) {
  tavix_core::backup::dump_info::DumpInfo d;
  d.path = path;
  tavix_core::backup::dump_info::DumpSchema s;
  s.name = "shop";
  // The first element spells out std::pair and so fixes the type for the list; the others may then
  // be plain braces.
  for (auto [name, rows] : {std::pair{"orders", 98'000ull}, {"customers", 21'000ull}, {"products", 6'400ull}})
    s.tables.push_back({rows, rows * 120, name});
  d.schemas.push_back(s);
  d.server_version = "8.4.0";
  d.host = "db.local";
  d.port = 3306;
  d.begin = "2025-03-01 02:00:12";
  d.checksums = true;
  d.complete = true;
  d.data_bytes = 15'120'000;
  d.size_on_disk = 18'400'000;
  return d;
}

}  // namespace

// Returns the paths of the pictures that were written, or an empty list if the temporary folder or
// the output folder cannot be made.
QStringList save_backup_gallery(const QString& dir) {
  QTemporaryDir home;
  if (!home.isValid() || !QDir().mkpath(dir)) return {};
  const std::string base = home.path().toStdString();
  // Both variables must be set before the first upsert or save below, or the sample data would not
  // go to the temporary folder.
  qputenv("TAVIX_BACKUP_HISTORY", QByteArray::fromStdString(base + "/history.json"));
  qputenv("TAVIX_SCHEDULES", QByteArray::fromStdString(base + "/schedules.json"));
  // These folders are really created because the tab checks the disk for them. The failed run
  // below points to "/gone" instead, which is never made.
  std::vector<std::string> folders;
  for (const char* name : {"shop-20250301-0200", "shop-20250228-0200", "crm-20250227-2300"}) {
    folders.push_back(base + "/" + name);
    QDir().mkpath(QString::fromStdString(folders.back()));
  }
  (void)history::upsert(run("1", job::JobKind::Backup, job::RunStatus::Succeeded, folders[2], "crm", "Local MySQL",
                            "2025-02-27T23:00:04+01:00"));
  (void)history::upsert(run("2", job::JobKind::Backup, job::RunStatus::Succeeded, folders[1], "shop", "Local MySQL",
                            "2025-02-28T02:00:03+01:00"));
  auto failed = run("3", job::JobKind::Backup, job::RunStatus::Failed, base + "/gone", "billing", "Staging",
                    "2025-02-28T09:12:40+01:00");
  failed.message = "Access denied for user 'app'@'10.0.0.4' to database 'billing'";
  // A run that failed has no size or row count to show, so the shared sample values are cleared.
  failed.bytes = failed.rows = std::nullopt;
  (void)history::upsert(failed);
  (void)history::upsert(run("4", job::JobKind::Backup, job::RunStatus::Succeeded, folders[0], "shop", "Local MySQL",
                            "2025-03-01T02:00:12+01:00"));
  auto restored = run("5", job::JobKind::Restore, job::RunStatus::Succeeded, folders[0], "shop", "Staging",
                      "2025-03-01T08:30:00+01:00");
  restored.target_schemas = {"shop_restored_20250301"};
  (void)history::upsert(restored);

  namespace schedule = tavix_core::backup::schedule;
  // The connection id has to match one of the profiles saved further down, "local" or "staging".
  auto planned = [&](const char* name, const char* conn_id, const char* conn_name, const char* database) {
    auto s = schedule::Schedule::make_default();
    s.name = name;
    s.connection_id = conn_id;
    s.connection_name = conn_name;
    s.scope = tavix_core::backup::types::Scope::of_schemas({database});
    s.folder = base;
    return s;
  };
  auto nightly = planned("shop nightly", "local", "Local MySQL", "shop");
  nightly.keep_last = 7;
  // Refers to the run with id "4" and its folder, so the schedule's last run and the row in
  // History describe the same backup.
  nightly.last =
      schedule::LastRun{nightly.created_at, job::RunStatus::Succeeded, {}, "4", folders[0], 18'400'000, "app"};
  (void)schedule::save(nightly);
  auto weekly = planned("crm weekly", "staging", "Staging", "crm");
  weekly.repeat.rule = schedule::Repeat::Weekly{{5, 6}, std::chrono::hours{9}};
  // One schedule on and one off, so the picture shows both states.
  weekly.enabled = false;
  (void)schedule::save(weekly);

  auto store = tavix_core::config::ConnectionStore::open_at(std::filesystem::path(base) / "connections.json",
                                                            tavix_core::memory_secret_store());
  (void)store->save(profile("local", "Local MySQL", tavix_core::config::Environment::Local), "pw");
  (void)store->save(profile("staging", "Staging", tavix_core::config::Environment::Staging), "pw");

  BackupTabView tab(store, profile("local", "Local MySQL", tavix_core::config::Environment::Local));
  tab.resize(900, 860);
  tab.show();
  // Lets the tab's start-up work deliver its answers before the view is overwritten below; a late
  // one could replace the fixed values.
  settle(600);
  BackupView& v = tab.view();
  tavix_core::backup::shell::ShellInfo shell;
  shell.version = "8.4.0";
  v.shell = shell;
  v.backup_job.reset();
  v.restore_job.reset();
  v.history = history::load();

  QStringList written;
  // The first sync asks for the folders' state, the wait lets the answers arrive, and the second
  // sync draws them. The wait is longer than the one second the file checks keep between two
  // refreshes. A picture that cannot be saved is left out of the list.
  auto save = [&](BackupTab t, const char* name) {
    v.set_tab(t);
    tab.sync();
    settle(1300);  // the file checks answer
    tab.sync();
    QApplication::processEvents();
    const QString file = QDir(dir).filePath(name);
    if (tab.grab().save(file)) written << file;
  };
  save(BackupTab::BackUp, "backup-backup-tab.png");
  save(BackupTab::History, "backup-history-tab.png");
  save(BackupTab::Schedules, "backup-schedules-tab.png");

  // The Restore tab: a recent dump opened, a Staging target whose
  // preflight found the suggested name free and one warning.
  v.restore.dump = shop_dump(folders[0]);
  v.restore.selected_databases = {"shop"};
  v.restore.connection_id = "staging";
  v.restore.name_input = "shop_restored_20250301";
  // The next sync moves this name into the input field; the line above sets the view's own value.
  v.restore.pending_name = v.restore.name_input;
  tavix_core::backup::preflight::Preflight p;
  p.checks.emplace_back(2, "Binary log", "The load skips the binary log: replicas will not see it.");
  p.checks.emplace_back(1, "Free space", "41 GB free on the target");
  tavix_core::backup::preflight::TargetInfo target;
  target.version = "8.4.0";
  // "shop_restored_20250301" is not among these, so the form shows the name as free.
  target.schemas = {{"shop", 0, 0}, {"crm", 0, 0}};
  p.target = target;
  v.restore.preflight = p;
  // Has to come before save(), whose wait runs the event loop for over a second and would let a
  // late answer replace the preflight set above.
  v.restore.preflight_generation += 1000;  // drops the answers of the preflights the fixture set off
  save(BackupTab::Restore, "backup-restore-tab.png");
  // The early return at the top comes before the variables are set, so a call that sets them also
  // gets here.
  qunsetenv("TAVIX_BACKUP_HISTORY");
  qunsetenv("TAVIX_SCHEDULES");
  return written;
}

}  // namespace tavix::backup
