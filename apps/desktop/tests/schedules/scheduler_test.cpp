// The in-app scheduler: the loop's timing and order on injected delays, and
// single runs against the MariaDB test server with the MySQL Shell stand-in.
#include "schedules/scheduler.hpp"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "tavix/backup/db.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "test_support.hpp"

namespace {

namespace sch = tavix_core::backup::schedule;
namespace db = tavix_core::backup::db;
namespace tf = tavix_core::timefmt;
using namespace std::chrono_literals;

TEST(SchedulerLoop, PassesRunSeriallyAndEndWithTheOwner) {
  // Held by a pointer so that the test can destroy the owner while the loop is still waiting.
  auto owner = std::make_unique<QObject>();
  QElapsedTimer clock;
  clock.start();
  std::vector<std::pair<std::string, qint64>> events;
  std::atomic<int> passes{0};  // counted on the blocking pool
  tavix::schedules::SchedulerOptions o;
  o.first = 100ms;
  o.every = 200ms;
  // The first pass finds two schedules and later ones find none, so the four events below all
  // belong to pass one.
  o.due = [&passes]() -> std::vector<std::string> {
    ++passes;
    if (passes == 1) return {"a", "b"};
    return {};
  };
  // A run reports its end 150 ms later. If the loop didn't wait for done, "start b" would be
  // logged before "end a". The timer copies id and done because it fires after this call has
  // returned.
  o.run = [&](const std::string& id, std::function<void()> done) {
    events.emplace_back("start " + id, clock.elapsed());
    QTimer::singleShot(150, [&events, &clock, id, done] {
      events.emplace_back("end " + id, clock.elapsed());
      done();
    });
  };
  o.toast = [](const std::string&) {};
  // No store is needed, since due and run are both replaced.
  tavix::schedules::start_scheduler_with(nullptr, owner.get(), o);
  // The second pass can't begin before the first is over, so all four events are in by then.
  ASSERT_TRUE(QTest::qWaitFor([&] { return passes >= 2; }, 5000));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].first, "start a");
  EXPECT_GE(events[0].second, 100) << "the first pass waits its delay";
  EXPECT_EQ(events[1].first, "end a");
  EXPECT_EQ(events[2].first, "start b");
  EXPECT_GE(events[2].second, events[1].second) << "b only after a ended";
  EXPECT_EQ(events[3].first, "end b");
  ASSERT_TRUE(QTest::qWaitFor([&] { return passes >= 3; }, 5000));
  // The third pass comes two waits after b ended, 400 ms, less 20 ms for timer slack. Pass one
  // takes about 300 ms from 100 on, so a loop counting from the start of that pass would reach its
  // third near 500, only 100 ms after b ended.
  EXPECT_GE(clock.elapsed(), events[3].second + qint64{2} * 200 - 20) << "each wait counts from the end of its pass";

  owner.reset();
  // 300 ms is longer than one wait of 200, so the pending wake-up is behind us when the count is
  // taken. The 700 ms that follow would have room for three more passes.
  QTest::qWait(300);  // a pass already under way may still ask once
  const int seen = passes;
  QTest::qWait(700);
  EXPECT_EQ(passes, seen) << "the loop ended at its wake-up after the owner went";
}

class SchedulerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVIX_REQUIRE_SERVER("mysql", url);
    auto parsed = tavix_core::config::ConnectionConfig::from_url(url);
    ASSERT_TRUE(parsed.ok());
    creds_ = {parsed->first, parsed->second};
    // Two results are nested; the inner one may be read only when the outer is ok, hence the order
    // of the checks.
    auto c = tavix_core::block_on(db::connect(creds_));
    ASSERT_TRUE(c.ok() && c->ok());
    conn_ = c->value();
    name_ = tavix_test::make_name("tvx_sr");
    exec("CREATE DATABASE " + db::ident(name_));
    exec("CREATE TABLE " + db::ident(name_) + ".t (id INT PRIMARY KEY) ENGINE=InnoDB");
    std::ofstream(home_.path() / "scenario.json") << R"({"attempts": [[{"work": {}}, {"ok": true}]]})";
    store_ = tavix_core::config::ConnectionStore::open_at(home_.path() / "connections.json",
                                                          tavix_core::memory_secret_store());
    creds_.profile.id = "c-db";
    creds_.profile.name = "Test DB";
    ASSERT_TRUE(store_->save(creds_.profile, creds_.password).ok());
    // The same server and login under another id, but inactive, so a failure of its run comes from
    // that flag and not from the connection.
    auto paused = creds_.profile;
    paused.id = "c-paused";
    paused.name = "Paused";
    paused.active = false;
    ASSERT_TRUE(store_->save(paused, creds_.password).ok());
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when an assertion ended SetUp early, so the connection may
    // still be null. Once it is set, the name follows at once.
    if (conn_) (void)tavix_core::block_on(db::strings(conn_, "DROP DATABASE IF EXISTS " + db::ident(name_)));
  }
  void exec(const std::string& sql) {
    auto r = tavix_core::block_on(db::strings(conn_, sql));
    ASSERT_TRUE(r.ok() && r->ok()) << sql;
  }
  sch::Schedule schedule(std::string id, std::string connection) {
    sch::Schedule s = sch::Schedule::make_default();
    s.id = std::move(id);
    s.name = "Nightly " + s.id;
    s.connection_id = std::move(connection);
    s.scope = tavix_core::backup::types::Scope::of_schemas({name_});
    s.folder = home_.path() / "dumps";
    s.options.users = false;
    s.repeat = sch::Repeat{sch::Repeat::Hourly{0}};
    // The start lies three hours back and the schedule repeats hourly, so a time has already
    // passed and a new schedule is due at once.
    s.anchor = tf::Zone::local().at(tf::now() - 3h);
    return s;
  }
  // Runs one schedule to its end; the toasts it showed.
  std::vector<std::string> run(const std::string& id, sch::RunBy by, bool force) {
    std::vector<std::string> toasts;
    bool over = false;
    QObject guard;
    // The callbacks write to locals of this method, so it waits here until the run reports its
    // end. The wait also keeps Qt's event loop going, up to a minute.
    tavix::schedules::run_one(
        id, store_, &guard, [&](const std::string& t) { toasts.push_back(t); }, force, by, [&] { over = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return over; }, 60000));
    return toasts;
  }

  // Members are built in this order: home_ must come first because scenario_ takes its path from
  // it.
  tavix_test::TempHome home_;
  tavix_test::ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
  tavix_test::ScopedEnv history_{"TAVIX_BACKUP_HISTORY", std::nullopt};
  tavix_test::ScopedEnv shell_{"TAVIX_MYSQLSH", FAKE_MYSQLSH_PATH};
  tavix_test::ScopedEnv scenario_{"FAKE_MYSQLSH_SCENARIO", (home_.path() / "scenario.json").string()};
  tavix_test::ScopedEnv ca_{"SSL_CERT_FILE", tavix_test::server_ca().value_or("/etc/ssl/certs/ca-certificates.crt")};
  tavix_core::backup::types::Credentials creds_;
  std::shared_ptr<db::Connection> conn_;
  std::string name_;
  std::shared_ptr<tavix_core::config::ConnectionStore> store_;
};

TEST_F(SchedulerRun, ToastsOfOneRun) {
  // Both schedules are due from the start. With force off, whether a run happens depends on that
  // alone.
  ASSERT_TRUE(sch::write_file({{schedule("ok", "c-db"), schedule("paused", "c-paused")}}).ok());
  auto t = run("ok", sch::RunBy::App, false);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], "Scheduled backup \u201cNightly ok\u201d started.");
  EXPECT_TRUE(t[1].starts_with("Scheduled backup \u201cNightly ok\u201d finished, ")) << t[1];
  EXPECT_EQ(sch::get("ok")->last->by, "app");

  // The run above has used up the due time, and the next one is up to an hour away.
  t = run("ok", sch::RunBy::App, false);
  EXPECT_TRUE(t.empty()) << "no longer due: the loop stays quiet";

  // An inactive connection is not skipped in silence: the run is announced and then fails with the
  // reason.
  t = run("paused", sch::RunBy::App, false);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], "Scheduled backup \u201cNightly paused\u201d started.");
  EXPECT_EQ(t[1],
            "Scheduled backup \u201cNightly paused\u201d failed: \u201cPaused\u201d is inactive: its scheduled backups "
            "are paused.");
}

TEST_F(SchedulerRun, TheLoopRunsTwoDueSchedulesOneAfterTheOther) {
  ASSERT_TRUE(sch::write_file({{schedule("one", "c-db"), schedule("two", "c-db")}}).ok());
  auto owner = std::make_unique<QWidget>();
  std::vector<std::string> toasts;
  tavix::schedules::SchedulerOptions o;
  o.first = 50ms;
  // A second pass would be a minute after the first, so the four toasts have to come from a single
  // pass that found both schedules. due and run are left unset, so the scheduler's own ones are
  // used.
  o.every = 60s;
  o.toast = [&](const std::string& t) { toasts.push_back(t); };
  tavix::schedules::start_scheduler_with(store_, owner.get(), o);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.size() >= 4; }, 60000)) << toasts.size();
  EXPECT_EQ(toasts[0], "Scheduled backup \u201cNightly one\u201d started.");
  EXPECT_TRUE(toasts[1].starts_with("Scheduled backup \u201cNightly one\u201d finished")) << toasts[1];
  EXPECT_EQ(toasts[2], "Scheduled backup \u201cNightly two\u201d started.") << "only after the first summary";
  EXPECT_TRUE(toasts[3].starts_with("Scheduled backup \u201cNightly two\u201d finished")) << toasts[3];
  EXPECT_EQ(sch::get("two")->last->by, "app");
}

TEST_F(SchedulerRun, RefusedAndFailingClaims) {
  ASSERT_TRUE(sch::write_file({{schedule("held", "c-db")}}).ok());
  {
    // The lock is held until the end of this block, as if another run were under way. A person who
    // asks for the run is told so, while the loop's own attempt stays quiet.
    auto lock = sch::try_lock_schedule("held");
    ASSERT_TRUE(lock.ok() && lock->has_value());
    EXPECT_EQ(run("held", sch::RunBy::Manual, true), std::vector<std::string>{"That schedule is already running."});
    EXPECT_TRUE(run("held", sch::RunBy::App, false).empty());
  }
  tavix_test::TempDir dir;
  // A plain file stands where the schedules path needs a folder, so claiming the schedule fails
  // with an error instead of finding it taken.
  std::ofstream(dir.path() / "file") << "";
  tavix_test::ScopedEnv env("TAVIX_SCHEDULES", (dir.path() / "file" / "schedules.json").string());
  const auto t = run("held", sch::RunBy::Manual, true);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_NE(t[0], "That schedule is already running.") << "a failing claim says why";
  EXPECT_TRUE(t[0].starts_with("Couldn't ")) << t[0];
  // The loop comes back again and again, so its failed claims must not show a toast each time.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(run("held", sch::RunBy::App, false).empty());
}

}  // namespace
