/*
 * Exercises the helpers around one backup or restore run: reserving a dump folder, building and
 * finishing the history record, finding the logs folder and forming time stamps. The folder tests
 * work on the real file system inside temporary directories, while the record tests swap the job
 * clock for one driven by g_now_ms, so durations come out exact. A record is built from a job by
 * record_for, then handed to finish_record, which fills in the outcome and stores it where
 * history::read() finds it.
 */
#include "tavix/backup/runs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "tavix/config/data_dir.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace backup = tavix_core::backup;
namespace job = tavix_core::backup::job;
using namespace std::chrono_literals;

TEST(UniqueDumpDir, TakesTheFirstNameWhoseBothFormsAreFree) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    std::string want;
  };
  const Case cases[] = {
      {"nothing there", {}, "shop"},
      {"the base and its working folder", {"shop", "shop.partial"}, "shop-2"},
      {"only the working folder", {"shop.partial"}, "shop-2"},
      {"only the base", {"shop"}, "shop-2"},
      {"the first two taken", {"shop", "shop-2.partial"}, "shop-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tavix_test::TempDir tmp;
    // Either form blocks a name. With "shop" and "shop-2.partial" present, "shop" fails on its
    // final form and "shop-2" on its working form, which leaves "shop-3".
    for (const auto& p : c.present) fs::create_directory(tmp.path() / p);
    auto got = backup::unique_dump_dir(tmp.path(), "shop");
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(*got, tmp.path() / c.want);
    EXPECT_TRUE(fs::is_directory(tmp.path() / (c.want + ".partial")));  // reserved
    // The returned path is a promise, not a folder: only its ".partial" sibling exists after the
    // call.
    EXPECT_FALSE(fs::exists(tmp.path() / c.want));
  }
}

TEST(UniqueDumpDir, RacingReservationsNeverShareAName) {
  tavix_test::TempDir tmp;
  const fs::path dest = tmp.path() / "Backups";  // created by the first call
  constexpr int kRuns = 12;
  std::vector<fs::path> got(kRuns);
  // Start gate: threads spin until it opens, so the calls overlap instead of running one after
  // another as the threads are created.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.reserve(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      auto r = backup::unique_dump_dir(dest, "shop-shop-2026-12-27T03-00-00");
      // Each thread writes only its own element, so no lock is needed. A failed call leaves an
      // empty path behind.
      if (r.ok()) got[i] = *r;
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  std::set<fs::path> distinct(got.begin(), got.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kRuns));
  // One failed call would still give twelve distinct values, eleven names and the empty path, so
  // the count alone doesn't prove success.
  EXPECT_FALSE(distinct.count(fs::path()));
}

TEST(UniqueDumpDir, AnUncreatableDestinationFails) {
  tavix_test::TempDir tmp;
  // A regular file in the middle of the path makes directory creation fail whatever permissions
  // the test runs with.
  std::ofstream(tmp.path() / "file") << "x";
  EXPECT_FALSE(backup::unique_dump_dir(tmp.path() / "file" / "sub", "shop").ok());
}

// Milliseconds since the clock's epoch. Both FinishRecord tests share it, so each sets its start
// value before creating a job.
std::atomic<long long> g_now_ms{1'000'000};
job::Clock::time_point fake_now() { return job::Clock::time_point(std::chrono::milliseconds(g_now_ms.load())); }

class FinishRecord : public ::testing::Test {
 protected:
  void SetUp() override { job::set_clock(&fake_now); }
  // The clock hook outlives the fixture, so it is taken out here to keep later tests off the
  // frozen time.
  void TearDown() override { job::set_clock(nullptr); }
  // Must stay declared before history_, whose initializer builds its path from it.
  tavix_test::TempDir dir_;
  tavix_test::ScopedEnv history_{"TAVIX_BACKUP_HISTORY", (dir_.path() / "backup-history.json").string()};
};

TEST_F(FinishRecord, DurationOnTheJobsClockAndTheStoredRecord) {
  tavix_core::config::ConnectionConfig profile;
  profile.id = "p1";
  profile.name = "Prod";
  profile.host = "db.example";
  profile.port = 3307;
  g_now_ms = 1'000'000;
  auto j = job::Job::create(job::JobKind::Backup, "Back up Prod · shop");
  auto record = backup::record_for(*j, job::JobKind::Backup, profile, false);
  EXPECT_EQ(record.title, "Back up Prod · shop");
  EXPECT_EQ(record.server, "db.example:3307");
  EXPECT_EQ(record.connection_id, "p1");
  EXPECT_EQ(record.connection_name, "Prod");
  EXPECT_EQ(record.backend, "mysqlsh");
  EXPECT_EQ(record.status, job::RunStatus::Running);
  EXPECT_EQ(backup::record_for(*j, job::JobKind::Restore, profile, true).backend, "native");
  EXPECT_NE(backup::record_for(*j, job::JobKind::Restore, profile, true).id, record.id);

  record.message = "set by the run";
  g_now_ms += 1500;
  // No message is passed, so the one set by the run stays. The clock went from 1'000'000 to
  // 1'001'500, hence 1500 ms.
  backup::finish_record(record, *j, job::RunStatus::Succeeded, std::nullopt);
  EXPECT_EQ(record.duration_ms, 1500u);
  EXPECT_EQ(record.message, "set by the run");
  EXPECT_EQ(record.status, job::RunStatus::Succeeded);
  ASSERT_TRUE(record.finished_at.has_value());
  const auto stored = tavix_core::backup::history::read();
  ASSERT_EQ(stored.runs.size(), 1u);
  EXPECT_EQ(stored.runs[0], record);

  backup::finish_record(record, *j, job::RunStatus::Failed, "it broke");
  EXPECT_EQ(record.message, "it broke");
  EXPECT_EQ(tavix_core::backup::history::read().runs.size(), 1u);  // replaced, not appended
}

TEST_F(FinishRecord, AClockBeforeTheStartGivesZeroAndAFinishedJobStops) {
  g_now_ms = 2'000'000;
  auto j = job::Job::create(job::JobKind::Restore, "r");
  auto record = backup::record_for(*j, job::JobKind::Restore, {}, false);
  // Puts now at 1'999'990, ten milliseconds before the start. The difference of -10 must become
  // zero rather than wrap to a huge unsigned duration.
  g_now_ms -= 10;
  backup::finish_record(record, *j, job::RunStatus::Cancelled, std::nullopt);
  EXPECT_EQ(record.duration_ms, 0u);
  g_now_ms = 2'000'250;
  // The job ends at 2'000'250, so the duration stays 250 ms although the record is finished with
  // the clock at 2'009'000.
  j->finish(job::RunStatus::Succeeded, std::nullopt);
  g_now_ms = 2'009'000;
  backup::finish_record(record, *j, job::RunStatus::Succeeded, std::nullopt);
  EXPECT_EQ(record.duration_ms, 250u);
}

TEST(LogsDir, ThePathEvenWhenItCannotBeMade) {
  tavix_test::TempHome home;
  const fs::path expected = tavix_core::config::data_dir() / "backup-logs";
  EXPECT_EQ(backup::logs_dir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  // fs::remove deletes a directory only while it is empty. The file then put in its place keeps
  // the folder from being made again.
  fs::remove(expected);
  std::ofstream(expected) << "in the way";
  EXPECT_EQ(backup::logs_dir(), expected);
  EXPECT_TRUE(fs::is_regular_file(expected));
}

TEST(Stamps, Shapes) {
  const std::string s = backup::stamp();
  ASSERT_EQ(s.size(), 19u) << s;
  EXPECT_EQ(s[10], 'T');
  EXPECT_EQ(s.find(':'), std::string::npos);
  // Dropping the dashes turns a date such as 2026-12-27 into 20261227, the form without
  // separators.
  EXPECT_EQ(backup::today_stamp(), s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2));
}

}  // namespace
