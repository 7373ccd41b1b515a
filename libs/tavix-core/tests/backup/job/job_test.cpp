// Jobs: the log cap, percent and the time-left estimate on a set clock,
// stop requests and their waiters, finishing, and pruning the job list.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tavix/backup/job.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/runtime/race.hpp"

namespace job = tavix_core::backup::job;
using namespace std::chrono_literals;
using job::JobState;
using job::LogLevel;
using job::RunStatus;

namespace {

// Global because set_clock() takes a plain function, which can't carry state of its own. Atomic so
// that a job on another thread can read the time while the test moves it.
std::atomic<job::Clock::rep> g_fake_ticks{0};
job::Clock::time_point fake_now() { return job::Clock::time_point(job::Clock::duration(g_fake_ticks.load())); }

// Puts every job on a clock the test moves by hand.
class FakeClock {
 public:
  // The time is set before the clock is installed. Starting at 1000 hours leaves room to step back
  // by hours without going below zero. Make this object before the jobs of a test, since a job
  // takes its start time when it is created.
  FakeClock() {
    g_fake_ticks = std::chrono::duration_cast<job::Clock::duration>(1000h).count();
    job::set_clock(&fake_now);
  }
  ~FakeClock() { job::set_clock(nullptr); }
  // A negative step moves the time back, which tests use for events before a job's start or hours
  // in the past.
  void advance(job::Clock::duration d) { g_fake_ticks += d.count(); }
};

// Reads the optional without a check, so the caller must know that it holds a value.
double seconds_of(std::optional<job::Clock::duration> d) { return std::chrono::duration<double>(*d).count(); }

}  // namespace

TEST(JobState, LogKeepsTheNewest3000Lines) {
  JobState s;
  // One line more than the cap, so exactly the first one has to go.
  for (int i = 1; i <= 3001; ++i) s.push_log(LogLevel::Info, std::to_string(i));
  ASSERT_EQ(s.log.size(), 3000u);
  EXPECT_EQ(s.log.front().text, "2");
  EXPECT_EQ(s.log.back().text, "3001");
}

TEST(JobState, LogElapsedIsNeverNegative) {
  FakeClock clock;
  JobState s;
  clock.advance(-5s);
  s.push_log(LogLevel::Warning, "early");
  clock.advance(7s);
  s.push_log(LogLevel::Error, "later");
  EXPECT_EQ(s.log[0].elapsed, job::Clock::duration::zero());
  // -5 s + 7 s = 2 s after the job's start. Elapsed time is measured from there, not from the
  // previous line, which would give 7 s.
  EXPECT_EQ(s.log[1].elapsed, std::chrono::duration_cast<job::Clock::duration>(2s));
  EXPECT_EQ(s.log[1].level, LogLevel::Error);
}

TEST(JobState, PercentIsClampedAndSampledOncePerValue) {
  FakeClock clock;
  JobState s;
  s.set_percent(-5);
  EXPECT_EQ(s.percent, 0.0);
  s.set_percent(150);
  EXPECT_EQ(s.percent, 100.0);
  s.set_percent(40);
  // The clock stands still through these calls, so it is the value that decides whether a sample
  // is added, not the time.
  s.set_percent(40);
  EXPECT_EQ(s.samples.size(), 3u);  // 0, 100, 40: the repeat adds nothing
  s.set_phase("Dumping data");
  // The first percent under a new phase drops the earlier samples, so progress made in one phase
  // can't distort the estimate for the next.
  s.set_percent(10);
  ASSERT_EQ(s.samples.size(), 1u);  // a new phase restarts the samples
  EXPECT_EQ(s.sample_phase, "Dumping data");
  s.set_percent(5);  // lower values are stored as given
  EXPECT_EQ(s.percent, 5.0);
}

TEST(JobState, SamplesOlderThanThirtySecondsGoButTwoStay) {
  FakeClock clock;
  JobState s;
  s.set_percent(1);
  clock.advance(30s);
  s.set_percent(2);  // the first is exactly 30 s old: kept
  EXPECT_EQ(s.samples.size(), 2u);
  clock.advance(1s);
  s.set_percent(3);  // now the first is older than 30 s
  ASSERT_EQ(s.samples.size(), 2u);
  EXPECT_EQ(s.samples.front().second, 2.0);
  // Both kept samples are now at least 100 s old. Going by age alone would leave just the new one,
  // and a rate needs two, so the one before it stays.
  clock.advance(100s);
  s.set_percent(4);
  EXPECT_EQ(s.samples.size(), 2u);
}

TEST(JobState, EstimateOfTimeLeft) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> samples;  // seconds after start, percent
    int now_after_last;                           // seconds
    std::optional<double> expected;               // seconds
  };
  // Steady progress gains 10 percent in 10 s, so the remaining 80 percent takes 80 s; 5 s later 75
  // s are left, and after 500 s the result stops at zero. The slow case gains 0.0005 percent in 25
  // s, which would mean about 5 million seconds or 58 days, so no estimate is given.
  const Case cases[] = {
      {"steady progress", {{0, 10}, {10, 20}}, 0, 80.0},
      {"time since the last sample counts", {{0, 10}, {10, 20}}, 5, 75.0},
      {"span below two seconds", {{0, 10}, {1, 50}}, 0, std::nullopt},
      {"backwards progress", {{0, 50}, {10, 40}}, 0, std::nullopt},
      {"no progress", {{0, 50}}, 10, std::nullopt},
      {"thirty days or more", {{0, 0}, {25, 0.0005}}, 0, std::nullopt},
      {"overdue clamps at zero", {{0, 10}, {10, 20}}, 500, 0.0},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    JobState s;
    int at = 0;
    for (auto [t, p] : c.samples) {
      // The case lists times from the start, while the clock moves by steps, so only the
      // difference is added.
      clock.advance(std::chrono::seconds(t - at));
      at = t;
      s.set_percent(p);
    }
    // No percent is set after this step, so the estimate has to count down by itself between
    // samples.
    clock.advance(std::chrono::seconds(c.now_after_last));
    auto eta = s.eta();
    ASSERT_EQ(eta.has_value(), c.expected.has_value()) << c.name;
    if (eta) {
      EXPECT_NEAR(seconds_of(eta), *c.expected, 1e-6) << c.name;
    }
  }
}

TEST(Job, SnapshotOfTheLogTailKeepsTheRestAndTheLog) {
  struct Case {
    const char* name;
    int lines;
    std::size_t tail;
    std::size_t kept;
    const char* first;
  };
  const Case cases[] = {
      {"longer log: the newest lines", 10, 4, 4, "7"},
      {"shorter log: every line", 3, 4, 3, "1"},
      {"no tail: no line", 5, 0, 0, nullptr},
      {"empty log", 0, 4, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto j = job::Job::create(job::JobKind::Backup, "t");
    j->update([&](JobState& s) {
      s.phase = "Dumping";
      s.error = "boom";
      for (int i = 1; i <= c.lines; ++i) s.push_log(LogLevel::Info, std::to_string(i));
    });
    const auto [state, count] = j->snapshot(c.tail);
    // The count is that of the whole log, so a caller holding only the tail can tell how many
    // lines came before it. It also shows that a new job starts with no log lines.
    EXPECT_EQ(count, static_cast<std::size_t>(c.lines));
    ASSERT_EQ(state.log.size(), c.kept);
    if (c.first) {
      EXPECT_EQ(state.log.front().text, c.first);
      EXPECT_EQ(state.log.back().text, std::to_string(c.lines));
    }
    EXPECT_EQ(state.phase, "Dumping");
    EXPECT_EQ(state.error, "boom");
    // The job keeps its whole log.
    EXPECT_EQ(j->snapshot().log.size(), static_cast<std::size_t>(c.lines));
  }
}

TEST(Job, PhaseAlwaysLogsAndRevisionCounts) {
  auto j = job::Job::create(job::JobKind::Backup, "Back up");
  EXPECT_EQ(j->revision(), 1u);
  EXPECT_EQ(j->id().size(), 36u);
  // Character 14 of a UUID's text, just after the second hyphen, is its version digit; 4 means
  // randomly generated.
  EXPECT_EQ(j->id()[14], '4');
  EXPECT_NE(j->id(), job::Job::create(job::JobKind::Backup, "x")->id());
  EXPECT_EQ(j->snapshot().phase, "Starting\u2026");
  j->phase("Dumping data");
  j->phase("Dumping data");
  auto s = j->snapshot();
  EXPECT_EQ(s.phase, "Dumping data");
  ASSERT_EQ(s.log.size(), 2u);
  EXPECT_EQ(s.log[1].text, "Dumping data");
  // Starts at 1 and grows by one for each of the two phase calls, though the second changed
  // nothing but the log.
  EXPECT_EQ(j->revision(), 3u);
  j->update([](JobState& st) { st.run_id = "r1"; });
  EXPECT_EQ(j->revision(), 4u);
  EXPECT_EQ(j->snapshot().run_id, "r1");
}

TEST(Job, FinishSetsLabelPercentAndError) {
  struct Case {
    RunStatus status;
    std::optional<std::string> error;
    const char* phase;
    std::optional<double> percent;
  };
  // Only success moves the percent to 100. The other outcomes keep the 42 set below, so it stays
  // visible how far the job got.
  const Case cases[] = {
      {RunStatus::Succeeded, std::nullopt, "Completed", 100.0},
      {RunStatus::Cancelled, std::nullopt, "Stopped", 42.0},
      {RunStatus::Failed, "Dump failed", "Failed", 42.0},
      {RunStatus::Interrupted, std::nullopt, "Interrupted", 42.0},
  };
  for (const Case& c : cases) {
    auto j = job::Job::create(job::JobKind::Restore, "Restore");
    j->update([](JobState& s) {
      s.set_percent(42);
      s.activity.push_back(job::Activity{});
    });
    j->finish(c.status, c.error);
    auto s = j->snapshot();
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.phase, c.phase);
    EXPECT_EQ(s.percent, c.percent) << c.phase;
    EXPECT_TRUE(s.activity.empty());
    EXPECT_TRUE(s.finished.has_value());
    EXPECT_EQ(s.error, c.error);
    EXPECT_FALSE(j->is_running());
    EXPECT_FALSE(s.eta().has_value());
    // The error is stored in its own field and also ends the log, as a line of level Error.
    if (c.error) {
      EXPECT_EQ(s.log.back().text, *c.error);
      EXPECT_EQ(s.log.back().level, LogLevel::Error);
    }
  }
  auto j = job::Job::create(job::JobKind::Backup, "b");
  j->finish(RunStatus::Failed, "first");
  j->finish(RunStatus::Failed, std::nullopt);  // a second finish overwrites, clearing the error
  EXPECT_FALSE(j->snapshot().error);
}

TEST(Job, CancelOnceMovesPhaseAndLogs) {
  auto j = job::Job::create(job::JobKind::Backup, "b");
  j->cancel();
  j->cancel();
  auto s = j->snapshot();
  EXPECT_EQ(s.phase, "Stopping\u2026");
  // One line for two calls: the second request does nothing, and the move to the stopping phase
  // isn't logged, unlike a change made through phase().
  ASSERT_EQ(s.log.size(), 1u);
  EXPECT_EQ(s.log[0].text, "Stop requested");
  EXPECT_EQ(s.log[0].level, LogLevel::Warning);
  EXPECT_TRUE(j->is_cancelled());
}

TEST(Job, CancelledWakesWaitersStartedBeforeAndAfter) {
  auto j = job::Job::create(job::JobKind::Backup, "b");
  // The job is passed by value, not captured: a coroutine copies its parameters into its own
  // frame, which keeps the job alive while it waits.
  auto wait = [](std::shared_ptr<job::Job> jb) -> asio::awaitable<bool> {
    co_await jb->cancelled();
    co_return jb->is_cancelled();
  };
  // Three waiters before the stop: all must wake, not just one.
  std::vector<tavix_core::JoinHandle<bool>> before;
  before.reserve(3);
  for (int i = 0; i < 3; ++i) before.push_back(tavix_core::spawn(wait(j)));
  // Gives the waiters time to start and suspend, so that the stop has to wake them and isn't
  // simply found already set.
  std::this_thread::sleep_for(50ms);
  for (auto& h : before) EXPECT_FALSE(h.is_finished());
  j->cancel();
  for (auto& h : before) {
    auto got = h.block_on();
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(*got);
  }
  // No further wake-up will come, so this waiter has to see the earlier stop by itself; otherwise
  // block_on() would never return.
  auto after = tavix_core::spawn(wait(j)).block_on();
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(*after);
}

TEST(Job, SleepOrCancel) {
  auto j = job::Job::create(job::JobKind::Backup, "b");
  // True means that the whole time passed, false further down that a stop cut it short.
  auto full = tavix_core::spawn(job::sleep_or_cancel(20ms, j)).block_on();
  ASSERT_TRUE(full.ok());
  EXPECT_TRUE(*full);
  auto started = job::Clock::now();
  auto stopped = tavix_core::spawn(job::sleep_or_cancel(10s, j));
  std::this_thread::sleep_for(30ms);
  j->cancel();
  auto got = stopped.block_on();
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(*got);
  // Far below the 10 s asked for, yet generous enough for a busy machine.
  EXPECT_LT(job::Clock::now() - started, 5s);
}

TEST(JobList, RegisterPrunesOldFinishedJobs) {
  FakeClock clock;
  // Steps the clock back, finishes the job there and returns to the present, so only the finish
  // time lies in the past.
  auto finished_ago = [&](job::Clock::duration ago) {
    auto j = job::Job::create(job::JobKind::Backup, "old");
    clock.advance(-ago);
    j->finish(RunStatus::Succeeded, std::nullopt);
    clock.advance(ago);
    return j;
  };
  auto running = job::Job::create(job::JobKind::Backup, "running");
  // The two sides of the limit: 5 h 59 min is still kept, while exactly 6 h already counts as
  // expired.
  auto recent = finished_ago(5h + 59min);
  auto expired = finished_ago(6h);
  auto never_finished = job::Job::create(job::JobKind::Restore, "no finish time");
  // Sets the status directly instead of calling finish(), so the job is no longer running but has
  // no finish time. Such a job is pruned like an expired one.
  never_finished->update([](JobState& s) { s.status = RunStatus::Failed; });
  job::register_job(expired);
  // Listed until the next register, however old.
  EXPECT_EQ(tavix_core::backup::jobs().back(), expired);
  job::register_job(running);
  job::register_job(recent);
  job::register_job(never_finished);
  auto listed = tavix_core::backup::jobs();
  // The list is shared by the whole process and may hold jobs from other tests, so only its end is
  // checked.
  ASSERT_GE(listed.size(), 3u);
  EXPECT_EQ(listed[listed.size() - 3], running);

  auto fresh = job::Job::create(job::JobKind::Backup, "new");
  // Pruning runs before the new job is added. That is why never_finished outlived its own
  // registration and goes only now.
  job::register_job(fresh);
  listed = tavix_core::backup::jobs();
  auto has = [&](const std::shared_ptr<job::Job>& j) {
    return std::find(listed.begin(), listed.end(), j) != listed.end();
  };
  EXPECT_TRUE(has(running));
  EXPECT_TRUE(has(recent));
  EXPECT_FALSE(has(expired));
  EXPECT_FALSE(has(never_finished));
  EXPECT_EQ(listed.back(), fresh);
}
