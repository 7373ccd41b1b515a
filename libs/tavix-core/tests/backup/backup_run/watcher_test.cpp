// The folder watcher's view of a dump in progress, and the progress callbacks.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tavix/backup/backup_run.hpp"
#include "test_support.hpp"

namespace {

namespace backup = tavix_core::backup;
namespace job = tavix_core::backup::job;
namespace fs = std::filesystem;

// Creates or overwrites a file of the given size. The temporary stream is closed at the end of the
// statement, so the bytes are on disk before a watcher looks.
void touch(const fs::path& p, std::size_t bytes) { std::ofstream(p) << std::string(bytes, 'x'); }

// A file counts as activity if it ends in ".dumping" and has an "@" after the schema. Both "@@7"
// and "@3" give a chunk number. Data endings are cut off but ".json" isn't, hence the table
// "orders.json".
TEST(DumpWatcher, ChunksInProgressFromFileNames) {
  struct Case {
    const char* file;
    bool shown;
    const char* schema;
    const char* table;
    std::optional<std::uint64_t> chunk;
  };
  const Case cases[] = {
      {"shop@orders@@7.tsv.zst.dumping", true, "shop", "orders", 7},
      {"shop@orders@3.tsv.dumping", true, "shop", "orders", 3},
      {"shop@orders.tsv.zst.dumping", true, "shop", "orders", std::nullopt},
      {"shop@orders.json.dumping", true, "shop", "orders.json", std::nullopt},
      {"shop@orders@@2.csv.gz.dumping", true, "shop", "orders", 2},
      {"shop.sql.dumping", false, "", "", std::nullopt},
      {"shop@orders@@7.tsv.zst", false, "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    tavix_test::TempDir dir;
    touch(dir.path() / c.file, 10);
    auto j = job::Job::create(job::JobKind::Backup, "b");
    // The watcher is called directly, once, so no thread or tick is involved.
    backup::dump_watcher(dir.path())(j);
    const auto s = j->snapshot();
    // All bytes count as written, also those of files that aren't listed as activity.
    EXPECT_EQ(s.written, 10u) << c.file;
    ASSERT_EQ(s.activity.size(), c.shown ? 1u : 0u) << c.file;
    if (!c.shown) continue;
    EXPECT_EQ(s.activity[0].schema, c.schema) << c.file;
    EXPECT_EQ(s.activity[0].table, c.table) << c.file;
    EXPECT_EQ(s.activity[0].chunk, c.chunk) << c.file;
    EXPECT_EQ(s.activity[0].kind, job::ActivityKind::Data);
  }
}

// One watcher is used throughout because the first-seen times live in it between calls. Table b is
// created before a, so an order by name would fail.
TEST(DumpWatcher, KeepsFirstSeenTimesAndOrdersOldestFirst) {
  tavix_test::TempDir dir;
  auto j = job::Job::create(job::JobKind::Backup, "b");
  auto watch = backup::dump_watcher(dir.path());
  touch(dir.path() / "s@b@@1.tsv.dumping", 3);
  watch(j);
  const auto first = j->snapshot().activity.at(0).since;
  // The pause makes the second file's first-seen time later than the first one's.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  touch(dir.path() / "s@a@@1.tsv.dumping", 4);
  watch(j);
  auto s = j->snapshot();
  ASSERT_EQ(s.activity.size(), 2u);
  EXPECT_EQ(s.activity[0].table, "b");
  EXPECT_EQ(s.activity[0].since, first);
  EXPECT_EQ(s.activity[1].table, "a");
  EXPECT_EQ(s.written, 7u);
  // A chunk that finishes and reappears starts a new time.
  fs::rename(dir.path() / "s@b@@1.tsv.dumping", dir.path() / "s@b@@1.tsv");
  watch(j);
  // After the rename only a is in progress, and the watcher forgets b's time.
  EXPECT_EQ(j->snapshot().activity.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  touch(dir.path() / "s@b@@1.tsv.dumping", 1);
  watch(j);
  s = j->snapshot();
  ASSERT_EQ(s.activity.size(), 2u);
  EXPECT_EQ(s.activity[1].table, "b");
  EXPECT_GT(s.activity[1].since, first);
  // A folder that is gone reads as empty.
  backup::dump_watcher(dir.path() / "gone")(j);
  EXPECT_EQ(j->snapshot().written, 0u);
  EXPECT_TRUE(j->snapshot().activity.empty());
}

// The two callbacks treat a total of 0 differently. Verification leaves the 40 percent alone;
// sealing computes 3 / 1 = 300 percent and cuts it to 100.
TEST(BackupProgress, TotalOfZero) {
  auto j = job::Job::create(job::JobKind::Backup, "b");
  j->with_state([](job::JobState& s) { s.percent = 40.0; });
  backup::verify_progress(j)(3, 0);
  EXPECT_EQ(j->snapshot().percent, 40.0) << "verification ignores a total of 0";
  backup::verify_progress(j)(1, 4);
  EXPECT_EQ(j->snapshot().percent, 25.0);
  backup::seal_progress(j)(0, 0);
  EXPECT_EQ(j->snapshot().percent, 0.0) << "sealing reads a total of 0 as 1";
  backup::seal_progress(j)(3, 0);
  EXPECT_EQ(j->snapshot().percent, 100.0) << "clamped";
}

}  // namespace
