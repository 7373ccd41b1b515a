// Executions: publishing result sets, errors, confirmation, cancel and end.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/run_options.hpp"

namespace tavix_core {
namespace {

TEST(Execution, StartsRunningAndEmpty) {
  // Read before create(), so the start time can be compared with >= even if the clock does not
  // tick in between.
  auto before = Execution::Clock::now();
  auto exec = Execution::create();
  auto next = Execution::create();
  // Ids are handed out one after another, so this holds only while nothing else creates an
  // execution between the two calls.
  EXPECT_EQ(next->id(), exec->id() + 1);
  EXPECT_GE(exec->started(), before);
  EXPECT_TRUE(exec->results().empty());
  EXPECT_EQ(exec->version(), 0U);
  EXPECT_FALSE(exec->needs_confirmation());
  EXPECT_FALSE(exec->error());
  EXPECT_FALSE(exec->done());
  EXPECT_FALSE(exec->cancelled());
  EXPECT_EQ(exec->elapsed_us(), 0U);
}

TEST(Execution, FingerprintMovesWithEveryResultChangeAndTheEnd) {
  auto exec = Execution::create();
  // Five samples are taken: at the start, then after push, append, complete and finish. Each must
  // be strictly greater than the one before, so a poller can detect any of these changes by
  // comparing a single number.
  std::vector<std::uint64_t> seen = {exec->fingerprint()};
  auto a = ResultSet::create("SELECT 1", {ColumnMeta{}});
  exec->push(a);
  seen.push_back(exec->fingerprint());
  RowBatch batch(1);
  batch.add("1");
  a->append(batch);
  seen.push_back(exec->fingerprint());
  a->complete(kStatusDone);
  seen.push_back(exec->fingerprint());
  exec->finish();
  seen.push_back(exec->fingerprint());
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << i;
  // The fingerprint is the execution's own version plus that of its result set. Push and finish
  // bring the first part to 2; append and complete move only the second, which is why version()
  // alone would miss streamed rows.
  EXPECT_EQ(exec->fingerprint(), exec->version() + a->version());
  auto b = ResultSet::finished("UPDATE t SET a = 1", std::nullopt);
  exec->push(b);
  EXPECT_EQ(exec->result_count(), 2U);
  // The argument is the index of the first result wanted, so 1 skips a and returns b. An index
  // equal to the count (2) or far beyond it (9) gives an empty list, not an error.
  EXPECT_EQ(exec->results_from(1), (std::vector<std::shared_ptr<ResultSet>>{b}));
  EXPECT_TRUE(exec->results_from(2).empty());
  EXPECT_TRUE(exec->results_from(9).empty());
}

TEST(Execution, RecordsTheStatementItStoppedAt) {
  auto exec = Execution::create();
  EXPECT_FALSE(exec->stopped_at());
  exec->set_stopped_at(2);
  exec->set_confirmation("q\n\nDELETE FROM t");
  // Setting the confirmation text afterwards leaves the recorded statement index untouched.
  EXPECT_EQ(exec->stopped_at(), 2U);
}

TEST(Execution, PushPublishesInOrderAndCountsVersions) {
  auto exec = Execution::create();
  std::vector<std::shared_ptr<ResultSet>> pushed;
  for (const char* sql : {"SELECT 1", "SELECT 2", "UPDATE t SET a = 1"}) {
    pushed.push_back(ResultSet::create(sql, {}));
    exec->push(pushed.back());
  }
  // Compares shared pointers, so the list must hold the very objects pushed, not copies.
  EXPECT_EQ(exec->results(), pushed);
  EXPECT_EQ(exec->version(), 3U);
  EXPECT_FALSE(exec->done());
}

TEST(Execution, HandEndedGivesEachResultOnceInOrder) {
  auto exec = Execution::create();
  exec->hand_ended();  // no work set: nothing to do
  std::vector<std::pair<std::size_t, std::string>> seen;
  // The callback holds seen by reference, so seen must outlive every hand_ended() call. Setting it
  // hands over nothing by itself, and the next call finds no results yet.
  exec->set_on_ended(
      [&](std::size_t i, const std::shared_ptr<ResultSet>& result) { seen.emplace_back(i, result->sql()); });
  exec->hand_ended();
  EXPECT_TRUE(seen.empty());
  exec->push(ResultSet::create("SELECT 1", {}));
  exec->push(ResultSet::create("SELECT 2", {}));
  exec->hand_ended();
  // Nothing was pushed since the previous call, so this one must add nothing.
  exec->hand_ended();
  exec->push(ResultSet::create("SELECT 3", {}));
  // Only the third result is new. It arrives with index 2, its place in the whole list, not 0 for
  // its place in this call.
  exec->hand_ended();
  const std::vector<std::pair<std::size_t, std::string>> want = {{0, "SELECT 1"}, {1, "SELECT 2"}, {2, "SELECT 3"}};
  EXPECT_EQ(seen, want);
}

TEST(Execution, ErrorIsTheFirstFailureInListOrder) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> errors;  // one result set each
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no result sets", {}, std::nullopt},
      {"all succeeded", {std::nullopt, std::nullopt}, std::nullopt},
      {"second and third failed",
       {std::nullopt, "Unknown column 'x'", "Table 'y' doesn't exist"},
       "Unknown column 'x'"},
      {"first failed", {"Stopped", std::nullopt}, "Stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto exec = Execution::create();
    for (const auto& error : c.errors) exec->push(ResultSet::finished("SELECT x", error));
    // The search goes by list position and skips successes: in the third case index 0 has no
    // error, so index 1 supplies "Unknown column 'x'" and index 2 is not reported.
    EXPECT_EQ(exec->error(), c.expected);
  }
}

TEST(Execution, MainResultIsTheLastWithColumnsElseTheLast) {
  struct Case {
    const char* name;
    std::vector<bool> with_columns;  // one result set each
    int expected;                    // its index; -1: none
  };
  const Case cases[] = {
      {"no result sets", {}, -1},
      {"a row count after rows", {true, false}, 0},
      {"two with rows", {true, false, true, false}, 2},
      {"row counts only", {false, false}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto exec = Execution::create();
    // One ColumnMeta is enough to count as having columns; a set made by finished() has none.
    for (bool columns : c.with_columns)
      exec->push(columns ? ResultSet::create("SELECT 1", {ColumnMeta{}})
                         : ResultSet::finished("SET x = 1", std::nullopt));
    const auto results = exec->results();
    // For {true, false, true, false} the last set with columns is index 2, although index 3 comes
    // later. For {false, false} none has columns, so the last one, index 1, is taken. An empty
    // list gives nullptr.
    EXPECT_EQ(exec->main_result(), c.expected < 0 ? nullptr : results[static_cast<std::size_t>(c.expected)]);
  }
}

TEST(Execution, ErrorFollowsAResultSetThatFailsAfterPublishing) {
  auto exec = Execution::create();
  auto streaming = ResultSet::create("SELECT * FROM big", {});
  exec->push(streaming);
  EXPECT_FALSE(exec->error());
  streaming->fail("Lost connection to server during query");
  // The error is looked up in the result sets when asked for, not stored at push, so a failure
  // during streaming shows without pushing again.
  EXPECT_EQ(exec->error(), "Lost connection to server during query");
}

TEST(Execution, EmptyRunEndsDoneWithVersionOne) {
  auto exec = Execution::create();
  exec->finish();
  EXPECT_TRUE(exec->done());
  EXPECT_TRUE(exec->results().empty());
  // The end counts as one change of its own, so the final version is the number of results plus
  // one.
  EXPECT_EQ(exec->version(), 1U);
  // At least 1 even for a run shorter than a microsecond, while a fresh execution reports 0.
  EXPECT_GE(exec->elapsed_us(), 1U);
  const auto elapsed = exec->elapsed_us();
  exec->finish();  // ends once
  EXPECT_EQ(exec->version(), 1U);
  EXPECT_EQ(exec->elapsed_us(), elapsed);
}

TEST(Execution, ConfirmationIsReplacedAndCopied) {
  auto exec = Execution::create();
  exec->set_confirmation("DELETE without WHERE affects every row\n\nDELETE FROM t");
  exec->set_confirmation("DROP changes data or schema\n\nDROP TABLE t");
  EXPECT_EQ(exec->needs_confirmation(), "DROP changes data or schema\n\nDROP TABLE t");
  EXPECT_EQ(exec->version(), 0U);  // only results and the end move it
}

TEST(Execution, CancelBeforeTheRunnerWaitsIsKept) {
  auto exec = Execution::create();
  // True only for the call that sets the flag; repeats return false and change nothing.
  EXPECT_TRUE(exec->cancel());
  EXPECT_FALSE(exec->cancel());  // set once, never cleared
  EXPECT_TRUE(exec->cancelled());

  // A runner that starts listening afterwards returns at once.
  asio::io_context io;
  // The execution is passed as a parameter, not captured: parameters are copied into the coroutine
  // frame, while captures would die with the temporary lambda at the end of this statement.
  auto runner = spawn(io.get_executor(), [](std::shared_ptr<Execution> exec) -> asio::awaitable<bool> {
    co_await exec->notify().wait();
    co_return exec->cancelled();
  }(exec));
  // poll() runs what is ready and never blocks, so a lost cancel shows up as an unfinished runner
  // instead of a hanging test.
  io.poll();
  ASSERT_TRUE(runner.is_finished());
  EXPECT_TRUE(*runner.try_take().value());
}

TEST(Execution, WaitersWakeAtTheEndAndLateOnesReturnAtOnce) {
  auto exec = Execution::create();
  asio::io_context io;
  auto waiter = [](std::shared_ptr<Execution> exec) -> asio::awaitable<bool> {
    co_await exec->wait_done();
    co_return exec->done();
  };
  auto first = spawn(io.get_executor(), waiter(exec));
  auto second = spawn(io.get_executor(), waiter(exec));
  // Runs both coroutines up to their wait, so that finish() below has to wake two suspended
  // waiters.
  io.poll();
  EXPECT_FALSE(first.is_finished());
  EXPECT_FALSE(second.is_finished());
  exec->push(ResultSet::finished("SELECT 1", std::nullopt));
  io.poll();
  EXPECT_FALSE(first.is_finished());  // a result is not the end
  exec->finish();
  // An io_context that has run out of work stays stopped, and poll() then returns without running
  // anything until restart() is called.
  io.restart();
  io.poll();
  ASSERT_TRUE(first.is_finished());
  ASSERT_TRUE(second.is_finished());
  EXPECT_TRUE(*first.try_take().value());
  EXPECT_TRUE(*second.try_take().value());
  auto late = spawn(io.get_executor(), waiter(exec));
  io.restart();
  io.poll();
  ASSERT_TRUE(late.is_finished());
  EXPECT_TRUE(*late.try_take().value());
}

TEST(Execution, PollerThatSeesTheFinalVersionSeesDoneAndEveryResult) {
  constexpr std::uint64_t kResults = 2000;
  auto exec = Execution::create();
  // The thread captures its own shared pointer, so both threads use one execution and keep it
  // alive.
  std::thread runner([exec] {
    for (std::uint64_t i = 0; i < kResults; ++i) exec->push(ResultSet::finished("SELECT 1", std::nullopt));
    exec->finish();
  });
  std::uint64_t seen = 0;
  // The last version is 2001: one step for each of the 2000 pushes and one for the end.
  while (seen < kResults + 1) {
    const auto version = exec->version();
    ASSERT_GE(version, seen);  // never goes back
    seen = version;
    // The version must be read before the results. Seeing version 5 promises at least 5 results,
    // and pushes in between only add more; read the other way round, the list could lag behind the
    // number. The cap is needed because the end raises the version to 2001 with only 2000 results.
    ASSERT_GE(exec->results().size(), std::min(version, kResults));
    if (version == kResults + 1) {
      // The done flag must be visible no later than the final version, or a poller that stops at
      // that number would miss the end.
      ASSERT_TRUE(exec->done());
    }
  }
  runner.join();
  EXPECT_EQ(exec->results().size(), kResults);
}

// Callers set only what differs from a plain run.
TEST(RunOptions, DefaultsAreAllClear) {
  RunOptions options;
  // The values are positional, so this list has to follow the field order of RunOptions.
  EXPECT_EQ(options,
            (RunOptions{std::nullopt, std::nullopt, false, false, false, false, false, {}, std::nullopt, nullptr}));
}

}  // namespace
}  // namespace tavix_core
