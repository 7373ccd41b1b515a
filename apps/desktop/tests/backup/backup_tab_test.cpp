// The Backup tab offscreen against the MariaDB test server: the MySQL Shell
// stand-in found, the databases listed, a database picked, its preflight
// passed, a backup started from the form and followed in the job view, and
// its dump restored over the original.
#include "backup/backup_tab.hpp"
#include "backup/view/backup_form.hpp"
#include "backup/view/dropdown.hpp"
#include "backup/view/job_view.hpp"
#include "backup/view/picker.hpp"
#include "backup/view/scope_list.hpp"

#include <QApplication>
#include "backup/render.hpp"
#include "backup/view/history_list.hpp"
#include "backup/view/restore_form.hpp"
#include "tavix/backup/history.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace {

namespace bk = tavix::backup;
namespace db = tavix_core::backup::db;

template <class W>
W* find(QWidget* root, const char* id) {
  auto* w = root->findChild<W*>(id);
  EXPECT_NE(w, nullptr) << id;
  return w;
}

class BackupTab : public backup_app_test::ServerTab {
 protected:
  void SetUp() override {
    connect();
    if (!ready()) return;
    name_ = tavix_test::make_name("tvx_tab");
    exec("CREATE DATABASE " + db::ident(name_));
    exec("CREATE TABLE " + db::ident(name_) + ".t (id INT PRIMARY KEY) ENGINE=InnoDB");
    exec("INSERT INTO " + db::ident(name_) + ".t VALUES (1), (2), (3)");
    std::ofstream(home_.path() / "scenario.json") << R"({"attempts": [[{"work": {}}, {"ok": true}]]})";
    creds_.profile.database = name_;
    store_profile("c-test", "Test DB");
  }
  void TearDown() override {
    if (!conn_) return;
    // The database, and what a Replace set aside or left under its name.
    auto names = tavix_core::block_on(db::strings(conn_, "SHOW DATABASES"));
    if (!names.ok() || !names->ok()) return;
    for (const auto& row : names->value())
      if (!row.empty() && row[0] && row[0]->rfind(name_, 0) == 0)
        (void)tavix_core::block_on(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(*row[0])));
  }
  void exec(const std::string& sql) {
    auto r = tavix_core::block_on(db::strings(conn_, sql));
    ASSERT_TRUE(r.ok() && r->ok()) << sql;
  }

  tavix_test::ScopedEnv shell_{"TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH};
  tavix_test::ScopedEnv scenario_{"FAKE_MYSQLSH_SCENARIO", (home_.path() / "scenario.json").string()};
  std::string name_;
};

TEST_F(BackupTab, BacksUpThePreselectedDatabaseFromTheForm) {
  auto tab = std::make_unique<bk::BackupTabView>(store_, creds_.profile);
  tab->resize(760, 900);
  tab->show();
  bk::BackupView& v = tab->view();
  v.backup.folder = home_.path() / "dumps";
  for (const char* id : {"t-b", "t-r", "t-h", "t-s", "sc-s", "sc-t", "sc-i", "b-pick", "b-conn"})
    find<QAbstractButton>(tab.get(), id);
  auto* start = find<bk::render::Primary>(tab.get(), "b-start");
  auto* form = tab->findChild<bk::BackupFormView*>();
  ASSERT_NE(form, nullptr);
  auto* shell = find<QWidget>(tab.get(), "b-shell")->findChild<bk::render::Line*>();
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell->text() == "MySQL Shell 8.4.0"; }, 20000))
      << shell->text().toStdString();

  // The opened connection's database is preselected; the list and the preflight follow.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.backup.databases.empty(); }, 20000));
  EXPECT_EQ(v.backup.selected_databases, std::set<std::string>{name_});
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.backup.preflight && !v.backup.preflight_running; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->enabled(); }, 5000)) << form->blocker()->text().toStdString();
  bool listed = false;
  for (auto* row : form->scope()->rows())
    if (row->name().toStdString() == name_) {
      listed = true;
      EXPECT_TRUE(row->chosen());
    }
  EXPECT_TRUE(listed);

  // Typing survives the syncs of the refresh loop.
  auto* password = find<QLineEdit>(tab.get(), "b-password");
  v.password_input.clear();
  QTest::keyClicks(password, "abc");
  QTest::qWait(400);
  EXPECT_EQ(v.password_input, "abc");
  v.set_password("");

  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_NE(v.backup_job, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.backup_job->is_running(); }, 60000));
  const auto s = v.backup_job->snapshot();
  EXPECT_EQ(s.status, tavix_core::backup::job::RunStatus::Succeeded) << s.error.value_or("");
  auto* job = find<bk::JobView>(tab.get(), "b-job");
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->title()->text() == "Backup complete and verified"; }, 5000))
      << job->title()->text().toStdString();
  EXPECT_TRUE(job->subtitle()->text().startsWith("Back up Test DB"));
  EXPECT_TRUE(form->isHidden());

  // The Restore tab lists the dump just made among the recent ones; its card opens it.
  QTest::mouseClick(find<QAbstractButton>(tab.get(), "t-r"), Qt::LeftButton);
  QWidget* card = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        card = tab->findChild<QWidget*>("dump-card-1");
        return card && card->isVisible();
      },
      10000))
      << "the finished backup is a recent dump " << v.history.size() << " "
      << (v.history.empty() ? "" : v.history[0].path + " " + std::to_string(int(v.history[0].status)));
  QTest::mouseClick(card, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.restore.dump.has_value(); }, 10000));
  auto* summary = find<bk::render::Line>(tab.get(), "r-summary");
  EXPECT_TRUE(QTest::qWaitFor([&] { return summary->text().startsWith("1 table \u00b7 3 rows"); }, 5000))
      << summary->text().toStdString();
  for (const char* id : {"r-pick", "r-start"}) find<QWidget>(tab.get(), id);
  for (const char* id : {"r-inc", "r-ovr", "ro-ck", "ro-reset"}) find<bk::render::CheckBox>(tab.get(), id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->findChild<QWidget*>("dump-card-0") == nullptr; }, 5000))
      << "a recent dump opened gets no card of its own";

  // The suggested name is free on the server; a restore over the original
  // keeps "r-start" off until Replace is chosen and the name typed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.restore.suggested_name.empty(); }, 10000));
  EXPECT_EQ(v.restore.suggested_name.rfind(name_ + "_restored_", 0), 0u) << v.restore.suggested_name;
  auto* name = find<QLineEdit>(tab.get(), "r-name");
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == QString::fromStdString(v.restore.suggested_name); }, 5000));
  name->clear();
  QTest::keyClicks(name, QString::fromStdString(name_));
  auto start_enabled = [&] {
    auto* b = tab->findChild<bk::render::Primary*>("r-start");
    return b && b->enabled();
  };
  auto* status = find<bk::render::Line>(tab.get(), "r-status");
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.restore.preflight && !v.restore.preflight_running; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(tab.get(), "m-r")->isVisible(); }, 5000))
      << status->text().toStdString();
  EXPECT_FALSE(start_enabled()) << "Keep over an existing database";
  QTest::mouseClick(find<QAbstractButton>(tab.get(), "m-r"), Qt::LeftButton);
  auto* confirm = find<QLineEdit>(tab.get(), "r-confirm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->isVisible(); }, 5000)) << status->text().toStdString();
  EXPECT_FALSE(start_enabled()) << "Replace before the name is typed";
  exec("INSERT INTO " + db::ident(name_) + ".t VALUES (4)");
  std::ofstream(home_.path() / "scenario.json") << R"({"attempts": [[{"work": {}}, {"ok": true}]]})";
  QTest::keyClicks(confirm, QString::fromStdString(name_));
  ASSERT_TRUE(QTest::qWaitFor(start_enabled, 5000)) << status->text().toStdString();
  EXPECT_EQ(tab->findChild<QWidget*>("r-start")->findChild<QLabel*>()->text(), "Restore Over Existing");
  QTest::mouseClick(tab->findChild<QWidget*>("r-start"), Qt::LeftButton);
  ASSERT_NE(v.restore_job, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.restore_job->is_running(); }, 60000));
  const auto r = v.restore_job->snapshot();
  ASSERT_EQ(r.status, tavix_core::backup::job::RunStatus::Succeeded) << r.error.value_or("") << " / " << r.phase;
  ASSERT_EQ(r.checks.size(), 1u);
  EXPECT_TRUE(r.checks[0].ok) << r.checks[0].note;
  auto rows = tavix_core::block_on(db::strings(conn_, "SELECT COUNT(*) FROM " + db::ident(name_) + ".t"));
  ASSERT_TRUE(rows.ok() && rows->ok());
  ASSERT_EQ(rows->value().size(), 1u);
  EXPECT_EQ(rows->value()[0].at(0), std::optional<std::string>("3")) << "the row added after the backup is gone";
  EXPECT_EQ(v.last_restore_target, std::make_pair(std::string("c-test"), name_));

  QTest::mouseClick(find<QAbstractButton>(tab.get(), "t-h"), Qt::LeftButton);
  EXPECT_EQ(v.tab, bk::BackupTab::History);
  auto* history = find<bk::HistoryList>(tab.get(), "h-list");
  ASSERT_TRUE(QTest::qWaitFor([&] { return history->rows().size() == 2; }, 5000)) << "the backup and the restore";
  EXPECT_EQ(history->rows()[0].backup, false);
  // "Forget" takes the record out of the file and the list.
  const std::string forgotten = v.history[0].id;
  const QRect forget = history->rect_of("h-forget-0");
  ASSERT_FALSE(forget.isEmpty());
  QTest::mouseClick(history, Qt::LeftButton, {}, forget.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return history->rows().size() == 1; }, 5000));
  const auto stored = tavix_core::backup::history::load();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].id, forgotten);
  EXPECT_TRUE(history->rows()[0].backup);
}

TEST_F(BackupTab, AProductionTargetIsUnlockedByTypingItsNameAndTypingKeepsFocus) {
  auto prod = creds_.profile;
  prod.id = "c-prod";
  prod.name = "Prod DB";
  prod.environment = tavix_core::config::Environment::Production;
  ASSERT_TRUE(store_->save(prod, creds_.password).ok());
  auto tab = std::make_unique<bk::BackupTabView>(store_, creds_.profile);
  tab->resize(760, 900);
  tab->show();
  bk::BackupView& v = tab->view();
  v.backup.folder = home_.path() / "dumps";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return v.backup.preflight && !v.backup.preflight_running && v.backup_blockers().empty(); }, 30000));
  v.start_backup();
  ASSERT_NE(v.backup_job, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.backup_job->is_running(); }, 60000));
  const auto dump = v.backup_job->snapshot().path;
  ASSERT_TRUE(dump);

  // The view adopts the process's last restore; its job view gives way to the form.
  v.restore_job.reset();
  QTest::mouseClick(find<QAbstractButton>(tab.get(), "t-r"), Qt::LeftButton);
  v.open_dump(*dump);
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.restore.dump.has_value(); }, 10000));
  v.set_restore_conn("c-prod");
  auto* unlock = find<QLineEdit>(tab.get(), "r-unlock");
  ASSERT_TRUE(QTest::qWaitFor([&] { return unlock->isVisible(); }, 10000));
  auto* form = find<bk::RestoreFormView>(tab.get(), "restore-form");
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.restore.preflight && !v.restore.preflight_running; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->badge() && form->badge()->text == "LOCKED"; }, 5000));
  EXPECT_FALSE(form->start()->enabled());
  EXPECT_EQ(form->status()->text().toStdString(), v.safety()->blockers.at(0));

  // Typing across the refresh ticks keeps the input, its focus and its text.
  unlock->setFocus();
  for (const char* part : {"Prod", " ", "DB"}) {
    QTest::keyClicks(unlock, part);
    QTest::qWait(200);
    EXPECT_TRUE(unlock->hasFocus()) << part;
    EXPECT_EQ(find<QLineEdit>(tab.get(), "r-unlock"), unlock);
  }
  EXPECT_EQ(unlock->text(), "Prod DB");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->start()->enabled(); }, 5000)) << form->status()->text().toStdString();
  EXPECT_EQ(form->badge(), (bk::Badge{"NEW", tavix::theme::PaletteEntry::Success})) << "a new name on the server";

  auto* name = find<QLineEdit>(tab.get(), "r-name");
  name->setFocus();
  name->end(false);
  QTest::keyClicks(name, "_x");
  QTest::qWait(400);
  EXPECT_TRUE(name->hasFocus());
  EXPECT_TRUE(name->text().endsWith("_x"));
  EXPECT_EQ(v.restore.name_input, name->text().toStdString());

  // Restored under the new name, the job view follows it to its end and
  // opens the restored database through the workspace's hook.
  const std::string target = v.restore.name_input;
  std::vector<std::pair<std::string, std::string>> opened;
  v.open_database = [&](std::string profile, std::string database) { opened.emplace_back(profile, database); };
  std::ofstream(home_.path() / "scenario.json") << R"({"attempts": [[{"work": {}}, {"ok": true}]]})";
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->start()->enabled(); }, 10000)) << form->status()->text().toStdString();
  QTest::mouseClick(form->start(), Qt::LeftButton);
  ASSERT_NE(v.restore_job, nullptr);
  bk::JobView* job_view = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* j : tab->findChildren<bk::JobView*>())
          if (j->isVisible()) job_view = j;
        return job_view && job_view->title()->text() == "Restore complete and verified";
      },
      60000))
      << (job_view ? job_view->title()->text().toStdString() : "no job view");
  auto* open = find<QAbstractButton>(job_view, "j-open");
  ASSERT_TRUE(QTest::qWaitFor([&] { return open->isVisible(); }, 5000));
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"c-prod", target}}));
  auto rows = tavix_core::block_on(db::strings(conn_, "SELECT COUNT(*) FROM " + db::ident(target) + ".t"));
  ASSERT_TRUE(rows.ok() && rows->ok());
  EXPECT_EQ(rows->value().at(0).at(0), std::optional<std::string>("3"));
}

}  // namespace

namespace {

TEST_F(BackupTab, PicksAConnectionAndTablesOfAQuotedDatabaseThenBacksUpAndStops) {
  const std::string quoted = name_ + "_o'brien";
  exec("CREATE DATABASE " + db::ident(quoted));
  exec("CREATE TABLE " + db::ident(quoted) + ".`it's` (id INT PRIMARY KEY) ENGINE=InnoDB");
  exec("INSERT INTO " + db::ident(quoted) + ".`it's` VALUES (1), (2)");
  auto tab = std::make_unique<bk::BackupTabView>(store_, std::nullopt);
  tab->resize(760, 1000);
  tab->show();
  bk::BackupView& v = tab->view();
  // The view adopts the jobs of this process: earlier tests' finished runs.
  v.backup_job.reset();
  v.restore_job.reset();
  tab->sync();
  v.backup.folder = home_.path() / "dumps";
  auto* form = tab->findChild<bk::BackupFormView*>();
  ASSERT_NE(form, nullptr);

  // Picking the connection loads its sizes.
  EXPECT_EQ(form->picker()->button()->text(), "Choose a connection");
  auto* menu = form->picker()->button()->open_menu();
  ASSERT_EQ(form->picker()->button()->items().size(), 1u);
  Q_EMIT menu->chosen(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.backup.databases.empty(); }, 20000));
  tab->sync();
  EXPECT_EQ(form->picker()->button()->text(), "Test DB");
  EXPECT_TRUE(std::any_of(v.backup.databases.begin(), v.backup.databases.end(),
                          [&](const db::SchemaSize& s) { return s.name == quoted && s.tables == 1; }));

  // The Tables scope lists the quoted database's tables.
  QTest::mouseClick(find<QAbstractButton>(tab.get(), "sc-t"), Qt::LeftButton);
  tab->sync();
  auto* schema = form->scope()->schema_button();
  menu = schema->open_menu();
  int index = -1;
  for (std::size_t i = 0; i < schema->items().size(); ++i)
    if (schema->items()[i].key == quoted) index = static_cast<int>(i);
  ASSERT_GE(index, 0) << schema->items().size() << " " << static_cast<int>(v.backup.scope_kind);
  Q_EMIT menu->chosen(index);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !v.backup.tables.empty(); }, 20000));
  EXPECT_EQ(v.backup.tables[0].name, "it's");
  tab->sync();
  QTest::mouseClick(find<QWidget>(tab.get(), "tbl-0"), Qt::LeftButton);
  EXPECT_EQ(v.backup.selected_tables, std::set<std::string>{"it's"});
  auto* start = find<bk::render::Primary>(tab.get(), "b-start");
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->enabled(); }, 30000)) << form->blocker()->text().toStdString();
  const char* shots = std::getenv("TAVIX_SHOT_DIR");
  if (shots) {
    tab->sync();
    QApplication::processEvents();
    form->grab().save(QString::fromUtf8(shots) + "/backup-form.png");
  }

  // Backed up and followed in the job view; New Backup brings the form back.
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_NE(v.backup_job, nullptr);
  tab->sync();
  auto* job = find<bk::JobView>(tab.get(), "b-job");
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->title()->text() == "Backup complete and verified"; }, 60000))
      << job->title()->text().toStdString() << " / " << v.backup_job->snapshot().error.value_or("");
  EXPECT_EQ(job->badge()->text(), "SUCCEEDED");
  if (shots) {
    QTest::mouseClick(find<QWidget>(tab.get(), "log-h"), Qt::LeftButton);
    tab->sync();
    QApplication::processEvents();
    job->grab().save(QString::fromUtf8(shots) + "/backup-job-finished.png");
  }
  QTest::mouseClick(find<QWidget>(tab.get(), "j-done"), Qt::LeftButton);
  EXPECT_EQ(v.backup_job, nullptr);
  ASSERT_FALSE(v.history.empty()) << "the history is read again";
  EXPECT_EQ(v.history.front().status, tavix_core::backup::job::RunStatus::Succeeded);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }, 2000));

  // A second run, stopped while it works.
  std::ofstream(home_.path() / "scenario.json")
      << R"({"attempts": [[{"work": "dump"}, {"sleep_ms": 30000}, {"ok": true}]]})";
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->enabled(); }, 30000)) << form->blocker()->text().toStdString();
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_NE(v.backup_job, nullptr);
  tab->sync();
  job = find<bk::JobView>(tab.get(), "b-job");
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->stop() && job->stop()->isVisible(); }, 5000));
  QTest::mouseClick(job->stop(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->stop()->text() == "Stopping\u2026"; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return job->title()->text() == "Stopped"; }, 30000))
      << job->title()->text().toStdString();
  EXPECT_EQ(job->badge()->text(), "STOPPED");
}

}  // namespace
