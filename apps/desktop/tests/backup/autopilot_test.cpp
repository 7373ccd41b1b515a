// The developer autopilot's value and its steps on a scripted exec.
#include "backup/model/autopilot.hpp"

#include <gtest/gtest.h>

#include "view_fixture.hpp"

namespace {

using namespace bk_test;
namespace job = tavix_core::backup::job;
using bk::Pilot;

TEST(BackupAutopilot, ValueSplitsAtTheFirstArrowAndTrims) {
  struct Case {
    const char* what;
    const char* value;
    bool split;
    std::string_view database, target;
  };
  const Case cases[] = {
      {"database and profile", "shop=>Target", true, "shop", "Target"},
      {"blanks around both", "  shop \t=>  Tar get ", true, "shop", "Tar get"},
      {"no arrow", "shop", false, "", ""},
      {"a lone arrow", "=>", true, "", ""},
      {"a second arrow stays in the profile name", "a=>b=>c", true, "a", "b=>c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = bk::parse_autopilot(c.value);
    ASSERT_EQ(got.has_value(), c.split);
    if (!got) continue;
    EXPECT_EQ(got->first, c.database);
    EXPECT_EQ(got->second, c.target);
  }
}

// A finished job of `kind`, with the dump folder when given.
std::shared_ptr<job::Job> ended(job::JobKind kind, job::RunStatus status, std::optional<std::string> path = {}) {
  auto j = job::Job::create(kind, "j");
  j->update([&](job::JobState& s) { s.path = path; });
  j->finish(status, std::nullopt);
  return j;
}

TEST_F(BackupViewModel, AutopilotStepsWaitForEachStageAndEndOnAStoppedBackup) {
  auto v = make();
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::SelectSchema, "shop", "Beta"), Pilot::SelectSchema) << "no connection yet";
  v->choose_connection(std::string("a"));
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::SelectSchema, "shop", "Beta"), Pilot::StartBackup);
  EXPECT_EQ(v->backup.selected_databases, std::set<std::string>{"shop"});
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::StartBackup, "shop", "Beta"), Pilot::StartBackup) << "blocked";

  EXPECT_EQ(bk::autopilot_next(*v, Pilot::AwaitBackup, "shop", "Beta"), Pilot::AwaitBackup) << "no job";
  v->backup_job = job::Job::create(job::JobKind::Backup, "running");
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::AwaitBackup, "shop", "Beta"), Pilot::AwaitBackup);
  struct Case {
    const char* what;
    job::RunStatus status;
    std::optional<std::string> path;
  };
  const Case stops[] = {{"stopped", job::RunStatus::Cancelled, "/dumps/x"},
                        {"failed", job::RunStatus::Failed, std::nullopt},
                        {"succeeded without a folder", job::RunStatus::Succeeded, std::nullopt}};
  for (const Case& c : stops) {
    SCOPED_TRACE(c.what);
    v->backup_job = ended(job::JobKind::Backup, c.status, c.path);
    EXPECT_EQ(bk::autopilot_next(*v, Pilot::AwaitBackup, "shop", "Beta"), Pilot::Done);
    EXPECT_EQ(v->tab, bk::BackupTab::BackUp);
  }
}

TEST_F(BackupViewModel, AutopilotRestoresTheDumpOntoTheProfileNamedExactly) {
  auto v = make(profile("a", "Alpha"));
  v->backup_job = ended(job::JobKind::Backup, job::RunStatus::Succeeded, "/dumps/shop");
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::AwaitBackup, "shop", "beta"), Pilot::OpenDump);
  EXPECT_EQ(v->restore.connection_id, "a") << "a name that differs in case is no match";
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::AwaitBackup, "shop", "Beta"), Pilot::OpenDump);
  EXPECT_EQ(v->restore.connection_id, "b");
  EXPECT_EQ(v->tab, bk::BackupTab::Restore);
  ASSERT_FALSE(exec_->inspections.empty());
  EXPECT_EQ(exec_->inspections.back().first, "/dumps/shop");

  EXPECT_EQ(bk::autopilot_next(*v, Pilot::OpenDump, "shop", "Beta"), Pilot::OpenDump) << "dump not read yet";
  v->set_restore_conn("a");  // the opened profile has its credentials
  auto d = dump_of({"shop"});
  d.complete = true;
  exec_->inspections.back().second(d);
  for (auto& [id, done] : exec_->schema_loads) done(schemas_of({"shop"}));
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::OpenDump, "shop", "Beta"), Pilot::StartRestore);
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::StartRestore, "shop", "Beta"), Pilot::StartRestore) << "no preflight";
  exec_->fire_timers();
  ASSERT_FALSE(exec_->restore_asks.empty());
  exec_->restore_asks.back().done(target_with({"shop"}));
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::StartRestore, "shop", "Beta"), Pilot::AwaitRestore);
  ASSERT_EQ(exec_->restores.size(), 1u);
  EXPECT_EQ(exec_->restores[0].options.name.rfind("shop_restored_", 0), 0u) << "under the suggested name";
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::AwaitRestore, "shop", "Beta"), Pilot::AwaitRestore);
  v->restore_job->finish(job::RunStatus::Failed, "lost");
  EXPECT_EQ(bk::autopilot_next(*v, Pilot::AwaitRestore, "shop", "Beta"), Pilot::Done);
}

}  // namespace
