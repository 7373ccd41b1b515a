// The dump dialog's model: option rules, start rule, names and job lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "dump_dialog/model/dump_model.hpp"
#include "tavix/fmt/fmt.hpp"

namespace tavix::dump_dialog {
namespace {

// Exercises the model and its job lines with no widget or server. The model stores the raw options
// and derives from them what is shown, so turning Structure off unticks the drop option without
// losing its stored value. Toggles return whether they were accepted, and an unfinished job makes
// them refuse. job_line takes the current time as an argument, so the tests can pick exact
// durations without waiting.
TEST(DumpModel, ReplaceExistingFollowsStructure) {
  DumpDialog m("shop", std::nullopt);
  EXPECT_TRUE(m.drop_checked());
  ASSERT_TRUE(m.toggle_structure());
  EXPECT_FALSE(m.drop_checked()) << "unchecked without Structure";
  EXPECT_FALSE(m.drop_enabled());
  EXPECT_FALSE(m.toggle_drop()) << "disabled without Structure";
  EXPECT_TRUE(m.drop);
  m.toggle_structure();
  EXPECT_TRUE(m.drop_checked()) << "the earlier value comes back";
  m.toggle_drop();
  EXPECT_FALSE(m.drop_checked());
  EXPECT_FALSE(m.settings().drop);
}

// Starting needs Structure or Data, and no unfinished job. A job that is merely present doesn't
// block: after finish, m.job still holds a value and can_start() is true again.
TEST(DumpModel, StartsOnlyWhenIdleWithSomethingToDump) {
  DumpDialog m("shop", std::nullopt);
  EXPECT_TRUE(m.can_start());
  m.toggle_structure();
  m.toggle_data();
  EXPECT_FALSE(m.can_start()) << "structure and data off";
  m.toggle_data();
  EXPECT_TRUE(m.can_start());
  m.job.emplace();
  EXPECT_FALSE(m.can_start()) << "running";
  EXPECT_FALSE(m.toggle_data()) << "options are locked while running";
  // The string alternative of the result stands for a failure, so a failed job releases the
  // options and the start rule as well.
  m.job->finish(std::string("x"), Clock::now());
  EXPECT_TRUE(m.can_start()) << "a finished job allows a new one";
  EXPECT_TRUE(m.toggle_data());
}

TEST(DumpModel, SuggestedNamesAndTargetLines) {
  // Suggested names carry local time. Fixing the zone makes 14:05 UTC read as 1405 on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  using namespace std::chrono;
  // The 59 seconds are there to show that names cut to the minute and don't round: 14:05:59 gives
  // 1405, and one minute later gives 1406.
  const auto at = tavix_core::timefmt::Instant(sys_days(year(2026) / 3 / 3) + hours(14) + minutes(5) + seconds(59));
  DumpDialog whole("shop", std::nullopt);
  EXPECT_EQ(whole.suggested_name(at), "shop-20260303-1405.sql");
  EXPECT_EQ(whole.target_line(), "shop · all tables and views");
  EXPECT_FALSE(whole.tables());
  // Dots in both parts tell them apart: the file name turns sales.orders into sales_orders but
  // keeps my.db, while target_line() and tables() keep the object's name unchanged.
  DumpDialog one("my.db", std::string("sales.orders"));
  EXPECT_EQ(one.suggested_name(at), "my.db.sales_orders-20260303-1405.sql") << "only the object's dots change";
  EXPECT_EQ(one.target_line(), "my.db.sales.orders");
  EXPECT_EQ(one.tables(), (std::vector<std::string>{"sales.orders"}));
  EXPECT_EQ(one.suggested_name(at + minutes(1)), "my.db.sales_orders-20260303-1406.sql");
}

// The position is done + 1, held to at most total and at least 1. So 13 of 15 reads "table 14 of
// 15", 15 of 15 stays at 15, and a total of 0 reads "table 1 of 1" with a fraction of 0 instead of
// a division by zero.
TEST(DumpModel, RunningLinePositionClamps) {
  struct Case {
    const char* name;
    std::uint64_t done, total;
    std::string position;
    double fraction;
  };
  const Case cases[] = {
      {"first of fifteen", 0, 15, "table 1 of 15", 0},
      {"mid way", 13, 15, "table 14 of 15", 13.0 / 15},
      {"after the last", 15, 15, "table 15 of 15", 1},
      {"an empty database", 0, 0, "table 1 of 1", 0},
  };
  const auto t0 = Clock::now();
  for (const auto& c : cases) {
    Job job;
    job.started = t0;
    job.progress->done = c.done;
    job.progress->total = c.total;
    job.progress->rows = 12345;
    job.progress->bytes = 2048;
    job.progress->set_current("orders");
    auto line = job_line(job, t0 + std::chrono::seconds(2));
    EXPECT_EQ(line.state, JobState::Running);
    EXPECT_EQ(line.text, "orders · " + c.position + " · 12,345 rows · 2.0 KB · " +
                             tavix_core::fmt::duration(std::chrono::seconds(2)))
        << c.name;
    EXPECT_DOUBLE_EQ(line.fraction, c.fraction) << c.name;
  }
}

// A DumpSummary gives a Saved line and a string gives a Failed one. The cases pin the wording:
// views are left out at zero but tables are not, "rows" stays plural for 1, and foreign keys left
// out go to the separate note. The text "Dump cancelled" is told apart from other failures and
// reads as "Stopped."
TEST(DumpModel, FinishedLines) {
  struct Case {
    const char* name;
    std::variant<DumpSummary, std::string> result;
    JobState state;
    std::string text;
    std::string note = {};
  };
  const auto d = tavix_core::fmt::duration(std::chrono::seconds(4));
  const Case cases[] = {
      {"one table, no views", DumpSummary{"", 1, 0, 1, 10}, JobState::Saved, "Saved 1 table · 1 rows · 10 B in " + d},
      {"tables and a view", DumpSummary{"", 3, 1, 1500, 2048}, JobState::Saved,
       "Saved 3 tables, 1 view · 1,500 rows · 2.0 KB in " + d},
      {"two views", DumpSummary{"", 0, 2, 0, 0}, JobState::Saved, "Saved 0 tables, 2 views · 0 rows · 0 B in " + d},
      {"a foreign key left out", DumpSummary{"", 1, 0, 1, 10, 1}, JobState::Saved,
       "Saved 1 table · 1 rows · 10 B in " + d, "1 foreign key to a table not in this dump was left out"},
      {"foreign keys left out", DumpSummary{"", 2, 0, 1, 10, 2}, JobState::Saved,
       "Saved 2 tables · 1 rows · 10 B in " + d, "2 foreign keys to tables not in this dump were left out"},
      {"stopped", std::string("Dump cancelled"), JobState::Failed, "Stopped. No file was written."},
      {"failed", std::string("Couldn't write the dump file: Permission denied"), JobState::Failed,
       "Failed: Couldn't write the dump file: Permission denied (no file was written)"},
  };
  const auto t0 = Clock::now();
  for (const auto& c : cases) {
    Job job;
    job.started = t0;
    job.finish(c.result, t0 + std::chrono::seconds(4));
    // Asked an hour later, the line must still say four seconds: a finished job's duration runs to
    // its finish time, not to the time passed in.
    auto line = job_line(job, t0 + std::chrono::hours(1));
    EXPECT_EQ(line.state, c.state) << c.name;
    EXPECT_EQ(line.text, c.text) << c.name;
    EXPECT_EQ(line.note, c.note) << c.name;
    EXPECT_DOUBLE_EQ(line.fraction, c.state == JobState::Saved ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace tavix::dump_dialog
