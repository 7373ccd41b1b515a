// The load's progress file: its name per dump, server and target, the resume
// rule, and the watcher over MySQL Shell's progress lines.

#include <gtest/gtest.h>

#include <fstream>

#include "dumpkit.hpp"
#include "tavix/backup/dump_info.hpp"
#include "tavix/backup/restore_run.hpp"
#include "tavix/backup/swap.hpp"
#include "tavix/config/data_dir.hpp"
#include "test_support.hpp"

namespace {

namespace backup = tavix_core::backup;
namespace job = tavix_core::backup::job;
namespace fs = std::filesystem;
using tavix_core::backup::types::RestoreMode;
using tavix_core::backup::types::RestoreOptions;

TEST(RestoreProgress, FileNamePerDumpServerAndTarget) {
  tavix_test::TempDir dir;
  const fs::path dump = dir.path() / "dump";
  // The folder must exist before the name is computed, since fs::canonical fails on a missing
  // path.
  fs::create_directories(dump);
  fs::create_directory_symlink(dump, dir.path() / "link");
  const std::string name = backup::progress_file_name(dump, "db.example", 3306, "shop");
  // The key is spelled out here on purpose: canonical path, host:port and target joined by "|",
  // hashed, cut to 24 hex digits. A change to the format fails this line, and it would also leave
  // progress files from earlier runs unfound.
  EXPECT_EQ(name, backup::sha256_hex(fs::canonical(dump).native() + "|db.example:3306|shop").substr(0, 24) + ".json");
  struct Case {
    const char* what;
    fs::path dump;
    std::uint16_t port;
    std::string target;
    bool same;
  };
  const std::vector<Case> cases = {
      {"a second run of the same restore", dump, 3306, "shop", true},
      {"a link to the dump folder", dir.path() / "link", 3306, "shop", true},
      {"another port", dump, 3307, "shop", false},
      {"another target", dump, 3306, "shop2", false},
      {"no target", dump, 3306, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(backup::progress_file_name(c.dump, "db.example", c.port, c.target) == name, c.same) << c.what;
}

// The answer depends on the target the options lead to: Keep looks for the file of the trimmed
// name, Replace for that of the temporary database. One mode's file must not make the other look
// resumable.
TEST(RestoreProgress, CanResumeFindsTheFileOfTheTarget) {
  tavix_test::TempHome home;
  dumpkit::write(home.path() / "dump", dumpkit::sample());
  const auto dump = backup::dump_info::inspect(home.path() / "dump").value();
  tavix_core::config::ConnectionConfig profile;
  profile.host = "db.example";
  profile.port = 3306;
  RestoreOptions keep;
  keep.name = " copy ";
  RestoreOptions replace;
  replace.mode = RestoreMode::Replace;
  EXPECT_EQ(backup::target_text(dump, keep), "copy");
  EXPECT_EQ(backup::target_text(dump, replace), backup::replace_temp_name(dump.path, "shop"));
  EXPECT_FALSE(backup::can_resume(dump, profile, keep));
  // The file's presence is enough here, as it holds only an empty object. ofstream creates no
  // folders, so restore-progress must exist by the time this opens.
  std::ofstream(backup::progress_file(dump.path, profile, "copy")) << "{}\n";
  EXPECT_TRUE(backup::can_resume(dump, profile, keep));
  EXPECT_FALSE(backup::can_resume(dump, profile, replace)) << "Replace loads into its temporary database";
  std::ofstream(backup::progress_file(dump.path, profile, backup::replace_temp_name(dump.path, "shop"))) << "{}\n";
  EXPECT_TRUE(backup::can_resume(dump, profile, replace));
  const fs::path file = backup::progress_file(dump.path, profile, "copy");
  EXPECT_EQ(file.parent_path(), tavix_core::config::data_dir() / "restore-progress");
  EXPECT_TRUE(file.native().starts_with(home.path().native())) << "under the test's own home";
}

job::Clock::time_point tick() {
  static job::Clock::time_point at{};
  // Each reading moves a second ahead, so time passes between calls without sleeping. The static
  // value carries on from test to test and never goes back.
  at += std::chrono::seconds(1);
  return at;
}

class LoadWatcher : public ::testing::Test {
 public:
  void SetUp() override { job::set_clock(&tick); }
  void TearDown() override { job::set_clock(nullptr); }
  // The stream closes within the statement, so the next poll sees all of the text. Binary mode
  // keeps byte counts and line endings exactly as written.
  void append(const std::string& text) { std::ofstream(file_, std::ios::app | std::ios::binary) << text; }
  // "kind schema.table#chunk" of the activity after one call.
  std::vector<std::string> poll() {
    // The watcher keeps its position between calls, so each poll adds to what earlier ones found.
    watch_(job_);
    std::vector<std::string> out;
    for (const auto& a : job_->snapshot().activity)
      out.push_back(std::to_string(static_cast<int>(a.kind)) + " " + a.schema + "." + a.table +
                    (a.chunk ? "#" + std::to_string(*a.chunk) : ""));
    return out;
  }
  // The chunk is pasted in as raw JSON, which lets a test pass 1.5; an empty one leaves the key
  // out.
  static std::string line(const std::string& op, const std::string& table, const std::string& chunk, bool done) {
    return R"({"op": ")" + op + R"(", "schema": "s", "table": ")" + table + "\"" +
           (chunk.empty() ? "" : ", \"chunk\": " + chunk) + ", \"done\": " + (done ? "true" : "false") + "}\n";
  }

  // The order of these members matters: file_ is built from dir_, and watch_ from file_.
  tavix_test::TempDir dir_;
  fs::path file_ = dir_.path() / "progress.json";
  std::shared_ptr<job::Job> job_ = job::Job::create(job::JobKind::Restore, "t");
  tavix_core::backup::shell::Watcher watch_ = backup::load_watcher(file_);
};

TEST_F(LoadWatcher, OpsBecomeActivitiesUntilDone) {
  EXPECT_TRUE(poll().empty()) << "no file yet";
  append(line("TABLE-DDL", "a", "", false) + line("TABLE-DATA", "t", "3", false) +
         line("TABLE-SUB-DATA", "u", "0", false) + line("TABLE-INDEX", "v", "", false) +
         line("TABLE-DATAX", "w", "1", false) + line("TABLE-DAT", "x", "1", false) +
         line("SCHEMA-DDL", "y", "", false) + "not json\n[1]\n" + line("TABLE-DATA", "f", "1.5", false));
  // Operation names must match in full, so TABLE-DATAX and TABLE-DAT are dropped, as are
  // SCHEMA-DDL, broken JSON and a line that isn't an object. A chunk of 1.5 keeps its activity but
  // loses the number.
  EXPECT_EQ(poll(), (std::vector<std::string>{"0 s.a", "1 s.t#3", "1 s.u#0", "2 s.v", "1 s.f"}));
  // A done line removes the activity with the same operation, table and chunk, and leaves the
  // others in order.
  append(line("TABLE-DATA", "t", "3", true) + line("TABLE-DDL", "a", "", true));
  EXPECT_EQ(poll(), (std::vector<std::string>{"1 s.u#0", "2 s.v", "1 s.f"}));
}

TEST_F(LoadWatcher, ReadsOnlyAppendedBytes) {
  append(line("TABLE-DDL", "a", "", false));
  EXPECT_EQ(poll(), std::vector<std::string>{"0 s.a"});
  // The first line rewritten in place: already read, so not seen again.
  {
    std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
    // Same length as the line it overwrites, so the end of the file and the watcher's position
    // stay put. A watcher that read from the start again would report "b".
    const std::string changed = line("TABLE-DDL", "b", "", false);
    f.write(changed.data(), static_cast<std::streamsize>(changed.size()));
  }
  append(line("TABLE-INDEX", "c", "", false));
  EXPECT_EQ(poll(), (std::vector<std::string>{"0 s.a", "2 s.c"}));
}

TEST_F(LoadWatcher, LineSplitAcrossReadsAndReplacedFile) {
  const std::string whole = line("TABLE-DATA", "t", "7", false);
  append(whole.substr(0, 20));
  EXPECT_TRUE(poll().empty()) << "half a line waits";
  // Sends all but the final newline: 20 + (size - 21) = size - 1. The JSON is complete now, but
  // the line still waits for its end.
  append(whole.substr(20, whole.size() - 21));
  EXPECT_TRUE(poll().empty());
  append("\r\n");
  EXPECT_EQ(poll(), std::vector<std::string>{"1 s.t#7"}) << "a trailing carriage return is dropped";
  // The new line is 14 bytes shorter than what was read: one letter less in the operation, 12 for
  // the chunk and one for the carriage return. That tells the watcher to start from zero and
  // forget the old activity.
  std::ofstream(file_, std::ios::trunc) << line("TABLE-DDL", "n", "", false);
  EXPECT_EQ(poll(), std::vector<std::string>{"0 s.n"}) << "a shorter file starts over";
}

}  // namespace
