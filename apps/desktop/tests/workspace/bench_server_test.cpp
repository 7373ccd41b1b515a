// The grid benchmark on the test servers: a real fetch into a query tab,
// stepped by hand on an injected clock.

#include <gtest/gtest.h>

#include <fstream>

#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "server_support.hpp"
#include "tavix/config/data_dir.hpp"
#include "workspace/workspace.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::admin;
using workspace_test::profile_of;
using workspace_test::wait_for;

// The binary's home environment comes with connect_server_test.cpp.

/// A database of its own with `nums` (200 rows, 12 columns).
class BenchServer : public testing::TestWithParam<const char*> {
 protected:
  // Makes a database for this one test, fills it, and connects a workspace whose benchmark moves
  // only when the test steps it.
  void SetUp() override {
    TAVIX_REQUIRE_SERVER(GetParam(), server);
    url = server;
    pg = std::string(GetParam()) == "pg";
    db = tavix_test::make_name("bench");
    // A Postgres session belongs to one database, so the new one has to be created from an
    // existing one. MySQL needs none selected.
    admin(url, pg ? "postgres" : "", "CREATE DATABASE " + db);
    // Set only once the database exists, so TearDown drops nothing that was never made.
    created = true;
    std::string cols = "id int";
    std::string vals;
    // Eleven text columns beside `id` make the 12 that the record must report.
    for (int c = 1; c < 12; ++c) cols += ", c" + std::to_string(c) + " varchar(40)";
    admin(url, db, "CREATE TABLE nums (" + cols + ")");
    // All rows go in one statement. Row 3 begins with 3, and its second text column holds 'value
    // number 6', from 3 * 2.
    std::string insert = "INSERT INTO nums VALUES ";
    for (int r = 0; r < 200; ++r) {
      insert += (r ? ",(" : "(") + std::to_string(r);
      for (int c = 1; c < 12; ++c) insert += ",'value number " + std::to_string(r * c) + "'";
      insert += ")";
    }
    admin(url, db, insert);
    ws = std::make_unique<Workspace>(&window, workspace_test::options(home));
    // With its own ticks off and its clock read from `now`, the benchmark advances only through
    // step_bench, and time passes only when a test adds to it.
    ws->benchmark().ticks = false;
    ws->benchmark().clock = [this] { return now; };
    window.resize(900, 600);
    window.show();
    auto [profile, password] = profile_of(url);
    profile.database = db;
    ws->connect(profile, password);
    // The connection is listed before its loading ends, so both are awaited.
    ASSERT_TRUE(wait_for([&] { return ws->conns.size() == 1 && !ws->conns[0].loading; }));
  }
  // The order matters: stop the benchmark, wait until no query tab is running, destroy the
  // workspace, and only then drop the database it was using. `ws` is null if SetUp ended early.
  void TearDown() override {
    if (ws) {
      ws->benchmark().stop();
      wait_for([&] {
        for (const auto& conn : ws->conns)
          for (const auto& tab : conn.tabs)
            if (auto* q = tab.view.as<query::QueryTabView>(); q && q->running()) return false;
        return true;
      });
      ws.reset();
    }
    // Postgres refuses to drop a database that still has sessions; FORCE ends them first.
    if (created) admin(url, pg ? "postgres" : "", pg ? "DROP DATABASE " + db + " WITH (FORCE)" : "DROP DATABASE " + db);
  }
  /// Steps every 10 ms of clock until the benchmark ends or `limit` steps pass.
  int run_steps(int limit) {
    // Counts the steps after which the benchmark went on; the one that ends it is not included.
    // The limit keeps a benchmark that never ends from hanging the test.
    int steps = 0;
    while (steps < limit && ws->step_bench()) {
      ++steps;
      now += std::chrono::milliseconds(10);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return steps;
  }
  /// Waits until the tab's run, queued or running, has ended and its views are synced.
  bool settled(query::QueryTabView* tab) {
    return wait_for([&] { return !tab->running() && !tab->model()->pending() && !tab->model()->polling(); });
  }
  // The part before the dot is a schema on Postgres and the database itself on MySQL.
  std::string table() const { return pg ? "public.nums" : db + ".nums"; }

  tavix_test::TempHome home;
  // The workspace's parent, declared before `ws` so that it is destroyed after it. The other way
  // round, the parent would delete a child that the unique_ptr still owns.
  QWidget window;
  std::unique_ptr<Workspace> ws;
  Bench::Clock::time_point now = Bench::Clock::now();
  std::string url;
  std::string db;
  bool pg = false;
  bool created = false;
};

TEST_P(BenchServer, FetchesScrollsAndRecords) {
  const auto jsonl = tavix_core::config::data_dir() / "bench.jsonl";
  // Starts without the file, so the first line read at the end is this run's record.
  std::filesystem::remove(jsonl);
  // Asks for 150 of the 200 rows, so the row count in the record shows that the limit took effect.
  ws->start_bench(table(), 150);
  ASSERT_TRUE(ws->benchmark().current());
  EXPECT_EQ(ws->bench_phase(), "Fetching");
  EXPECT_TRUE(ws->hud_open);
  auto* tab = ws->benchmark().current()->tab.data();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->title(), "Benchmark");
  // The tab's own limit is 0, so the cap of 150 rows does not come from this field.
  EXPECT_EQ(tab->model()->limit, 0U);
  ASSERT_TRUE(settled(tab));
  testing::internal::CaptureStderr();
  run_steps(100000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ws->benchmark().current());
  ASSERT_TRUE(ws->modal) << "the results modal shows the record";
  ASSERT_EQ(ws->modal->modal.kind, Modal::Kind::BenchResults);
  const auto& rec = ws->modal->modal.bench;
  EXPECT_EQ(rec.app, "qt");
  EXPECT_EQ(rec.table, table());
  EXPECT_EQ(rec.rows, 150U);
  EXPECT_EQ(rec.cols, 12U);
  EXPECT_GT(rec.fetch_ms, 0);
  const auto& grid = tab->model()->views().back().grid;
  EXPECT_EQ(grid->scroll, grid->max_scroll()) << "ends at the bottom right";
  // The same JSON must appear in the modal, on stderr and as a line of the file.
  EXPECT_NE(err.find("[tavix] bench: " + rec.to_json() + "\n"), std::string::npos) << err;
  std::ifstream in(jsonl);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, rec.to_json());
}

TEST_P(BenchServer, AbandonsWithoutAResultAfterFiveSeconds) {
  ws->start_bench(pg ? "public.missing" : db + ".missing", 10);
  ASSERT_TRUE(ws->benchmark().current());
  auto* tab = ws->benchmark().current()->tab.data();
  ASSERT_TRUE(settled(tab));
  // Together with the 200 ms below this makes 5100 ms, just past the limit, without any real
  // waiting.
  now += std::chrono::milliseconds(4900);
  EXPECT_TRUE(ws->step_bench()) << "waits up to 5 s";
  now += std::chrono::milliseconds(200);
  EXPECT_FALSE(ws->step_bench());
  EXPECT_FALSE(ws->benchmark().current());
  EXPECT_FALSE(ws->modal) << "nothing is shown";
}

TEST_P(BenchServer, AbandonsAtOnceOnAStoppedFetch) {
  // A long fetch, stopped once its first rows are in.
  ws->start_bench(table(), 10);
  auto* tab = ws->benchmark().current()->tab.data();
  ASSERT_TRUE(settled(tab));
  // Replaces the benchmark's finished run in the same tab. The MySQL join yields 200 to the fourth
  // power, 1.6 billion rows, so it is still running when it is cancelled.
  tab->run({pg ? "SELECT g FROM generate_series(1, 50000000) g" : "SELECT a.id FROM nums a, nums b, nums c, nums d"});
  ASSERT_TRUE(wait_for([&] { return !tab->model()->views().empty(); }));
  tab->cancel();
  ASSERT_TRUE(settled(tab));
  const auto status = tab->model()->views().back().result->status();
  ASSERT_TRUE(status == tavix_core::kStatusStopped || status == tavix_core::kStatusFailed);
  // `now` has not moved since the start, so the five second timeout cannot be what ends it here.
  EXPECT_FALSE(ws->step_bench()) << "no wait for a done result that never comes";
  EXPECT_FALSE(ws->benchmark().current());
  EXPECT_FALSE(ws->modal);
}

TEST_P(BenchServer, AClosedBenchmarkTabEndsIt) {
  ws->start_bench(table(), 10);
  ASSERT_TRUE(ws->benchmark().current());
  auto* tab = ws->benchmark().current()->tab.data();
  ASSERT_TRUE(settled(tab));
  ws->close_tab(ws->conns[0].active_tab);
  // The benchmark's tab pointer turns null once the view is destroyed, which can come after
  // close_tab returns. The benchmark itself stays current until the next step notices.
  ASSERT_TRUE(wait_for([&] { return !ws->benchmark().current()->tab; }));
  EXPECT_FALSE(ws->step_bench());
  EXPECT_FALSE(ws->benchmark().current());
}

// The parameter is both the server key used in SetUp and the end of the test name, as in
// Engines/BenchServer.AClosedBenchmarkTabEndsIt/pg.
INSTANTIATE_TEST_SUITE_P(Engines, BenchServer, testing::Values("mysql", "pg"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tavix::app
