// The job view: what a snapshot shows at each status, its figures, the
// activity and log caps, the verification summaries and order, the actions
// offered, the widgets' clicks and scroll offset, and what a tick repaints.
#include "backup/view/job_view.hpp"
#include "backup/model/job_facts.hpp"
#include "backup/view/checks_view.hpp"
#include "backup/view/log_box.hpp"

#include <QBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop.hpp"
#include "view_fixture.hpp"
#include "widgets/progress_track.hpp"

namespace {

using namespace bk_test;
namespace job = tavix_core::backup::job;
using job::RunStatus;
using tavix_core::backup::types::TableCheck;
using E = tavix::theme::PaletteEntry;
using namespace std::chrono_literals;

// The jobs' clock, set by each test.
job::Clock::time_point g_now{};
// Reads g_now at each call, so a test moves the jobs' clock by assigning to g_now, without
// installing anything again.
job::Clock::time_point fake_now() { return g_now; }

// Installs the fake clock before the test body and takes it out after it, so a later test does not
// read g_now through the jobs' clock.
class JobClock : public ::testing::Test {
 protected:
  JobClock() {
    // Far enough from the epoch that a test can step back from it, as with `started - 5s` or
    // activities begun 12 s ago, and still hold a positive time.
    g_now = job::Clock::time_point{} + 1000h;
    job::set_clock(&fake_now);
  }
  ~JobClock() override { job::set_clock(nullptr); }
  // Builds the snapshot by hand, without a job::Job. An ended status gets an end equal to its
  // start, so its elapsed time is zero until a test moves one of them.
  job::JobState state(RunStatus status = RunStatus::Running) {
    job::JobState s;
    s.started = g_now;
    s.status = status;
    if (status != RunStatus::Running) s.finished = g_now;
    return s;
  }
  // Finds a figure by its label. "(none)" means that the row is absent, which the tests keep apart
  // from a row that is there but shows an em dash for an unknown value.
  static std::string stat(const bk::JobFacts& f, const std::string& label) {
    for (const auto& [l, v] : f.stats)
      if (l == label) return v;
    return "(none)";
  }
};

using JobFacts = JobClock;

// While a job runs, its title is the context's and the subtitle carries phase and threads; once it
// ends, the outcome becomes the title and the context's title moves to the subtitle. An
// interrupted job shares the failed title but has the warning colour.
TEST_F(JobFacts, EachStatusAndKindHasItsTitleColourBadgeAndIcon) {
  struct Case {
    RunStatus status;
    bool restore;
    const char* title;
    const char* label;
    E colour;
    const char* icon;
  };
  const Case cases[] = {
      {RunStatus::Running, false, "Back up shop", "Running", E::Accent, ""},
      {RunStatus::Running, true, "Back up shop", "Running", E::Accent, ""},
      {RunStatus::Succeeded, false, "Backup complete and verified", "Succeeded", E::Success, "circle-check"},
      {RunStatus::Succeeded, true, "Restore complete and verified", "Succeeded", E::Success, "circle-check"},
      {RunStatus::Failed, false, "Backup failed", "Failed", E::Danger, "circle-x"},
      {RunStatus::Failed, true, "Restore failed", "Failed", E::Danger, "circle-x"},
      {RunStatus::Cancelled, false, "Stopped", "Stopped", E::Warning, "circle-x"},
      {RunStatus::Cancelled, true, "Stopped", "Stopped", E::Warning, "circle-x"},
      {RunStatus::Interrupted, false, "Backup failed", "Interrupted", E::Warning, "circle-x"},
      {RunStatus::Interrupted, true, "Restore failed", "Interrupted", E::Warning, "circle-x"},
  };
  for (const Case& c : cases) {
    auto s = state(c.status);
    // Phase and threads are set for the ended statuses too, so those rows also check that a
    // leftover phase does not reach the subtitle.
    s.phase = "Dumping";
    s.threads = 4;
    bk::JobContext cx;
    cx.restore = c.restore;
    cx.title = "Back up shop";
    const auto f = bk::job_facts(s, cx, g_now);
    const std::string what = bk::status_label(c.status) + (c.restore ? " restore" : " backup");
    EXPECT_EQ(f.title, c.title) << what;
    EXPECT_EQ(f.status_label, c.label) << what;
    EXPECT_EQ(f.colour, c.colour) << what;
    EXPECT_EQ(f.icon, c.icon) << what;
    EXPECT_EQ(f.subtitle, c.status == RunStatus::Running ? "Dumping \u00b7 4 threads" : "Back up shop") << what;
    EXPECT_EQ(f.done_label, c.status == RunStatus::Running ? "" : (c.restore ? "Done" : "New Backup")) << what;
  }
}

// Each case starts from a fresh state and sets just the fields it is about, so the other columns
// check that nothing else appears. An em dash stands for a value not known yet, "(none)" for a row
// left out.
TEST_F(JobFacts, PercentSpeedRowsAndData) {
  struct Case {
    const char* what;
    std::function<void(job::JobState&)> set;
    bool finished;
    std::string percent;
    double fraction;
    std::string speed, rows, data;
  };
  const Case cases[] = {
      {"nothing known yet", [](job::JobState&) {}, false, "\u2014", 0, "\u2014", "(none)", "(none)"},
      {"42.6 rounds to 43%", [](job::JobState& s) { s.percent = 42.6; }, false, "43%", 0.426, "\u2014", "(none)",
       "(none)"},
      {"a percent above 100 fills the bar", [](job::JobState& s) { s.percent = 140; }, false, "140%", 1, "\u2014",
       "(none)", "(none)"},
      {"bytes per second first",
       [](job::JobState& s) {
         // Both rates are known here and bytes win: 1536.9 / 1024 gives 1.5 KB/s, and the 5 rows
         // per second are not shown.
         s.bytes_per_sec = 1536.9;
         s.rows_per_sec = 5;
       },
       false, "\u2014", 0, "1.5 KB/s", "(none)", "(none)"},
      {"rows per second when bytes are unknown", [](job::JobState& s) { s.rows_per_sec = 12345.7; }, false, "\u2014", 0,
       "12.3K rows/s", "(none)", "(none)"},
      {"a negative rate reads as zero", [](job::JobState& s) { s.bytes_per_sec = -5; }, false, "\u2014", 0, "0 B/s",
       "(none)", "(none)"},
      {"rows done of a total while running",
       [](job::JobState& s) {
         // The two halves are formatted differently: the count done is written out as 1,200, the
         // total is shortened to 50.0K.
         s.rows_done = 1200;
         s.rows_total = 50000;
       },
       false, "\u2014", 0, "\u2014", "1,200 / 50.0K", "(none)"},
      {"rows done alone after the end",
       [](job::JobState& s) {
         // Same numbers as the case above, but the job has ended: the total is dropped and the
         // count stands alone.
         s.rows_done = 1200;
         s.rows_total = 50000;
       },
       true, "", 0, "", "1,200", "(none)"},
      {"data done of a total",
       [](job::JobState& s) {
         // Sizes use units of 1024: 10485760 is 10 × 1024 × 1024, hence 10.0 MB, and twice that is
         // 20.0 MB.
         s.bytes_done = 10485760;
         s.bytes_total = 20971520;
       },
       false, "\u2014", 0, "\u2014", "(none)", "10.0 MB / 20.0 MB"},
      {"data done reaching the total shows the total",
       [](job::JobState& s) {
         // The job is still running, so it is the equal values and not the status that shorten
         // "20.0 MB / 20.0 MB" to one figure.
         s.bytes_done = 20971520;
         s.bytes_total = 20971520;
       },
       false, "\u2014", 0, "\u2014", "(none)", "20.0 MB"},
      {"the finished job shows the total",
       [](job::JobState& s) {
         // Done stops at half of the total, yet an ended job shows 20.0 MB: the total wins over
         // the last progress reading.
         s.bytes_done = 10485760;
         s.bytes_total = 20971520;
       },
       true, "", 0, "", "(none)", "20.0 MB"},
      {"only bytes written", [](job::JobState& s) { s.written = 1536; }, false, "\u2014", 0, "\u2014", "(none)",
       "1.5 KB written"},
      {"a finished job's rows are its checks': restored, else dumped, else nothing",
       [](job::JobState& s) {
         // t1 counts its 12 restored rows and not the 10 dumped, t2 has no restored count and adds
         // its 5 dumped, t3 adds nothing: 12 + 5 = 17. The 7 in rows_done is ignored once there
         // are checks.
         s.rows_done = 7;
         s.checks = {{"a", "t1", 10, 12, "", false},
                     {"a", "t2", 5, std::nullopt, "", true},
                     {"a", "t3", std::nullopt, std::nullopt, "", true}};
       },
       true, "", 0, "", "17", "(none)"},
  };
  for (const Case& c : cases) {
    auto s = state(c.finished ? RunStatus::Succeeded : RunStatus::Running);
    c.set(s);
    const auto f = bk::job_facts(s, {}, g_now);
    EXPECT_EQ(f.percent, c.percent) << c.what;
    EXPECT_DOUBLE_EQ(f.fraction, c.fraction) << c.what;
    // An ended job has no Speed row at all, so the empty speed in the finished cases is a filler
    // that is not compared.
    EXPECT_EQ(stat(f, "Speed"), c.finished ? "(none)" : c.speed) << c.what;
    EXPECT_EQ(stat(f, "Rows"), c.rows) << c.what;
    EXPECT_EQ(stat(f, "Data"), c.data) << c.what;
  }
}

TEST_F(JobFacts, ElapsedAndTimeLeftComeFromTheJobsClock) {
  auto s = state();
  // From 10% to 20% in ten seconds is 1% a second, so the 80% left takes 80 s: "1m 20s".
  s.samples = {{g_now, 10}, {g_now + 10s, 20}};
  g_now += 10s;
  auto f = bk::job_facts(s, {}, g_now);
  EXPECT_EQ(f.remaining, "about 1m 20s left");
  EXPECT_EQ(stat(f, "ETA"), "1m 20s");
  EXPECT_EQ(stat(f, "Elapsed"), "10.00 s");
  // No sample is added, so the estimate counts down from the last one: 80 - 55 = 25 s. Elapsed is
  // 10 + 55 = 65 s, shown as "1m 05s".
  g_now += 55s;
  f = bk::job_facts(s, {}, g_now);
  EXPECT_EQ(stat(f, "Elapsed"), "1m 05s");
  EXPECT_EQ(f.remaining, "about 25.00 s left");

  // Without samples there is no estimate; a finished job's Elapsed stops at its end.
  s.samples.clear();
  f = bk::job_facts(s, {}, g_now);
  EXPECT_EQ(f.remaining, "");
  EXPECT_EQ(stat(f, "ETA"), "\u2014");
  s.status = RunStatus::Succeeded;
  s.finished = s.started + 3s;
  // The time passed in is an hour later, which would show if Elapsed were measured to now and not
  // to the job's end.
  f = bk::job_facts(s, {}, g_now + 1h);
  EXPECT_EQ(stat(f, "Elapsed"), "3.00 s");
  EXPECT_EQ(stat(f, "ETA"), "(none)");
  // A clock behind the start shows zero.
  s.status = RunStatus::Running;
  // The end set for the finished case has to go, or the running state would still carry a finish 3
  // s after its start.
  s.finished.reset();
  f = bk::job_facts(s, {}, s.started - 5s);
  EXPECT_EQ(stat(f, "Elapsed"), "0 \u00b5s");
}

// Twelve activities are counted in the heading but the first eight are listed, in the order they
// were pushed. The log summary likewise counts every line of the state, while the log box keeps
// just the newest.
TEST_F(JobFacts, WorkingOnShowsEightOfTwelveAndTheLogCountsAll) {
  auto s = state();
  // Odd entries have a chunk number and even ones none; the kinds repeat every three as DDL, DATA,
  // INDEX. Entry i started 12 - i seconds ago, so t0 is the oldest.
  for (int i = 0; i < 12; ++i)
    s.activity.push_back({i % 2 ? std::optional<std::uint64_t>(i) : std::nullopt, "shop", "t" + std::to_string(i),
                          g_now - std::chrono::seconds(12 - i), static_cast<job::ActivityKind>(i % 3)});
  for (int i = 0; i < 3000; ++i) s.log.push_back({"line " + std::to_string(i), std::chrono::milliseconds(i)});
  // One more second passes after the start times were taken, so t0 reads 13.00 s and t1 12.00 s.
  g_now += 1s;
  const auto f = bk::job_facts(s, {}, g_now);
  EXPECT_EQ(f.working_on, "Working on \u00b7 12");
  // An ASSERT, because the lines below index into the list and must not run on a shorter one.
  ASSERT_EQ(f.activity.size(), 8u);
  EXPECT_EQ(f.activity[0], (bk::ActivityRow{"DDL", E::TextMuted, "shop", "t0", "", "13.00 s"}));
  EXPECT_EQ(f.activity[1], (bk::ActivityRow{"DATA", E::Accent, "shop", "t1", "chunk 1", "12.00 s"}));
  EXPECT_EQ(f.activity[2].kind, "INDEX");
  EXPECT_EQ(f.activity[2].colour, E::SqlKeyword);
  EXPECT_EQ(f.log_summary, "3000 lines");

  tavix::backup::LogBox box;
  box.resize(500, 260);
  box.set_lines(s.log);
  ASSERT_EQ(box.size(), 400u);
  EXPECT_EQ(box.text(0), "line 2600");
  EXPECT_EQ(box.text(399), "line 2999");
  // Times are rounded to tenths of a second, 2999 ms to 3.0, and padded on the left to seven
  // characters, so they line up with "1234.0s".
  EXPECT_EQ(bk::log_time(std::chrono::milliseconds(2999)), "   3.0s");
  EXPECT_EQ(bk::log_time(std::chrono::seconds(1234)), "1234.0s");
  // A finished job shows no activity.
  s.status = RunStatus::Failed;
  // The twelve activities are still in the state; the status alone empties the section.
  EXPECT_TRUE(bk::job_facts(s, {}, g_now).working_on.empty());
}

// An error comes first at any status tested, in the danger colour. Without one, the closing note
// is shown once the job has ended, its colour following the status: success when it succeeded,
// warning when it was stopped.
TEST_F(JobFacts, NoticeIsTheErrorElseTheClosingNote) {
  struct Case {
    const char* what;
    RunStatus status;
    std::optional<std::string> error, note;
    std::optional<bk::JobNotice> shown;
  };
  const std::string dry = "Dry run passed: MySQL Shell checked the dump against the target; nothing was written.";
  const Case cases[] = {
      {"a succeeded dry run's note", RunStatus::Succeeded, std::nullopt, dry,
       bk::JobNotice{E::Success, "shield-check", dry}},
      {"an error wins over the note", RunStatus::Succeeded, std::string("boom"), dry,
       bk::JobNotice{E::Danger, "circle-x", "boom"}},
      {"a stopped job's note warns", RunStatus::Cancelled, std::nullopt, std::string("partial"),
       bk::JobNotice{E::Warning, "shield-check", "partial"}},
      {"a running job's error shows at once", RunStatus::Running, std::string("retrying"), std::nullopt,
       bk::JobNotice{E::Danger, "circle-x", "retrying"}},
      {"a running job keeps its note for the end", RunStatus::Running, std::nullopt, std::string("x"), std::nullopt},
  };
  for (const Case& c : cases) {
    auto s = state(c.status);
    s.error = c.error;
    s.notice = c.note;
    EXPECT_EQ(bk::job_facts(s, {}, g_now).notice, c.shown) << c.what;
  }
}

// The log and folder buttons need their path to exist on disk. Restoring a dump needs a succeeded
// backup, even if its folder is gone. Opening the restored database needs a succeeded restore that
// was no dry run, and a context that can open it.
TEST_F(JobFacts, ActionsFollowTheKindStatusAndTheFilesOnDisk) {
  tavix_test::TempHome home;
  const auto log_file = home.path() / "run.log";
  // The stream is a temporary, closed at the end of this statement, so the file is on disk before
  // the first case looks for it.
  std::ofstream(log_file) << "x";
  const std::string missing = (home.path() / "gone").string();
  struct Case {
    const char* what;
    RunStatus status;
    bool restore, dry_run, can_open;
    std::optional<std::string> log, dir;
    bool open_log, reveal, restore_this, open_restored;
  };
  const std::string log = log_file.string(), dir = home.path().string();
  const Case cases[] = {
      {"succeeded backup with its files", RunStatus::Succeeded, false, false, false, log, dir, true, true, true, false},
      {"files that vanished hide their buttons", RunStatus::Succeeded, false, false, false, missing, missing, false,
       false, true, false},
      {"failed backup: no restore", RunStatus::Failed, false, false, false, log, std::nullopt, true, false, false,
       false},
      {"succeeded restore with a target to open", RunStatus::Succeeded, true, false, true, std::nullopt, std::nullopt,
       false, false, false, true},
      {"a dry run opens nothing", RunStatus::Succeeded, true, true, true, std::nullopt, std::nullopt, false, false,
       false, false},
      {"no workspace hook or target", RunStatus::Succeeded, true, false, false, std::nullopt, std::nullopt, false,
       false, false, false},
      {"a stopped restore", RunStatus::Cancelled, true, false, true, log, std::nullopt, true, false, false, false},
      {"a running job offers none", RunStatus::Running, false, false, true, log, dir, false, false, false, false},
  };
  for (const Case& c : cases) {
    auto s = state(c.status);
    s.log_path = c.log;
    s.path = c.dir;
    // The context's `exists` lookup is left unset, so here the paths are checked on the real disk.
    bk::JobContext cx;
    cx.restore = c.restore;
    cx.dry_run = c.dry_run;
    cx.can_open_database = c.can_open;
    const auto f = bk::job_facts(s, cx, g_now);
    EXPECT_EQ(f.open_log, c.open_log) << c.what;
    EXPECT_EQ(f.reveal, c.reveal) << c.what;
    EXPECT_EQ(f.restore_this, c.restore_this) << c.what;
    EXPECT_EQ(f.open_restored, c.open_restored) << c.what;
  }
}

// The lookup contradicts the disk in both directions: it reports a log that was not created as
// present and a folder that exists as absent. The buttons must follow the lookup.
TEST_F(JobFacts, AGivenLookupAnswersForTheDisk) {
  // The tab answers from its cache of file checks: what it says wins over the disk.
  tavix_test::TempHome home;
  auto s = state(RunStatus::Succeeded);
  s.log_path = (home.path() / "not-yet-seen.log").string();
  s.path = home.path().string();
  bk::JobContext cx;
  std::vector<std::string> asked;
  cx.exists = [&](const std::string& path) {
    asked.push_back(path);
    return path == *s.log_path;
  };
  const auto f = bk::job_facts(s, cx, g_now);
  EXPECT_TRUE(f.open_log);
  EXPECT_FALSE(f.reveal);
  // Comparing the whole list also fixes the number of questions: one for each path, the log first.
  // A second look at the same path would fail here.
  EXPECT_EQ(asked, (std::vector<std::string>{*s.log_path, *s.path}));
}

// Needs no clock, since the facts come from the checks alone. A restore compares dumped with
// restored counts and carries a badge; a backup only records its counts, so it has none.
TEST(JobChecks, SummariesBadgesOrderAndCap) {
  // The recorded rows add up to 1000 + 2500 + 0 = 3,500; the empty table still counts as one of
  // the three.
  const std::vector<TableCheck> all_match = {
      {"shop", "a", 1000, 1000, "", true}, {"shop", "b", 2500, 2500, "", true}, {"shop", "c", 0, 0, "", true}};
  // Table b has 5 rows in the dump and 4 restored. As the second of three, it must move to the
  // front: order {1, 0, 2}.
  const std::vector<TableCheck> one_differs = {
      {"shop", "a", 1, 1, "", true}, {"shop", "b", 5, 4, "", false}, {"shop", "c", 2, 2, "", true}};
  // `checks_open` is what the user chose and `open` what is shown; they part when a difference
  // unfolds a section that was left folded. `order` holds indices into the checks, which
  // themselves stay in place.
  struct Case {
    const char* what;
    const std::vector<TableCheck>* checks;
    bool restore, checks_open;
    std::string title, summary;
    std::optional<std::pair<std::string, E>> badge;
    bool open;
    std::vector<std::size_t> order;
  };
  const Case cases[] = {
      {"a restore that matches, folded",
       &all_match,
       true,
       false,
       "Verification",
       "\u2713 3 / 3 tables match the dump \u00b7 3,500 rows",
       std::make_pair(std::string("PASSED"), E::Success),
       false,
       {0, 1, 2}},
      {"a restore that matches, unfolded",
       &all_match,
       true,
       true,
       "Verification",
       "\u2713 3 / 3 tables match the dump \u00b7 3,500 rows",
       std::make_pair(std::string("PASSED"), E::Success),
       true,
       {0, 1, 2}},
      {"a difference unfolds and leads",
       &one_differs,
       true,
       false,
       "Verification",
       "1 of 3 tables differ from the dump",
       std::make_pair(std::string("FAILED"), E::Danger),
       true,
       {1, 0, 2}},
      {"a backup's contents have no badge",
       &all_match,
       false,
       false,
       "Contents",
       "3 tables \u00b7 3,500 rows recorded",
       std::nullopt,
       false,
       {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const auto f = bk::checks_facts(*c.checks, c.restore, c.checks_open);
    EXPECT_EQ(f.title, c.title) << c.what;
    EXPECT_EQ(f.summary, c.summary) << c.what;
    EXPECT_EQ(f.badge, c.badge) << c.what;
    EXPECT_EQ(f.open, c.open) << c.what;
    EXPECT_EQ(f.order, c.order) << c.what;
  }

  // Stable among equals; an unknown dump count adds nothing; 1500 show 1000.
  std::vector<TableCheck> many;
  many.reserve(1500);
  // Entries 7, 507 and 1007 differ, since their remainder by 500 is 7. Entry 3 has no dump count,
  // so the rows recorded come to 1,499 and not 1,500.
  for (int i = 0; i < 1500; ++i)
    many.push_back({"s", "t" + std::to_string(i), i == 3 ? std::nullopt : std::optional<std::uint64_t>(1), std::nullopt,
                    "", i % 500 != 7});
  const auto f = bk::checks_facts(many, true, false);
  EXPECT_EQ(f.summary, "3 of 1500 tables differ from the dump");
  ASSERT_EQ(f.order.size(), 1000u);
  // The three that differ lead in their own order, then the rest from 0 on. Sorting before the cap
  // matters: entry 1007 would be lost if the list were first cut to 1000.
  EXPECT_EQ((std::vector<std::size_t>(f.order.begin(), f.order.begin() + 5)),
            (std::vector<std::size_t>{7, 507, 1007, 0, 1}));
  EXPECT_EQ(bk::checks_facts(many, false, false).summary, "1500 tables \u00b7 1,499 rows recorded");
  EXPECT_EQ(tavix::backup::ChecksTable::dump_cell(many[3]), "?");
  EXPECT_EQ(tavix::backup::ChecksTable::restored_cell(many[3]), "\u2014");

  tavix::backup::ChecksBlock block(true, {});
  block.resize(600, 400);
  // Passed as folded, yet the table must show, because the list has differences.
  block.sync(many, false);
  // isHidden() and not isVisible(): the block itself is never shown, so isVisible() would be false
  // for its children whatever the block decided.
  ASSERT_FALSE(block.table()->isHidden());
  EXPECT_EQ(block.table()->size(), 1000u);
  EXPECT_EQ(block.table()->row(0).table, "t7");
  EXPECT_EQ(block.badge()->text(), "FAILED");
  // A point a few pixels into the first row; one row height further down lies in the second.
  const int first_row_y = tavix::backup::ChecksTable::kHeaderHeight + 1 + 5;
  // Ids number the rows as displayed, not as listed in the checks: "chk-0" is t7, which is entry
  // 7.
  EXPECT_EQ(block.table()->id_at(QPoint(20, first_row_y)), "chk-0");
  EXPECT_EQ(block.table()->id_at(QPoint(20, first_row_y + tavix::backup::ChecksTable::kRowHeight)), "chk-1");
  EXPECT_EQ(block.table()->id_at(QPoint(20, 5)), "") << "the header row is no row";
}

class JobViewWidget : public BackupViewModel {
 protected:
  // The recording desktop is a local of the test body and is gone by the time this runs, so the
  // app must not keep pointing to it.
  ~JobViewWidget() override { tavix::app::set_desktop(nullptr); }
};

// One view is followed through the whole life of a job. Changes to the job or the view model reach
// the widgets at the next sync(), which is why one comes before each group of checks.
TEST_F(JobViewWidget, FollowsABackupToItsEndAndBackToTheForm) {
  auto v = make();
  auto j = job::Job::create(job::JobKind::Backup, "Back up shop");
  v->backup_job = j;
  tavix::backup::JobView view(*v, false);
  view.resize(720, 800);
  j->update([](job::JobState& s) {
    s.percent = 42.6;
    s.phase = "Dumping";
    s.bytes_done = 10485760;
    s.bytes_total = 20971520;
  });
  view.sync();
  EXPECT_EQ(view.title()->text(), "Back up shop");
  EXPECT_EQ(view.percent()->text(), "43%");
  EXPECT_DOUBLE_EQ(view.bar()->fraction(), 0.426);
  EXPECT_EQ(view.stat("Data"), QString("10.0 MB / 20.0 MB"));
  EXPECT_FALSE(view.stop()->isHidden());
  EXPECT_EQ(view.stop()->text(), "Stop");

  QTest::mouseClick(view.findChild<QWidget*>("stop"), Qt::LeftButton);
  // The click only asks the job to stop. Its status is still Running, so the view says "Stopping…"
  // until finish() records the end.
  EXPECT_TRUE(j->is_cancelled());
  view.sync();
  EXPECT_EQ(view.stop()->text(), "Stopping\u2026");
  EXPECT_EQ(view.subtitle()->text(), "Stopping\u2026");

  tavix_test::TempHome home;
  const auto log = home.path() / "run.log";
  std::ofstream(log) << "x";
  // The path must name a file that exists, or the log button would stay hidden after the job ends.
  j->update([&](job::JobState& s) { s.log_path = log.string(); });
  j->finish(RunStatus::Cancelled, std::nullopt);
  view.sync();
  EXPECT_EQ(view.title()->text(), "Stopped");
  ASSERT_NE(view.badge(), nullptr);
  EXPECT_EQ(view.badge()->text(), "STOPPED");
  EXPECT_TRUE(view.stop()->isHidden());
  EXPECT_TRUE(view.progress()->isHidden());

  // Records the addresses the app asks to open, so that the click below launches no real program.
  tavix::app::RecordingDesktop desktop;
  tavix::app::set_desktop(&desktop);
  auto* open_log = view.findChild<QWidget*>("j-log");
  ASSERT_NE(open_log, nullptr);
  EXPECT_FALSE(open_log->isHidden());
  QTest::mouseClick(open_log, Qt::LeftButton);
  ASSERT_EQ(desktop.urls.size(), 1u);
  EXPECT_EQ(desktop.urls[0], QUrl::fromLocalFile(QString::fromStdString(log.string())).toString().toStdString());
  EXPECT_TRUE(view.findChild<QWidget*>("j-restore")->isHidden()) << "a stopped backup is not restored";

  // Done lets go of the job in the view model, which is what brings the form back; `j` still holds
  // its own reference.
  QTest::mouseClick(view.findChild<QWidget*>("j-done"), Qt::LeftButton);
  EXPECT_FALSE(v->backup_job);
}

// A click on a header flips the flag in the view model, and the section itself follows at the next
// sync(). Keeping the flags there and not in the widgets lets them be set before a view exists.
TEST_F(JobViewWidget, HeadersToggleTheirSectionsAndTheLogKeepsItsOffset) {
  auto v = make();
  auto j = job::Job::create(job::JobKind::Backup, "Back up shop");
  v->backup_job = j;
  // Enough lines to overflow the box, so that it reaches its maximum height and has something to
  // scroll.
  for (int i = 0; i < 100; ++i) j->log(job::LogLevel::Info, "line " + std::to_string(i));
  tavix::backup::JobView view(*v, false);
  view.resize(720, 900);
  view.show();
  view.sync();
  EXPECT_TRUE(view.log()->isHidden());
  QTest::mouseClick(view.findChild<QWidget*>("log-h"), Qt::LeftButton);
  EXPECT_TRUE(v->log_open);
  view.sync();
  ASSERT_FALSE(view.log()->isHidden());
  EXPECT_EQ(view.log()->height(), tavix::backup::LogBox::kMaxHeight);
  EXPECT_EQ(view.log()->verticalScrollBar()->value(), 0) << "the log opens at its top";
  view.log()->verticalScrollBar()->setValue(120);
  // The 150 lines stay under the box's limit of 400, so none is dropped from the top and the same
  // offset still shows the same lines.
  for (int i = 0; i < 50; ++i) j->log(job::LogLevel::Warning, "more " + std::to_string(i));
  view.sync();
  EXPECT_EQ(view.log()->verticalScrollBar()->value(), 120) << "new lines do not move the view";
  EXPECT_EQ(view.log()->size(), 150u);

  // The one check matches on purpose: a difference would unfold the table by itself, and the click
  // below would then show nothing.
  j->update([](job::JobState& s) { s.checks = {{"shop", "a", 1, 1, "", true}}; });
  j->finish(RunStatus::Succeeded, std::nullopt);
  view.sync();
  ASSERT_FALSE(view.checks()->isHidden());
  EXPECT_TRUE(view.checks()->table()->isHidden());
  QTest::mouseClick(view.findChild<QWidget*>("checks-h"), Qt::LeftButton);
  EXPECT_TRUE(v->checks_open);
  view.sync();
  EXPECT_FALSE(view.checks()->table()->isHidden());
}

// The two follow-up actions hand over to other parts: restoring a backup has its folder inspected
// on the Restore tab, and opening a restored database calls the hook with the connection id and
// database name.
TEST_F(JobViewWidget, RestoreThisOpensTheDumpOnTheRestoreTabAndOpenRestoredCallsTheWorkspace) {
  auto v = make();
  auto backup = job::Job::create(job::JobKind::Backup, "Back up shop");
  backup->update([](job::JobState& s) { s.path = "/dumps/shop"; });
  backup->finish(RunStatus::Succeeded, std::nullopt);
  v->backup_job = backup;
  tavix::backup::JobView view(*v, false);
  view.sync();
  QTest::mouseClick(view.findChild<QWidget*>("j-restore"), Qt::LeftButton);
  EXPECT_EQ(v->tab, tavix::backup::BackupTab::Restore);
  ASSERT_EQ(exec_->inspections.size(), 1u);
  EXPECT_EQ(exec_->inspections[0].first, fs::path("/dumps/shop"));
  EXPECT_TRUE(v->backup_job) << "the finished backup stays until New Backup";

  std::vector<std::pair<std::string, std::string>> opened;
  v->open_database = [&](std::string id, std::string db) { opened.emplace_back(std::move(id), std::move(db)); };
  // The hook alone is not enough: the button also needs the target of the last restore, and this
  // pair is what the hook receives.
  v->last_restore_target = std::make_pair(std::string("a"), std::string("shop_copy"));
  auto restore = job::Job::create(job::JobKind::Restore, "Restore shop");
  restore->finish(RunStatus::Succeeded, std::nullopt);
  v->restore_job = restore;
  tavix::backup::JobView rview(*v, true);
  rview.sync();
  QTest::mouseClick(rview.findChild<QWidget*>("j-open"), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(std::string("a"), std::string("shop_copy")));
  // Counted just before the click because earlier steps may have queued timers of their own; only
  // growth after it tells of a new preflight.
  const auto timers = exec_->timers.size();
  QTest::mouseClick(rview.findChild<QWidget*>("j-done"), Qt::LeftButton);
  EXPECT_FALSE(v->restore_job);
  EXPECT_GT(exec_->timers.size(), timers) << "Done asks for a restore preflight";
}

// The widgets painted while it lives, by object name ("log" for the log's
// rows).
class PaintLog : public QObject {
 public:
  PaintLog() { qApp->installEventFilter(this); }
  ~PaintLog() override { qApp->removeEventFilter(this); }
  std::vector<std::string> names;
  bool has(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }

 protected:
  // Installed on the application, the filter sees the events of all its widgets, so a repaint
  // anywhere is noted.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      // A scroll area paints on an inner viewport that Qt gives this fixed name; the paint is
      // credited to the area that owns it, such as "log".
      QObject* named = o->objectName() == "qt_scrollarea_viewport" ? o->parent() : o;
      names.push_back(named->objectName().toStdString());
    }
    // False passes the event on, so the widgets still paint as they would without the filter.
    return false;
  }
};

// A running backup and a finished restore share one window, both with their sections open. A sync
// without changes must paint nothing, and a new log line must repaint the log but leave the
// restore's table alone.
TEST_F(JobViewWidget, ATickRepaintsOnlyWhatChanged) {
  // This fixture does not install the fake clock, so it is done here. With the time standing
  // still, Elapsed cannot change between two syncs and cause a repaint of its own.
  g_now = job::Clock::time_point{} + 1000h;
  job::set_clock(&fake_now);
  struct ClockBack {
    // Done in a destructor so that the clock is put back even when an ASSERT leaves the test
    // early.
    ~ClockBack() { job::set_clock(nullptr); }
  } clock_back;
  auto v = make();
  v->log_open = true;
  v->checks_open = true;
  auto running = job::Job::create(job::JobKind::Backup, "Back up shop");
  running->update([](job::JobState& s) {
    s.percent = 10;
    for (int i = 0; i < 3000; ++i) s.push_log(job::LogLevel::Info, "line " + std::to_string(i));
  });
  auto finished = job::Job::create(job::JobKind::Restore, "Restore shop");
  finished->update([](job::JobState& s) {
    for (int i = 0; i < 50; ++i) s.checks.push_back({"shop", "t" + std::to_string(i), 5, 5, "", true});
    s.push_log(job::LogLevel::Info, "done");
  });
  finished->finish(RunStatus::Succeeded, std::nullopt);
  v->backup_job = running;
  v->restore_job = finished;

  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* backup = new tavix::backup::JobView(*v, false);
  auto* restore = new tavix::backup::JobView(*v, true);
  column->addWidget(backup);
  column->addWidget(restore);
  window.resize(720, 1600);
  window.show();
  // A window that is not exposed gets no paint events, and every "painted nothing" check below
  // would then pass for no reason.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Updates posted while posted events are sent wait for the next round.
  auto repaint = [] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
  };
  backup->sync();
  restore->sync();
  QTest::qWait(100);  // the first paint and the work it leaves behind
  repaint();

  struct Step {
    const char* what;
    std::function<void()> change;
    bool log_painted;
  };
  const Step steps[] = {
      {"nothing changed", [] {}, false},
      {"a new log line", [&] { running->log(job::LogLevel::Info, "new line"); }, true},
      {"nothing changed again", [] {}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Created after the change and before the syncs, so it records just the paints these two
    // cause.
    PaintLog painted;
    backup->sync();
    restore->sync();
    repaint();
    EXPECT_EQ(painted.has("log"), step.log_painted);
    EXPECT_FALSE(painted.has("checks")) << "the finished restore's table did not change";
    if (!step.log_painted) {
      // The streamed part is evaluated only when the check fails, that is when `names` has an
      // entry, so front() is never called on an empty list.
      EXPECT_TRUE(painted.names.empty()) << painted.names.front();
    }
  }
  // Slid lines are copied on screen: what the window shows is what a full
  // paint draws, at the top and scrolled, also after lines that wrap.
  QWidget* port = backup->log()->viewport();
  for (int offset : {0, 120}) {
    backup->log()->verticalScrollBar()->setValue(offset);
    repaint();
    for (int i = 0; i < 3; ++i) {
      // The second of the three lines has 300 characters and wraps, so the lines around it have to
      // slide by more than one line's height. The offset at the end tells the two rounds apart.
      running->log(job::LogLevel::Warning, std::string(i == 1 ? 300 : 10, 'x') + std::to_string(offset));
      backup->sync();
      repaint();
    }
    // Takes the pixels now on screen and cuts out the log's viewport, while port->grab() below
    // draws it anew. Both are converted to one format, so the comparison is about pixels and not
    // about how the images are stored.
    const QImage shown = window.screen()
                             ->grabWindow(window.winId())
                             .toImage()
                             .copy(QRect(port->mapTo(&window, QPoint()), port->size()))
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, port->grab().toImage().convertToFormat(QImage::Format_RGB32)) << "scrolled to " << offset;
  }
  running->log(job::LogLevel::Info, "new line");
  backup->sync();

  // The snapshot holds only the lines drawn, the header counts them all.
  EXPECT_EQ(backup->log()->size(), 400u);
  EXPECT_EQ(backup->log()->text(399), "new line");
  // Eight lines were logged after the first 3000, yet the count still reads 3000, and the newest
  // line is the last one in the box.
  EXPECT_EQ(backup->facts().log_summary, "3000 lines");
}

}  // namespace
