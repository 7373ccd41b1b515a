/*
 * Checks the run history end to end through real files: each test points the history path at a
 * fresh folder, writes through history calls or puts raw text there, then reads it back. Two ways
 * of reading are kept apart throughout: read() gives the records in file order with their stored
 * status, while load() sorts them newest first and turns Running records that this process hasn't
 * marked live into Interrupted. Writes are checked for exact text, order, trimming, set-aside
 * copies of bad files and locking between processes. The environment variable decides the path at
 * call time, so a test may change it halfway.
 */
#include "tavix/backup/history.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/timefmt/timefmt.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace history = tavix_core::backup::history;
using history::RunRecord;
using tavix_core::backup::job::JobKind;
using tavix_core::backup::job::RunStatus;

// A file that can't be opened gives an empty string, not an error, so a missing file and an empty
// one look the same to the caller.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the text
// is on disk before the next call reads it. The folder must already exist.
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The default is Succeeded, unlike a plain RunRecord, which starts as Running. A running record
// would come back from load() as Interrupted and blur tests about other things.
RunRecord record(std::string id, std::string started_at, RunStatus status = RunStatus::Succeeded) {
  RunRecord r;
  r.id = std::move(id);
  r.started_at = std::move(started_at);
  r.status = status;
  return r;
}

// Keeps the order and any repeats, so comparing the result checks the sequence of records as well
// as which ones are there.
std::vector<std::string> ids(const std::vector<RunRecord>& runs) {
  std::vector<std::string> out;
  out.reserve(runs.size());
  for (const auto& r : runs) out.push_back(r.id);
  return out;
}

// Points TAVIX_BACKUP_HISTORY at a file in a fresh folder, the data folder
// (and its backup log) at another.
class HistoryTest : public ::testing::Test {
 protected:
  // The order of these members matters: file is built from dir, and env from file. Destruction
  // runs in reverse, so env ends before the folder it points into.
  tavix_test::TempHome home;
  tavix_test::TempDir dir;
  fs::path file = dir.path() / "backup-history.json";
  tavix_test::ScopedEnv env{"TAVIX_BACKUP_HISTORY", file.native()};
};

// Compared byte for byte, so key order, two-space indents and the absence of a final newline are
// all part of the format. An unset optional is written as null, while an unset scope is an empty
// string.
constexpr const char* kGolden = R"({
  "runs": [
    {
      "id": "r1",
      "kind": "restore",
      "status": "failed",
      "title": "Restore shop → Local",
      "connection_id": "c1",
      "connection_name": "Local",
      "server": "127.0.0.1:3306",
      "path": "/b/shop",
      "scope": "",
      "target_schemas": [
        "shop",
        "shop_2"
      ],
      "started_at": "2025-03-04T05:06:07.500+01:00",
      "finished_at": null,
      "duration_ms": 1500,
      "bytes": null,
      "rows": 18446744073709551615,
      "message": "Access denied",
      "log_path": null,
      "backend": "mysqlsh",
      "schedule_id": null
    }
  ]
})";

TEST_F(HistoryTest, FirstUpsertCreatesTheFileInItsExactForm) {
  EXPECT_EQ(history::path(), file);
  EXPECT_TRUE(history::load().empty());
  // The fields not set below (scope, finished_at, bytes, log_path, schedule_id) are there to show
  // how defaults are written.
  RunRecord r = record("r1", "2025-03-04T05:06:07.500+01:00", RunStatus::Failed);
  r.kind = JobKind::Restore;
  r.title = "Restore shop → Local";
  r.connection_id = "c1";
  r.connection_name = "Local";
  r.server = "127.0.0.1:3306";
  r.path = "/b/shop";
  r.target_schemas = {"shop", "shop_2"};
  r.duration_ms = 1500;
  // The largest 64-bit unsigned value. Passing through a double would round it up to
  // 18446744073709551616, so this shows that counts stay integers in both directions.
  r.rows = 18446744073709551615ull;
  r.message = "Access denied";
  r.backend = "mysqlsh";
  ASSERT_TRUE(history::upsert(r).ok());
  EXPECT_EQ(slurp(file), kGolden);
  EXPECT_EQ(history::read().runs, std::vector<RunRecord>{r});
  // The lock is a file of its own beside the history, and it stays there after the write is over.
  EXPECT_TRUE(fs::exists(dir.path() / "backup-history.json.lock"));
}

TEST_F(HistoryTest, DefaultsAndTheDefaultPath) {
  RunRecord fresh;
  EXPECT_EQ(fresh.id.size(), 36u);
  EXPECT_EQ(fresh.status, RunStatus::Running);
  EXPECT_EQ(fresh.kind, JobKind::Backup);
  auto started = tavix_core::timefmt::parse_rfc3339(fresh.started_at);
  ASSERT_TRUE(started);
  // Allows for a slow run: the default start time must be taken when the record is made, at most
  // five seconds ago.
  EXPECT_LE(tavix_core::timefmt::now() - *started, std::chrono::seconds(5));

  // Unknown keys are accepted both at the top level and inside a record, and missing keys take the
  // defaults.
  spit(file, R"({"runs": [{"title": "no id"}, {"id": "x", "future": [1, 2]}], "version": 3})");
  auto a = history::read(), b = history::read();
  ASSERT_EQ(a.runs.size(), 2u);
  EXPECT_NE(a.runs[0].id, b.runs[0].id);  // a missing id is new at each reading
  EXPECT_EQ(a.runs[1].status, RunStatus::Running);
  EXPECT_TRUE(a.runs[1].target_schemas.empty());
  EXPECT_FALSE(a.runs[1].schedule_id);

  // Hides the fixture's member of the same name, so the default path is worked out against a home
  // folder of its own.
  tavix_test::TempHome home;
  unsetenv("TAVIX_BACKUP_HISTORY");
  EXPECT_EQ(history::path(), tavix_core::config::data_dir() / "backup-history.json");
  // Set but empty is not the same as unset: the empty value is taken as the path, with no fall
  // back to the data folder.
  setenv("TAVIX_BACKUP_HISTORY", "", 1);
  EXPECT_EQ(history::path(), fs::path());
}

TEST_F(HistoryTest, InvalidFilesReadAsEmpty) {
  // Covers broken syntax, a missing or mistyped runs key, repeated keys, unknown enum names
  // (matching is case-sensitive, so "Running" fails), null in a field that isn't optional, a
  // negative count, and text after the closing brace.
  constexpr const char* kBad[] = {
      "not json",
      "{}",
      R"({"runs": {}})",
      R"({"runs": [], "runs": []})",
      R"({"runs": [{"id": "a", "id": "b"}]})",
      R"({"runs": [{"kind": "dump"}]})",
      R"({"runs": [{"status": "Running"}]})",
      R"({"runs": [{"title": null}]})",
      R"({"runs": [{"bytes": -1}]})",
      R"({"runs": [{"target_schemas": "shop"}]})",
      R"({"runs": []} [])",
  };
  for (const char* text : kBad) {
    spit(file, text);
    EXPECT_TRUE(history::read().runs.empty()) << text;
    // An empty result from read() could also mean that a lone bad record was left out. The strict
    // parser must refuse the whole text even when just one record is wrong.
    EXPECT_FALSE(history::parse_history(text).ok()) << text;
  }
}

TEST_F(HistoryTest, UpsertReplacesInPlaceAndRemoveDropsEveryMatch) {
  ASSERT_TRUE(history::upsert(record("a", "2025-01-01T00:00:00Z")).ok());
  ASSERT_TRUE(history::upsert(record("b", "2025-01-03T00:00:00Z")).ok());
  ASSERT_TRUE(history::upsert(record("c", "2025-01-02T00:00:00Z")).ok());
  // Now the newest of the three by date, yet it must keep the first place that its id already
  // holds in the file.
  RunRecord a2 = record("a", "2025-01-09T00:00:00Z");
  a2.title = "again";
  ASSERT_TRUE(history::upsert(a2).ok());
  auto stored = history::read().runs;
  EXPECT_EQ(ids(stored), (std::vector<std::string>{"a", "b", "c"}));  // not re-sorted
  EXPECT_EQ(stored[0].title, "again");
  // The same sequence for another reason: load() sorts by start, and a now starts on the 9th, b on
  // the 3rd and c on the 2nd.
  EXPECT_EQ(ids(history::load()), (std::vector<std::string>{"a", "b", "c"}));

  // write() stores the list as given, repeated ids included. The two x records stand on either
  // side of y, so removal has to go on past the first match.
  history::HistoryFile twice;
  twice.runs = {record("x", "2025-01-01T00:00:00Z"), record("y", "2025-01-01T00:00:00Z"),
                record("x", "2025-01-02T00:00:00Z")};
  ASSERT_TRUE(history::write(twice).ok());
  ASSERT_TRUE(history::remove("x").ok());
  EXPECT_EQ(ids(history::read().runs), std::vector<std::string>{"y"});
  // An absent id still rewrites the file, dropping unknown keys.
  spit(file, R"({"runs": [{"id": "y", "started_at": "2025-01-01T00:00:00Z", "future": 1}]})");
  ASSERT_TRUE(history::remove("nobody").ok());
  EXPECT_EQ(slurp(file).find("future"), std::string::npos);
  EXPECT_EQ(ids(history::read().runs), std::vector<std::string>{"y"});
}

TEST_F(HistoryTest, RunningRecordsOfOtherProcessesReadAsInterrupted) {
  const std::string id = "live-" + tavix_test::make_name("r");
  ASSERT_TRUE(history::upsert(record(id, "2025-01-01T00:00:00Z", RunStatus::Running)).ok());
  // upsert() doesn't mark a run as live. The stored status is Running, but nothing in this process
  // claims the id, so load() reports it as Interrupted.
  EXPECT_EQ(history::load()[0].status, RunStatus::Interrupted);
  EXPECT_EQ(history::read().runs[0].status, RunStatus::Running);  // the file is not changed
  history::mark_live(id, true);
  EXPECT_EQ(history::load()[0].status, RunStatus::Running);
  history::mark_live(id, false);
  EXPECT_EQ(history::load()[0].status, RunStatus::Interrupted);
}

TEST_F(HistoryTest, LoadOrdersByInstantNotText) {
  history::HistoryFile f;
  // Comparing text would fail on these pairs: "02:30+02:00" sorts above "02:10+01:00" though it is
  // 40 minutes earlier, and "07Z" sorts above "07.5Z" because "Z" comes after ".". The Berlin
  // record is the same instant as whole, so the two must keep their file order.
  f.runs = {
      record("first-0230", "2025-10-26T02:30:00+02:00"),   // 00:30 UTC
      record("second-0210", "2025-10-26T02:10:00+01:00"),  // 01:10 UTC, later despite its text
      record("whole", "2025-03-04T05:06:07Z"),
      record("half", "2025-03-04T05:06:07.5Z"),
      record("same-instant-berlin", "2025-03-04T06:06:07+01:00"),
      record("broken", "yesterday"),
      record("oldest", "2024-01-01T00:00:00-08:00"),
  };
  ASSERT_TRUE(history::write(f).ok());
  // The start time is cut out of the text because write() stores one for every record here. The
  // last occurrence belongs to oldest, the final record, and the comma goes with it so that the
  // JSON stays valid.
  std::string text = slurp(file);
  // A record without started_at counts as the time of reading, as the broken one does.
  text.replace(text.rfind("\"started_at\""), std::string("\"started_at\": \"2024-01-01T00:00:00-08:00\",").size(), "");
  spit(file, text);
  auto loaded = history::load();
  ASSERT_EQ(loaded.size(), 7u);
  EXPECT_EQ(ids(loaded), (std::vector<std::string>{"broken", "oldest", "second-0210", "first-0230", "half", "whole",
                                                   "same-instant-berlin"}));
}

TEST_F(HistoryTest, TrimKeepsTheNewestTwoThousandByInstant) {
  history::HistoryFile f;
  const auto base = *tavix_core::timefmt::parse_rfc3339("2025-01-01T00:00:00Z");
  // Fills the history exactly to its limit, one second apart and oldest first: r0 starts at
  // 00:00:00.500, r1 at 00:00:01.500. The next upsert is the first one that has to trim.
  for (std::size_t i = 0; i < history::kMaxRecords; ++i)
    f.runs.push_back(
        record(fmt::format("r{}", i),
               tavix_core::timefmt::rfc3339_utc(base + std::chrono::milliseconds(500) + std::chrono::seconds(i))));
  ASSERT_TRUE(history::write(f).ok());
  // Its text sorts above "…00:00.500+00:00", its instant below: it goes.
  ASSERT_TRUE(history::upsert(record("older", "2025-01-01T00:00:00Z")).ok());
  auto runs = history::read().runs;
  ASSERT_EQ(runs.size(), history::kMaxRecords);
  // The file was written oldest first, so the reversed order shows that trimming sorts the stored
  // list before it cuts the end. Below the limit an upsert leaves the order alone.
  EXPECT_EQ(runs.front().id, fmt::format("r{}", history::kMaxRecords - 1));  // sorted newest first
  EXPECT_EQ(runs.back().id, "r0");
  // A newer one pushes the oldest out.
  ASSERT_TRUE(history::upsert(record("newest", "2026-01-01T00:00:00+01:00")).ok());
  runs = history::read().runs;
  ASSERT_EQ(runs.size(), history::kMaxRecords);
  EXPECT_EQ(runs.front().id, "newest");
  // The new start is 23:00 UTC on 31 December 2025, after every other record, so r0 is now the
  // oldest and drops out.
  EXPECT_EQ(runs.back().id, "r1");
}

TEST_F(HistoryTest, AnUnreadableFileIsKeptAsideBeforeTheNextWrite) {
  spit(file, "{\"runs\": [ truncated");
  ASSERT_TRUE(history::upsert(record("a", "2025-01-01T00:00:00Z")).ok());
  EXPECT_EQ(ids(history::read().runs), std::vector<std::string>{"a"});
  std::vector<fs::path> aside;
  // The lock file in the same folder shares the start of the name, so the match needs the whole
  // ".bad-" prefix.
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().native().rfind("backup-history.json.bad-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(slurp(aside[0]), "{\"runs\": [ truncated");
  // A valid file is not moved.
  ASSERT_TRUE(history::upsert(record("b", "2025-01-01T00:00:00Z")).ok());
  EXPECT_EQ(ids(history::read().runs), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HistoryTest, ABadRecordIsLeftOutAndTheOthersRewrittenAtOnce) {
  history::HistoryFile good;
  good.runs = {record("a", "2025-01-01T00:00:00Z"), record("b", "2025-01-02T00:00:00Z")};
  std::string text = history::history_text(good);
  // The first bracket opens the runs array, so the bad record becomes the first of three, which is
  // why the message below says record 1: the count starts at one.
  text.replace(text.find('[') + 1, 0, R"({"bytes": -1},)");
  spit(file, text);
  // Capturing has to start before load(), since the message is printed while the file is being
  // read.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ids(history::load()), (std::vector<std::string>{"b", "a"}));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string sentence = "left out run record 1 of " + file.string() + ": field `bytes`";
  EXPECT_NE(err.find(sentence), std::string::npos) << err;
  const std::string log = slurp(tavix_core::config::data_dir() / "backup-logs" / "scheduler.log");
  EXPECT_NE(log.find(sentence), std::string::npos) << log;
  // Reading alone repaired the file: it again holds the exact text of the two good records, in
  // file order a, b, although load() returned b, a.
  EXPECT_EQ(slurp(file), history::history_text(good));
  // Counts only copies that hold the original text, bad record included, so nothing is lost when
  // the file is rewritten.
  std::size_t aside = 0;
  for (const auto& e : fs::directory_iterator(dir.path()))
    aside += e.path().filename().native().starts_with("backup-history.json.bad-") && slurp(e.path()) == text;
  EXPECT_EQ(aside, 1u);
}

TEST_F(HistoryTest, TheFirstReadSweepsTemporariesOfProcessesThatAreGone) {
  const fs::path gone = dir.path() / ("backup-history.tmp-" + std::to_string(tavix_test::gone_pid()));
  // The number at the end of the name is a process id. The parent is still running during the
  // test, so its temporary file may be in use and must stay.
  const fs::path live = dir.path() / ("backup-history.tmp-" + std::to_string(::getppid()));
  spit(gone, "{");
  spit(live, "{");
  (void)history::load();
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(live));
}

TEST_F(HistoryTest, ASpecialFileReadsEmptyWithoutBlocking) {
  for (auto kind : tavix_test::kSpecials) {
    SCOPED_TRACE(tavix_test::special_name(kind));
    // The pass before leaves a regular file here, written by its upsert, and that has to go before
    // the next special file can be made.
    fs::remove_all(file);
    tavix_test::make_special(file, kind);
    EXPECT_TRUE(history::load().empty());
    ASSERT_TRUE(history::upsert(record("a", "2025-01-01T00:00:00Z")).ok());
    EXPECT_EQ(ids(history::read().runs), std::vector<std::string>{"a"});
  }
}

TEST_F(HistoryTest, AMissingFolderReadsEmptyAndFailsWrites) {
  const fs::path missing = dir.path() / "nowhere" / "h.json";
  setenv("TAVIX_BACKUP_HISTORY", missing.c_str(), 1);
  EXPECT_TRUE(history::load().empty());
  auto status = history::upsert(record("a", "2025-01-01T00:00:00Z"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text().rfind("Couldn't save ", 0), 0u) << status.error().text();
  // Removing an unknown id succeeds elsewhere because the file can be rewritten. Here the write
  // itself can't be done, so even a removal with nothing to remove fails.
  EXPECT_FALSE(history::remove("a").ok());
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST_F(HistoryTest, TwoProcessesUpsertingAtOnceLoseNothing) {
  constexpr int kEach = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Failures are counted and passed on through the exit code, because a test failure noted in
      // the child's memory would never reach the parent.
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        RunRecord r = record(fmt::format("p{}-{}", p, i), "2025-01-01T00:00:00Z", RunStatus::Running);
        if (!history::upsert(r).ok()) ++failed;
        r.status = RunStatus::Succeeded;  // the final record must not go back to running
        // Runs for i = 0, 10, ... 190, so each process finishes 20 of its 200 records. The second
        // upsert has the same id and replaces the first.
        if (i % 10 == 0 && !history::upsert(r).ok()) ++failed;
      }
      // Leaves without running destructors or the rest of the test program. A normal return would
      // let the child clean up the folder that the parent and the other child still use.
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t c : children) {
    int status = 0;
    waitpid(c, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto runs = history::read().runs;
  EXPECT_EQ(runs.size(), 2u * kEach);
  int final_records = 0;
  for (const auto& r : runs) final_records += r.status == RunStatus::Succeeded;
  // 2 * 200 / 10 = 40. If one process wrote back an old copy of the other's list, some finished
  // records would be Running again and the sum would fall short.
  EXPECT_EQ(final_records, 2 * kEach / 10);
}

}  // namespace
