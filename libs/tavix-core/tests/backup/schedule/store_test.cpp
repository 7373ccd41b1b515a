// The schedules store: saves and switches with their anchor rules, due ids,
// keeping an unreadable file, claims within and across processes.
#include "tavix/backup/schedule/store.hpp"

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tavix/config/data_dir.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using tavix_core::backup::job::RunStatus;
using tavix_core::backup::schedule::LastRun;
using tavix_core::backup::schedule::Repeat;
using tavix_core::backup::schedule::RunBy;
using tavix_core::backup::schedule::Schedule;
namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
namespace fs = std::filesystem;

// The offset is the one local time had at that earlier instant, which may differ from today's
// after a clock change.
tf::ZonedTime ago(std::chrono::nanoseconds d) { return tf::Zone::local().at(tf::now() - d); }
tf::ZonedTime now() { return tf::now_in(tf::Zone::local()); }

// An hourly schedule whose last slot is due (its anchor three hours back).
Schedule due_schedule(std::string id) {
  // Three hours always span a full hour: with the anchor at 07:20 and now at 10:20, the slots
  // 08:00, 09:00 and 10:00 have passed. An anchor a few minutes back might have none. The name is
  // built from s.id because id has been moved from by then.
  Schedule s = Schedule::make_default();
  s.id = std::move(id);
  s.name = "Hourly " + s.id;
  s.repeat = Repeat{Repeat::Hourly{0}};
  s.anchor = ago(3h);
  return s;
}

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened gives
// an empty string, not an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// An anchor in the future fails too. The minute of slack allows for a slow machine and is still
// far from the anchors the tests set hours back.
bool near_now(const tf::ZonedTime& t) {
  const auto d = tf::now() - t.at;
  return d >= 0s && d < 60s;
}

// Gives each test its own temporary home, so the default store path, locks and logs do not touch
// the real ones. The variable is held without a value as well, since a path set in the caller's
// environment would lead the store elsewhere.
class Store : public ::testing::Test {
 protected:
  // Writes the list as it is, without the rules save() applies to anchor, enabled and last, so a
  // test can seed any state. A failed assertion leaves only this helper; the calling test goes on.
  void put(std::vector<Schedule> list) { ASSERT_TRUE(sch::write_file({std::move(list)}).ok()); }
  // Uses EXPECT because ASSERT needs a function returning void. The fallback record lets the
  // caller's checks fail normally instead of dereferencing nothing.
  Schedule stored(const std::string& id) {
    auto s = sch::get(id);
    EXPECT_TRUE(s.has_value()) << id;
    return s.value_or(Schedule{});
  }
  tavix_test::TempHome home_;
  tavix_test::ScopedEnv schedules_{"TAVIX_SCHEDULES", std::nullopt};
};

TEST_F(Store, SaveAndSwitchSettleTheAnchorEnabledAndLastRun) {
  // 48 and 100 hours are far from each other and from now, so the result shows which anchor was
  // taken: the stored one, the editor's or a new one.
  const tf::ZonedTime old_anchor = ago(48h);
  const tf::ZonedTime editor_anchor = ago(100h);
  const LastRun ran{ago(1h), RunStatus::Succeeded, "ok", "r-1", "/dumps/a", 10, "app"};
  struct Case {
    const char* what;
    std::function<void(Schedule&)> stored;      // the file before
    std::function<void(sch::Schedule&)> given;  // the editor's copy (starts as the stored one)
    // When false, the stored anchor must remain, never the editor's.
    bool anchor_now;
    bool enabled;
    std::optional<LastRun> last;
  };
  const Case cases[] = {
      {"an unchanged rule keeps the stored anchor, not the editor's", [](Schedule&) {},
       [&](Schedule& s) {
         s.anchor = editor_anchor;
         s.name = "renamed";
       },
       false, true, std::nullopt},
      {"a changed hourly minute moves the anchor to now", [](Schedule& s) { s.repeat = Repeat{Repeat::Hourly{5}}; },
       [](Schedule& s) { s.repeat = Repeat{Repeat::Hourly{6}}; }, true, true, std::nullopt},
      {"weekdays in another order move the anchor",
       [](Schedule& s) {
         s.repeat = Repeat{Repeat::Weekly{{0, 2}, 1h}};
       },
       [](Schedule& s) {
         s.repeat = Repeat{Repeat::Weekly{{2, 0}, 1h}};
       },
       true, true, std::nullopt},
      {"another rule kind moves the anchor", [](Schedule&) {},
       [](Schedule& s) {
         s.repeat = Repeat{Repeat::Monthly{3, 1h}};
       },
       true, true, std::nullopt},
      {"an editor copy made before a switch-off does not switch it on again", [](Schedule& s) { s.enabled = false; },
       [](Schedule& s) { s.enabled = true; }, false, false, std::nullopt},
      {"an editor copy made before a switch-on does not switch it off again", [](Schedule&) {},
       [](Schedule& s) { s.enabled = false; }, false, true, std::nullopt},
      {"the stored last run wins over the given one", [&](Schedule& s) { s.last = ran; },
       [](Schedule& s) {
         s.last = LastRun{ago(5h), RunStatus::Failed, "old", "r-0", std::nullopt, std::nullopt, "manual"};
       },
       false, true, ran},
      {"a given last run is dropped when none is stored", [](Schedule&) {}, [&](Schedule& s) { s.last = ran; }, false,
       true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The defaults come first, so that the row's function can change them and the file holds the
    // result.
    Schedule before = due_schedule("s-1");
    before.anchor = old_anchor;
    c.stored(before);
    // A neighbour that must come through the save untouched and in its place.
    Schedule other = due_schedule("s-2");
    put({before, other});
    // Starting from the stored record means a row states just what the editor changed; everything
    // else is equal by construction.
    Schedule edited = before;
    c.given(edited);
    ASSERT_TRUE(sch::save(edited).ok());
    const auto list = sch::read_file();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "s-1") << "replaced in place";
    EXPECT_EQ(list[1], other);
    const Schedule& after = list[0];
    // Rule and name come from the editor. Anchor, enabled and last run are settled by the store,
    // since an editor's copy may be older than a switch or a run that happened meanwhile.
    EXPECT_EQ(after.repeat, edited.repeat);
    EXPECT_EQ(after.name, edited.name);
    if (c.anchor_now)
      EXPECT_TRUE(near_now(after.anchor));
    else
      EXPECT_EQ(after.anchor, old_anchor);
    EXPECT_EQ(after.enabled, c.enabled);
    EXPECT_EQ(after.last, c.last);
  }
}

// With no stored record to defer to, the given enabled flag, last run and anchor are kept. For an
// existing id, save() would take the first two from the file.
TEST_F(Store, ANewScheduleIsAppendedAsGiven) {
  put({due_schedule("a")});
  Schedule fresh = due_schedule("b");
  fresh.enabled = false;
  fresh.last = LastRun{ago(2h), RunStatus::Failed, "x", std::nullopt, std::nullopt, std::nullopt, "app"};
  ASSERT_TRUE(sch::save(fresh).ok());
  const auto list = sch::read_file();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], fresh);
}

TEST_F(Store, SetEnabledAndDelete) {
  const tf::ZonedTime anchor = ago(30h);
  struct Case {
    const char* what;
    bool stored_on;
    bool on;
    bool anchor_now;
  };
  // Only the step from off to on moves the anchor. If the 30-hour-old anchor stayed, the slots
  // that passed while the schedule was off would make it due at once.
  const Case cases[] = {
      {"switching on a disabled schedule moves the anchor", false, true, true},
      {"switching off keeps the anchor", true, false, false},
      {"switching on an enabled schedule keeps the anchor", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Schedule s = due_schedule("s");
    s.enabled = c.stored_on;
    s.anchor = anchor;
    // Replaces the whole file, so no row sees the result of the one before.
    put({s});
    ASSERT_TRUE(sch::set_enabled("s", c.on).ok());
    const Schedule after = stored("s");
    EXPECT_EQ(after.enabled, c.on);
    if (c.anchor_now)
      EXPECT_TRUE(near_now(after.anchor));
    else
      EXPECT_EQ(after.anchor, anchor);
  }

  // The id "a" appears twice on purpose: removing it must take out both records and leave b and c
  // in order.
  const std::vector<Schedule> list = {due_schedule("a"), due_schedule("b"), due_schedule("a"), due_schedule("c")};
  put(list);
  // An unknown id counts as success, so a schedule already deleted elsewhere is no error to the
  // caller.
  ASSERT_TRUE(sch::set_enabled("missing", false).ok());
  ASSERT_TRUE(sch::remove("missing").ok());
  EXPECT_EQ(sch::read_file(), list) << "unknown ids change nothing";

  { std::ofstream(sch::locks_dir() / "a.lock") << ""; }
  // Removal also has to delete the schedule's lock file, which was created by hand just above.
  ASSERT_TRUE(sch::remove("a").ok());
  const auto left = sch::read_file();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, "b");
  EXPECT_EQ(left[1].id, "c");
  EXPECT_FALSE(fs::exists(sch::locks_dir() / "a.lock"));
}

TEST_F(Store, DueIdsInFileOrder) {
  // The three records between "z" and "a" each fail one condition: switched off, a minute beyond
  // 59, and an anchor so recent that no slot has passed since. Expecting z before a shows that the
  // file's order is kept and not sorted.
  Schedule off = due_schedule("off");
  off.enabled = false;
  Schedule bad = due_schedule("bad-rule");
  bad.repeat = Repeat{Repeat::Hourly{70}};
  Schedule fresh = due_schedule("just-anchored");
  fresh.anchor = now();
  put({due_schedule("z"), off, bad, fresh, due_schedule("a")});
  EXPECT_EQ(sch::due_ids(now()), (std::vector<std::string>{"z", "a"}));

  for (const char* text : {"", "{not json", "{\"schedules\": 3}"}) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next read. Unreadable contents must give no due ids rather than an error.
    std::ofstream(sch::store_path(), std::ios::trunc) << text;
    EXPECT_TRUE(sch::due_ids(now()).empty()) << text;
  }
}

TEST_F(Store, TheEnvironmentPathPutsTheLocksBesideIt) {
  tavix_test::TempDir elsewhere;
  // The folder "nested" does not exist yet; the first write has to create it.
  const fs::path file = elsewhere.path() / "nested" / "mine.json";
  tavix_test::ScopedEnv env("TAVIX_SCHEDULES", file.string());
  EXPECT_EQ(sch::store_path(), file);
  put({due_schedule("x")});
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(sch::locks_dir(), file.parent_path() / "schedule-locks");
  EXPECT_TRUE(fs::is_directory(file.parent_path() / "schedule-locks"));
  // The claim stays alive through the checks below. It uses two lock files: one named after the
  // schedule, and schedules.lock for the file as a whole.
  auto c = sch::claim("x", now(), RunBy::App, false);
  ASSERT_TRUE(c.ok()) << c.error().text();
  ASSERT_TRUE(c->has_value());
  EXPECT_TRUE(fs::exists(file.parent_path() / "schedule-locks" / "x.lock"));
  EXPECT_TRUE(fs::exists(file.parent_path() / "schedule-locks" / "schedules.lock"));
  EXPECT_FALSE(fs::exists(tavix_core::config::data_dir() / "schedule-locks" / "x.lock"));
}

TEST_F(Store, AnUnreadableFileIsKeptAsideByTheNextWrite) {
  // The list is never closed, so this is not JSON at all and no single record can be rescued from
  // it.
  const std::string garbage = "{\"schedules\": [ {\"id\": 7} ";
  std::ofstream(sch::store_path()) << garbage;
  EXPECT_TRUE(sch::read_file().empty());

  // A claim that finds nothing writes nothing, so nothing is moved.
  auto c = sch::claim("x", now(), RunBy::App, true);
  ASSERT_TRUE(c.ok());
  EXPECT_FALSE(c->has_value());
  EXPECT_EQ(read_text(sch::store_path()), garbage);

  // This is the first call with something to write. It must move the damaged file aside before
  // putting a new one in its place, or the old contents would be lost.
  ASSERT_TRUE(sch::save(due_schedule("new")).ok());
  ASSERT_EQ(sch::read_file().size(), 1u);
  std::vector<fs::path> kept;
  // The part of the name after "bad-" is not fixed, so the copy has to be found by its prefix.
  for (const auto& e : fs::directory_iterator(sch::store_path().parent_path()))
    if (e.path().filename().string().starts_with("schedules.json.bad-")) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_text(kept[0]), garbage);
}

TEST_F(Store, TheFirstReadSweepsTemporariesOfProcessesThatAreGone) {
  // No list is seeded here, so that read_file() is the first call that reads or writes the store
  // in this test.
  const fs::path folder = sch::store_path().parent_path();
  const fs::path gone = folder / ("schedules.tmp-" + std::to_string(tavix_test::gone_pid()));
  // The number in the name is the process that owns the temporary. The parent is another process
  // that is still running, so its file may be in use and must stay.
  const fs::path live = folder / ("schedules.tmp-" + std::to_string(::getppid()));
  std::ofstream(gone) << "{";
  std::ofstream(live) << "{";
  (void)sch::read_file();
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(live));
}

TEST_F(Store, ABadRecordIsLeftOutAndTheGoodOnesWrittenAtOnce) {
  // The bad record first, last and between good ones.
  const std::vector<std::vector<int>> layouts = {{-1, 0, 1, 2}, {0, 1, -1}, {0, -1, 1, -1, 2}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.size());
    // Clears the copies of earlier layouts, so that those found at the end belong to this round.
    for (const auto& e : fs::directory_iterator(sch::store_path().parent_path()))
      if (e.path().filename().string().starts_with("schedules.json.bad-")) fs::remove(e.path());
    std::string text = "{\"schedules\": [";
    std::vector<std::string> good;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
      if (i > 0) text += ",";
      if (layout[i] < 0) {
        // Valid JSON with a wrong type: the reader can still tell where the record ends, which is
        // what makes leaving it out possible.
        text += R"({"id": 5})";
        ++bad;
        continue;
      }
      good.push_back("good-" + std::to_string(layout[i]));
      const std::string one = *sch::schedules_text({due_schedule(good.back())});
      // Cuts out what stands between the list's own brackets: with "[" at 5 and "]" at 9, it takes
      // 3 characters from 6. The first and the last bracket are needed because the record contains
      // lists itself.
      text += one.substr(one.find('[') + 1, one.rfind(']') - one.find('[') - 1);
    }
    text += "]}";
    std::ofstream(sch::store_path(), std::ios::trunc) << text;

    // Captures just this read, because it both reports the damage and mends the file; a later read
    // has nothing left to report.
    testing::internal::CaptureStderr();
    const sch::StoreRead read = sch::read_store_file();
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> ids;
    for (const auto& s : read.schedules) ids.push_back(s.id);
    EXPECT_EQ(ids, good);
    EXPECT_FALSE(read.whole());
    ASSERT_EQ(read.dropped.size(), bad);
    // The index is taken from the result, so the test does not depend on whether counting starts
    // at 0 or 1.
    EXPECT_NE(err.find("left out schedule " + std::to_string(read.dropped[0].index) + " of " +
                       sch::store_path().string() + ": field `id`"),
              std::string::npos)
        << err;
    const std::string log = read_text(tavix_core::config::data_dir() / "backup-logs" / "scheduler.log");
    EXPECT_NE(log.find("left out schedule " + std::to_string(read.dropped[0].index)), std::string::npos) << log;
    // Mended: the file holds the good ones, the damaged one is kept aside.
    EXPECT_TRUE(sch::read_store_file().whole());
    EXPECT_EQ(sch::read_file().size(), good.size());
    std::size_t kept = 0;
    // The comparison adds 1 for a copy that equals the original text exactly, so the sum counts
    // faithful copies and not merely files with the right name.
    for (const auto& e : fs::directory_iterator(sch::store_path().parent_path()))
      if (e.path().filename().string().starts_with("schedules.json.bad-")) kept += read_text(e.path()) == text;
    EXPECT_EQ(kept, 1u);
  }
}

TEST_F(Store, ClaimsMoveTheAnchorOnceAndRefuseWhatIsNotDue) {
  Schedule off = due_schedule("off");
  off.enabled = false;
  Schedule later = due_schedule("later");
  later.anchor = now();
  put({due_schedule("due"), off, later});
  // One time for all the claims lets the stored anchor be compared exactly, and gives the second
  // claim of "due" no later slot to find.
  const tf::ZonedTime at = now();

  struct Case {
    const char* what;
    const char* id;
    bool force;
    bool claimed;
  };
  // The order matters, since the rows share one file: the second depends on the anchor moved by
  // the first. Each claim is released at the end of its round, so that refusal comes from the
  // anchor and not from a held lock. Force overrides the switch and the due check but cannot claim
  // an id that is not there.
  const Case cases[] = {
      {"a due schedule", "due", false, true},
      {"the same slot a second time", "due", false, false},
      {"a disabled schedule", "off", false, false},
      {"a disabled schedule, forced", "off", true, true},
      {"nothing due yet", "later", false, false},
      {"nothing due yet, forced", "later", true, true},
      {"an id not in the file, forced", "gone", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the id missing from the file this is a default record, whose empty id skips the
    // comparison below.
    const Schedule before = sch::get(c.id).value_or(Schedule{});
    auto r = sch::claim(c.id, at, RunBy::Background, c.force);
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_EQ(r->has_value(), c.claimed);
    if (!c.claimed) {
      if (!before.id.empty()) {
        // A refused claim must leave no trace, neither a moved anchor nor a running status.
        EXPECT_EQ(stored(c.id), before);
      }
      continue;
    }
    const Schedule after = stored(c.id);
    // The claim carries the record as it was written, not as it was before the claim.
    EXPECT_EQ((*r)->schedule, after);
    EXPECT_EQ(after.anchor, at);
    ASSERT_TRUE(after.last.has_value());
    // Message, record id, path and bytes are empty while the run is going on; values from an
    // earlier run must not remain.
    EXPECT_EQ(*after.last,
              (LastRun{at, RunStatus::Running, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "background"}));
    // Forcing a disabled schedule runs it once without switching it on.
    EXPECT_EQ(after.enabled, before.enabled);
  }
}

TEST_F(Store, AHeldClaimRefusesASecondOneInThisProcess) {
  put({due_schedule("s")});
  // Forced here and below, so being not due cannot be the reason for a refusal; only the held lock
  // can.
  auto first = sch::claim("s", now(), RunBy::App, true);
  ASSERT_TRUE(first.ok() && first->has_value());
  // The result has two layers: an error means the lock could not be tried, an empty value means
  // that someone holds it.
  auto probe = sch::try_lock_schedule("s");
  ASSERT_TRUE(probe.ok());
  EXPECT_FALSE(probe->has_value()) << "a second open of the lock file is refused here";
  auto second = sch::claim("s", now(), RunBy::Manual, true);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->has_value());
  // Destroys the claim inside the result, which releases its lock.
  first->reset();
  auto third = sch::claim("s", now(), RunBy::Manual, true);
  ASSERT_TRUE(third.ok() && third->has_value()) << "released with the claim";
}

TEST_F(Store, AClaimThatCannotUseItsFilesFailsInsteadOfRefusing) {
  put({due_schedule("s")});
  const fs::path locks = sch::locks_dir();
  // With a regular file in place of the folder, no lock file can be opened below it.
  fs::remove_all(locks);
  std::ofstream(locks) << "not a folder";
  // Must be an error and not an empty value, or a broken store would look like a schedule that is
  // already running.
  auto r = sch::claim("s", now(), RunBy::App, true);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find("s.lock"), std::string::npos) << r.error().text();
  const auto saved = sch::save(due_schedule("t"));
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().text().starts_with("Couldn't open ")) << saved.error().text();
  // Reading works without the locks, and the failed save has added nothing.
  EXPECT_EQ(sch::read_file().size(), 1u);
  fs::remove(locks);

  // A schedules file that cannot be replaced: its folder is a regular file.
  tavix_test::TempDir dir;
  std::ofstream(dir.path() / "file") << "";
  // The parent of this path is a regular file, so neither the folder nor a temporary beside the
  // target can be created.
  tavix_test::ScopedEnv env("TAVIX_SCHEDULES", (dir.path() / "file" / "schedules.json").string());
  const auto w = sch::write_file({{due_schedule("u")}});
  ASSERT_FALSE(w.ok());
  EXPECT_TRUE(w.error().text().starts_with("Couldn't save schedules: ")) << w.error().text();
}

// Runs `body` in a child process; its exit code.
pid_t fork_child(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit skips destructors and exit handlers. Otherwise the child could remove the temporary home
  // its parent still uses, or return into the test runner and carry on with the tests.
  if (pid == 0) _exit(body());
  return pid;
}

// Waits for the child and reaps it. A death by signal is reported as 100 plus the signal number,
// 109 for SIGKILL, which stays clear of the small codes the children return.
int exit_code(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST_F(Store, TwoProcessesRacingForOneSlotClaimItOnce) {
  // A race may happen to go well once, so it is run several times, each with a freshly due
  // schedule.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    put({due_schedule("race")});
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    auto racer = [&] {
      // The child inherits the write end too. If it stayed open, the read below would never see
      // the end of the pipe.
      close(go[1]);
      char c;
      // Returns 0 once all copies of the write end are closed, in both children and the parent.
      if (read(go[0], &c, 1) != 0) return 3;  // wait for the start: the pipe closing
      auto r = sch::claim("race", now(), RunBy::Background, false);
      if (!r.ok()) return 2;
      if (!r->has_value()) return 1;
      // The loser is refused either way: by the lock while this claim is held, or by the moved
      // anchor after its release.
      usleep(20'000);  // hold the claim a moment, as a run would
      return 0;
    };
    pid_t a = fork_child(racer);
    pid_t b = fork_child(racer);
    close(go[0]);
    // The starting signal: both children are forked by now and wait on the pipe, or find it closed
    // when they get there.
    close(go[1]);
    const int ra = exit_code(a), rb = exit_code(b);
    // One child must claim (0) and the other be refused (1). Checking both sums means that an
    // error code of 2 or 3 also fails the test.
    EXPECT_EQ((ra == 0) + (rb == 0), 1) << ra << " " << rb;
    EXPECT_EQ((ra == 1) + (rb == 1), 1) << ra << " " << rb;
    const Schedule after = stored("race");
    ASSERT_TRUE(after.last.has_value());
    EXPECT_EQ(after.last->status, RunStatus::Running);
    EXPECT_TRUE(near_now(after.anchor));
  }
}

TEST_F(Store, ALockHolderKilledLeavesNoLockBehind) {
  put({due_schedule("k")});
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork_child([&] {
    close(ready[0]);
    auto held = sch::try_lock_schedule("k");
    // Leaving without a byte closes the pipe, so the parent's read returns 0 and the test fails
    // instead of hanging.
    if (!held.ok() || !held->has_value()) return 1;
    (void)!write(ready[1], "x", 1);
    // Keeps the process, and with it the lock, alive until the signal arrives.
    pause();
    return 0;
  });
  // The parent has to give up its own write end, or the read could not notice a child that ended
  // early.
  close(ready[1]);
  char c = 0;
  // The byte arrives only after the lock is taken, so the claim below cannot get in first.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  auto refused = sch::claim("k", now(), RunBy::App, false);
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(refused->has_value()) << "held by the other process";
  // SIGKILL cannot be caught, so no destructor in the child gets to release the lock.
  kill(holder, SIGKILL);
  // Waiting for the child makes sure it is really gone, and its lock with it, before the next
  // claim.
  EXPECT_EQ(exit_code(holder), 100 + SIGKILL);
  // The file stays behind, so its mere existence must not count as a lock.
  EXPECT_TRUE(fs::exists(sch::locks_dir() / "k.lock"));
  // Not forced: it succeeds only if the refused claim left the anchor alone and the slot is still
  // due.
  auto r = sch::claim("k", now(), RunBy::App, false);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(r->has_value());
}

}  // namespace
