// The statement-run contract on scripted event streams, with a test clock.

#include "tavix/driver/statement_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavix/history/history.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/session/execution.hpp"
#include "test_support.hpp"

namespace tavix_core::driver {
namespace {

using namespace std::chrono_literals;

// Every run here reads this clock through test_now. It stands still unless a test moves it, so no
// batch is flushed by age by accident.
StatementRun::TimePoint g_now{};
StatementRun::TimePoint test_now() { return g_now; }

ColumnMeta column(std::string name) {
  ColumnMeta c;
  c.name = std::move(name);
  c.type_name = "INT";
  c.kind = kKindInteger;
  return c;
}

// The run shares the history and the Execution with the fixture, so tests can read both after it
// has ended.
class StatementRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = StatementRun::TimePoint{} + 1000h;
    history_ = history::History::open(dir_.path() / "history.jsonl");
    exec_ = Execution::create();
  }

  // Uses the exec_ of the moment, so a loop that replaces it must do so first. No max_rows means
  // no cap.
  StatementRun make(std::string sql, std::optional<std::uint64_t> max_rows = std::nullopt) {
    config::ConnectionConfig profile;
    profile.id = "p1";
    profile.name = "Local";
    return StatementRun({std::move(sql), profile, "shop", history_, exec_, max_rows, &test_now});
  }

  // Adds `n` one-column rows, moving the clock by `step` before each; counts
  // the rows that reached the cap.
  static int add_rows(StatementRun& run, int n, StatementRun::TimePoint::duration step = 0ms) {
    int caps = 0;
    for (int i = 0; i < n; ++i) {
      g_now += step;
      // Past the cap the row is dropped, though the clock has moved. With 2 rows left and 50
      // offered, rows 0 and 1 go in, the second reports the cap, and 1 is returned.
      if (!run.keeping()) continue;
      run.batch().add(std::to_string(i));
      if (run.row_added()) ++caps;
    }
    return caps;
  }

  // Newest first, which EarlyFailurePublishesOneFailedResult needs: it reads index 0 while entries
  // of its earlier cases are still there.
  std::vector<history::HistoryEntry> entries() const { return history_->search(std::nullopt, "", 100); }

  // Declared before history_, so it is destroyed after the fixture has let go of the history.
  tavix_test::TempDir dir_;
  std::shared_ptr<history::History> history_;
  std::shared_ptr<Execution> exec_;
};

// Versions of a result set seen after each batch: the row count it then held.
TEST_F(StatementRunTest, FastRowsFlushEvery2048AndVersionCountsBatches) {
  StatementRun run = make("SELECT n");
  run.columns({column("n")});
  const auto rs = run.current();
  std::vector<std::uint64_t> seen;
  for (int i = 0; i < 5000; ++i) {
    run.batch().add("x");
    // A version change across row_added marks a flush, and row_count then tells what readers can
    // see. The clock stands still, so only the batch size can cause it.
    const std::uint64_t before = rs->version();
    run.row_added();
    if (rs->version() != before) seen.push_back(rs->row_count());
  }
  // Publishes the remaining 5000 - 2 * 2048 = 904 rows; seen lacks them because only the loop
  // fills it.
  run.end({});
  ASSERT_TRUE(run.finish().ok());

  EXPECT_EQ(seen, (std::vector<std::uint64_t>{2048, 4096}));
  EXPECT_EQ(rs->row_count(), 5000u);
  EXPECT_EQ(rs->version(), 4u);  // 2048, 2048, 904, then the end
  EXPECT_EQ(rs->status(), kStatusDone);
  ASSERT_EQ(exec_->results().size(), 1u);

  const auto h = entries();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].rows, 5000u);
  EXPECT_EQ(h[0].affected, 0u);
  EXPECT_EQ(h[0].error, std::nullopt);
  EXPECT_EQ(h[0].database, "shop");
  EXPECT_EQ(h[0].connection_id, "p1");
  EXPECT_EQ(h[0].origin, "editor");
}

// Full batches appended on the blocking pool: every ending of the result
// finds all its rows in, in order, with no wait of the caller's own.
TEST_F(StatementRunTest, RowsAppendedAsideAreAllInWhenTheResultEnds) {
  struct Case {
    const char* ending;
    std::uint8_t status;
  };
  const Case cases[] = {{"end", kStatusDone},     {"finish", kStatusDone},  {"new columns", kStatusDone},
                        {"stop", kStatusStopped}, {"error", kStatusFailed}, {"stop before start", kStatusStopped}};
  for (const auto& c : cases) {
    exec_ = Execution::create();
    config::ConnectionConfig profile;
    StatementRun::Inputs inputs{"SELECT n", profile, "shop", nullptr, exec_, std::nullopt, &test_now};
    inputs.append_aside = true;
    StatementRun run(std::move(inputs));
    run.columns({column("n")});
    const auto rs = run.current();
    constexpr int kRows = 2 * 2048 * 3 + 100;  // six batches aside, then the rest in place
    for (int i = 0; i < kRows; ++i) {
      run.batch().add(std::to_string(i));
      run.row_added();
    }
    const std::string ending = c.ending;
    if (ending == "end") {
      run.end({});
    } else if (ending == "finish") {
      (void)run.finish();
    } else if (ending == "new columns") {
      // rs keeps pointing to the first result, the one this call ends, not to the one it opens.
      run.columns({column("m")});
    } else if (ending == "stop") {
      run.stop();
    } else if (ending == "error") {
      run.error(Error::server("lost"));
    } else {
      (void)run.stopped_before_start();
    }
    EXPECT_EQ(rs->status(), c.status) << ending;
    ASSERT_EQ(rs->row_count(), static_cast<std::uint64_t>(kRows)) << ending;
    const auto rows = rs->rows();
    // Each cell holds its own row number, so a lost, doubled or misplaced batch shows: with the
    // second and third batches swapped, row 2048 would read 4096.
    for (int i = 0; i < kRows; ++i) {
      ASSERT_EQ(rows->cols()[0].value(static_cast<std::uint64_t>(i)), std::to_string(i)) << ending << " row " << i;
    }
  }
}

TEST_F(StatementRunTest, SlowRowsFlushAfter40ms) {
  StatementRun run = make("SELECT n");
  run.columns({column("n")});
  const auto rs = run.current();
  std::vector<std::uint64_t> seen;
  for (int i = 0; i < 10; ++i) {
    // 15 and 30 ms are too young; the row at 45 ms passes the limit and flushes three. Timing
    // starts again there, so the tenth row, 15 ms after the flush at 135, waits.
    g_now += 15ms;
    run.batch().add("x");
    const std::uint64_t before = rs->version();
    run.row_added();
    if (rs->version() != before) seen.push_back(rs->row_count());
  }
  // A clock that goes back counts as no time passed.
  g_now -= 1h;
  // Joins the waiting tenth row. Were the step back read as a huge unsigned gap, this row would
  // flush and row_count would be 11, not 9.
  run.batch().add("y");
  run.row_added();
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{3, 6, 9}));  // at 45, 90 and 135 ms
  EXPECT_EQ(rs->row_count(), 9u);
  // With no end() before it, finish() itself closes the open result and publishes the two waiting
  // rows.
  EXPECT_TRUE(run.finish().ok());
  EXPECT_EQ(rs->row_count(), 11u);
}

// The limit of 10 is one budget for the whole call: the first result uses 8, the second the last
// 2. The third still keeps one row and reaches the cap with it, so the total is 11.
TEST_F(StatementRunTest, RowCapSpansResultSetsOfOneStatement) {
  StatementRun run = make("CALL two()", 10);
  run.columns({column("a")});
  EXPECT_EQ(add_rows(run, 8), 0);
  run.end({});
  run.columns({column("b")});
  EXPECT_EQ(add_rows(run, 50), 1);  // rows after the cap are dropped
  run.end({});
  run.columns({column("c")});  // a further result keeps its first row
  EXPECT_EQ(add_rows(run, 5), 1);
  run.end({});
  ASSERT_TRUE(run.finish().ok());

  const auto results = exec_->results();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]->row_count(), 8u);
  EXPECT_FALSE(results[0]->truncated());
  EXPECT_EQ(results[1]->row_count(), 2u);
  EXPECT_TRUE(results[1]->truncated());
  EXPECT_EQ(results[2]->row_count(), 1u);
  EXPECT_TRUE(results[2]->truncated());
  for (const auto& rs : results) EXPECT_EQ(rs->status(), kStatusDone);
  EXPECT_EQ(entries().at(0).rows, 11u);
}

// Once the cap is reached, an interruption by the server is expected and the result stays done.
// CancelDuringStreamingStopsTheResult sends the same error with no cap and ends stopped.
TEST_F(StatementRunTest, FailureAfterTheCapIsTheStopsAnswer) {
  exec_->cancel();  // the cap wins over a cancel that came meanwhile
  StatementRun run = make("SELECT * FROM big", 100);
  run.columns({column("n")});
  EXPECT_EQ(add_rows(run, 1000), 1);
  run.error(Error::server("1317 (70100): Query execution was interrupted"), "Query execution was interrupted");
  EXPECT_FALSE(run.failed());
  ASSERT_TRUE(run.finish().ok());
  const auto rs = exec_->results().at(0);
  EXPECT_EQ(rs->row_count(), 100u);
  EXPECT_TRUE(rs->truncated());
  EXPECT_EQ(rs->status(), kStatusDone);
  EXPECT_EQ(rs->error(), std::nullopt);
  EXPECT_EQ(entries().at(0).rows, 100u);
  EXPECT_EQ(entries().at(0).error, std::nullopt);
}

TEST_F(StatementRunTest, FailureBetweenResultsAfterTheCapIsIgnoredToo) {
  StatementRun run = make("CALL p()", 3);
  run.columns({column("a")});
  EXPECT_EQ(add_rows(run, 5), 1);
  run.end({});
  // No result is open any more. Without the cap this error would publish a further, failed result;
  // here the list stays at one.
  run.error(Error::server("1317 (70100): Query execution was interrupted"));
  EXPECT_FALSE(run.failed());
  EXPECT_TRUE(run.finish().ok());
  ASSERT_EQ(exec_->results().size(), 1u);
  EXPECT_EQ(exec_->results()[0]->status(), kStatusDone);
}

struct EarlyCase {
  const char* name;
  bool cancelled;
  const char* shown;  // the engine's wording, or nullptr
  const char* expected_message;
};

// The shown text goes before the error's own, which is the fallback. A cancelled run says
// "Stopped" in place of either, yet its status is still failed.
constexpr EarlyCase kEarly[] = {
    {"library text", false, "You have an error in your SQL syntax", "You have an error in your SQL syntax"},
    {"core text", false, nullptr, "1064 (42000): You have an error in your SQL syntax"},
    {"cancelled", true, "Query execution was interrupted", "Stopped"},
};

TEST_F(StatementRunTest, EarlyFailurePublishesOneFailedResult) {
  for (const EarlyCase& c : kEarly) {
    SCOPED_TRACE(c.name);
    // A new Execution keeps one case's result and cancel out of the next. The history is kept,
    // hence the count taken before each run.
    exec_ = Execution::create();
    if (c.cancelled) exec_->cancel();
    const std::size_t before = entries().size();
    StatementRun run = make("SELEC 1");
    const Error core = Error::server("1064 (42000): You have an error in your SQL syntax");
    run.start_failed(core, c.shown ? std::optional<std::string>(c.shown) : std::nullopt);
    const Status outcome = run.finish();
    ASSERT_FALSE(outcome.ok());
    // The caller gets the server's error unchanged, even where the result shows other words.
    EXPECT_EQ(outcome.error(), core);

    const auto results = exec_->results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0]->columns().empty());
    EXPECT_EQ(results[0]->status(), kStatusFailed);
    EXPECT_EQ(results[0]->error(), c.expected_message);

    const auto h = entries();
    ASSERT_EQ(h.size(), before + 1);
    // Absent, not 0: the statement failed before its first result. The UPDATE test below records 0
    // rows instead.
    EXPECT_EQ(h[0].rows, std::nullopt);
    EXPECT_EQ(h[0].affected, std::nullopt);
    EXPECT_EQ(h[0].error, c.expected_message);
  }
}

TEST_F(StatementRunTest, CancelDuringStreamingStopsTheResult) {
  StatementRun run = make("SELECT * FROM big");
  run.columns({column("n")});
  // 2048 rows are flushed by size and 952 still wait when the error comes; the 3000 below shows
  // that a failure publishes them too.
  add_rows(run, 3000);
  exec_->cancel();
  const Error killed = Error::server("1317 (70100): Query execution was interrupted");
  run.error(killed, "Query execution was interrupted");
  EXPECT_TRUE(run.failed());
  const Status outcome = run.finish();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), killed);

  const auto rs = exec_->results().at(0);
  EXPECT_EQ(rs->status(), kStatusStopped);
  EXPECT_EQ(rs->info(), "Stopped");
  EXPECT_EQ(rs->row_count(), 3000u);
  EXPECT_EQ(rs->error(), std::nullopt);
  // History keeps the server's error text, while the result shows "Stopped" as information and
  // carries no error.
  EXPECT_EQ(entries().at(0).error, killed.text());
  EXPECT_EQ(entries().at(0).rows, 3000u);
}

TEST_F(StatementRunTest, FailurePartWayFailsTheResultWithTheShownText) {
  StatementRun run = make("SELECT * FROM t");
  run.columns({column("n")});
  add_rows(run, 5);
  // The second text is for the result, the first for the history. The kind of error survives too:
  // is_io() still holds after finish().
  run.error(Error::io("Lost connection to server during query"), "Lost connection to server during query (2013)");
  const Status outcome = run.finish();
  EXPECT_TRUE(outcome.error().is_io());
  const auto rs = exec_->results().at(0);
  EXPECT_EQ(rs->status(), kStatusFailed);
  EXPECT_EQ(rs->error(), "Lost connection to server during query (2013)");
  EXPECT_EQ(rs->row_count(), 5u);
  EXPECT_EQ(entries().at(0).error, "Lost connection to server during query");
}

TEST_F(StatementRunTest, StatementWithoutRowsKeepsWhatTheServerReported) {
  StatementRun run = make("UPDATE t SET a = 1");
  // An empty column list still opens a result, which then takes the affected count, last insert id
  // and info line given to end().
  run.columns({});
  run.end({3, 7, "Rows matched: 3  Changed: 3  Warnings: 0"});
  ASSERT_TRUE(run.finish().ok());
  const auto rs = exec_->results().at(0);
  EXPECT_TRUE(rs->columns().empty());
  EXPECT_EQ(rs->affected(), 3u);
  EXPECT_EQ(rs->last_insert_id(), 7u);
  EXPECT_EQ(rs->info(), "Rows matched: 3  Changed: 3  Warnings: 0");
  EXPECT_EQ(rs->status(), kStatusDone);
  EXPECT_EQ(entries().at(0).affected, 3u);
  EXPECT_EQ(entries().at(0).rows, 0u);
}

TEST_F(StatementRunTest, NormalEndOfACancelledRunIsStopped) {
  StatementRun run = make("SELECT 1");
  run.columns({column("n")});
  add_rows(run, 1);
  exec_->cancel();
  // The server ended normally, so finish() is ok, but the cancel still decides the status.
  run.end({});
  EXPECT_TRUE(run.finish().ok());
  EXPECT_EQ(exec_->results().at(0)->status(), kStatusStopped);
}

TEST_F(StatementRunTest, StopEventEndsTheRunStopped) {
  for (const bool with_result : {true, false}) {
    SCOPED_TRACE(with_result);
    exec_ = Execution::create();
    StatementRun run = make("SELECT pg_sleep(10)");
    if (with_result) {
      run.columns({column("n")});
      add_rows(run, 2);
    }
    // Ends an open result and keeps its 2 rows; with none open, the run still publishes one,
    // stopped and without rows.
    run.stop();
    const Status outcome = run.finish();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), Error::server("Stopped"));
    const auto results = exec_->results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->status(), kStatusStopped);
    EXPECT_EQ(results[0]->info(), "Stopped");
    EXPECT_EQ(results[0]->row_count(), with_result ? 2u : 0u);
    EXPECT_EQ(entries().at(0).error, "Stopped");
  }
}

TEST_F(StatementRunTest, StopBeforeStartRecordsNoHistory) {
  exec_->cancel();
  StatementRun run = make("SELECT 1");
  // Returns the outcome itself, with no finish() after it. By contrast, stop() followed by
  // finish() writes a history entry.
  const Status outcome = run.stopped_before_start();
  EXPECT_EQ(outcome.error(), Error::server("Stopped"));
  ASSERT_EQ(exec_->results().size(), 1u);
  EXPECT_EQ(exec_->results()[0]->status(), kStatusStopped);
  EXPECT_TRUE(entries().empty());
}

TEST_F(StatementRunTest, RunWithoutResultsPublishesOneAndFinishesOnce) {
  StatementRun run = make("-- nothing");
  EXPECT_TRUE(run.finish().ok());
  // The second call is ok again and adds neither a result nor a history entry.
  EXPECT_TRUE(run.finish().ok());
  const auto results = exec_->results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->status(), kStatusDone);
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(StatementRunTest, NewColumnsEndTheOpenResultAndFailureStopsTheStatement) {
  StatementRun run = make("CALL p()");
  run.columns({column("a")});
  add_rows(run, 2);
  // The first result is still open; new columns end it as done before the second opens.
  run.columns({column("b"), column("c")});
  EXPECT_EQ(exec_->results().at(0)->status(), kStatusDone);
  run.batch().add("1");
  run.batch().add_null();
  run.row_added();
  run.end({});
  // Arrives between results, so it gets a result of its own, the third. The recorded row count
  // stays 2 + 1 = 3.
  run.error(Error::server("1146 (42S02): Table 'x.y' doesn't exist"));
  EXPECT_TRUE(run.failed());
  EXPECT_FALSE(run.finish().ok());
  const auto results = exec_->results();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1]->rows()->cell(0, 1), CellRef::null());
  EXPECT_EQ(results[2]->error(), "1146 (42S02): Table 'x.y' doesn't exist");
  EXPECT_EQ(entries().at(0).rows, 3u);
}

}  // namespace
}  // namespace tavix_core::driver
