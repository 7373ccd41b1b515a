// The grid benchmark's rules: the table text, the statement, the scroll
// offsets and the record.

#include <gtest/gtest.h>

#include <cmath>

#include "workspace/bench.hpp"

namespace tavix::app {
namespace {

using tavix_core::Driver;

// Checks the functions behind the grid benchmark with plain values, without a window or a server.
// Table text is split into database and table, which then go into a quoted statement. The scroll
// offset is worked out from elapsed time, a rate in pixels per second and a maximum, so it does
// not depend on the number of frames. The record is compared as whole JSON text, which fixes key
// order and decimals as well as values.
TEST(BenchRules, SplitsTheTableTextAtTheFirstDot) {
  struct Case {
    const char* name;
    const char* text;
    const char* database;
    const char* table;
  } cases[] = {
      {"one dot names database and table", "shop.orders", "shop", "orders"},
      {"no dot names a table of the current database", "orders", "app", "orders"},
      {"two dots keep the second in the table", "a.b.c", "a", "b.c"},
      {"a leading dot gives an empty database", ".orders", "", "orders"},
  };
  for (const auto& c : cases) {
    // "app" is the current database and is used only when there is no dot: "orders" gives app, but
    // ".orders" gives an empty database.
    auto [db, table] = bench_split(c.text, "app");
    EXPECT_EQ(db, c.database) << c.name;
    EXPECT_EQ(table, c.table) << c.name;
  }
}

TEST(BenchRules, StatementIsOneLineWithoutSemicolons) {
  for (Driver d : {Driver::Mysql, Driver::Postgres, Driver::Mssql}) {
    const std::string sql = bench_statement(d, "shop", "orders", 1000);
    EXPECT_EQ(sql.find('\n'), std::string::npos) << sql;
    ASSERT_FALSE(sql.empty());
    // Only the last character is checked, since a quoted name may itself contain semicolons.
    EXPECT_NE(sql.back(), ';') << sql;
    EXPECT_NE(sql.find("1000"), std::string::npos) << sql;
    EXPECT_NE(sql.find("orders"), std::string::npos) << sql;
  }
  EXPECT_EQ(bench_statement(Driver::Mysql, "shop", "orders", 5), "SELECT * FROM `shop`.`orders` LIMIT 5");
  // A name that tries to end the statement stays inside the quoting.
  const std::string hostile = bench_statement(Driver::Mysql, "shop", "x`; DROP TABLE t;;", 5);
  // The backtick in the name is doubled, so it does not close the quoted name.
  EXPECT_EQ(hostile, "SELECT * FROM `shop`.`x``; DROP TABLE t;;` LIMIT 5");
}

/// Steps at `fps` frames per second until the offset reaches `max`; the seconds it took.
double seconds_to_reach(float rate, float max, double fps) {
  for (int frame = 0; frame < 1'000'000; ++frame) {
    const double t = frame / fps;
    if (bench_offset(static_cast<float>(t), rate, max).reached) return t;
  }
  return -1;
}

TEST(BenchRules, VerticalScrollTakesTheSameTimeAtAnyFrameRate) {
  // 60,000 rows of 20 px at 6,000 rows per second.
  const float rate = kBenchRowsPerSecond * 20;
  // 1,200,000 px at 120,000 px per second makes the 10 seconds expected below. The end is noticed
  // up to one frame late, at most 0.034 s at 30 frames, which the tolerance of 0.05 covers.
  const float max = 60'000 * 20;
  for (double fps : {30.0, 120.0}) EXPECT_NEAR(seconds_to_reach(rate, max, fps), 10.0, 0.05) << fps;
  // A slow frame jumps further instead of slowing the scroll.
  EXPECT_FLOAT_EQ(bench_offset(2.0F, rate, max).offset, 240'000);
}

TEST(BenchRules, ZeroMaximaAreReachedAtOnce) {
  // With nothing to scroll, the end counts as reached at time 0, so a phase on a small grid need
  // not wait for a frame to move it.
  EXPECT_TRUE(bench_offset(0, kBenchRowsPerSecond * 26, 0).reached);
  EXPECT_TRUE(bench_offset(0, kBenchPixelsPerSecond, 0).reached);
  EXPECT_FALSE(bench_offset(0, kBenchPixelsPerSecond, 10).reached);
}

TEST(BenchRules, RoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    double expected;
  } cases[] = {{1.25, 1, 1.3}, {-1.25, 1, -1.3}, {2.345, 2, 2.35}, {0.04, 1, 0.0}, {7, 2, 7}};
  // 1.25 is exact in binary and so a true tie; rounding half to even would give 1.2.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(bench_round(c.value, c.decimals), c.expected) << c.value;
}

TEST(BenchRules, RecordKeysAndRoundings) {
  Bench b;
  b.label = "shop.orders";
  b.first_row_ms = 12.345;
  b.fetch_ms = 99.95;
  b.rows = 1000;
  b.cols = 10;
  tavix_core::perf::FrameSummary f;
  f.avg_fps = 59.96;
  f.p50_ms = 16.666;
  f.p95_ms = 18.005;
  f.dropped = 3;
  // The memory figure goes in as bytes: 3 * 1048576 + 104858 is 3.1 units of 1048576. The
  // millisecond inputs sit close to rounding steps, such as 99.95, which becomes 100.0 and keeps
  // its decimal.
  const auto r = bench_record(b, f, 3 * 1048576 + 104858, "qt", "2026-01-02 03:04:05");
  EXPECT_EQ(r.to_json(), R"({"app":"qt","at":"2026-01-02 03:04:05","table":"shop.orders","rows":1000,"cols":10,)"
                         R"("first_row_ms":12.3,"fetch_ms":100.0,"scroll_fps_avg":60.0,"frame_p50_ms":16.67,)"
                         R"("frame_p95_ms":18.01,"dropped_frames":3,"rss_mb":3.1})");
  // Without frame statistics the frame figures are 0.
  const auto none = bench_record(b, std::nullopt, 0, "qt", "t");
  EXPECT_EQ(none.scroll_fps_avg, 0);
  EXPECT_EQ(none.frame_p95_ms, 0);
  EXPECT_EQ(none.dropped_frames, 0U);
  EXPECT_EQ(bench_line(none), "[tavix] bench: " + none.to_json() + "\n");
}

TEST(BenchRules, PhaseNames) {
  EXPECT_EQ(bench_phase_name(BenchPhase::Fetching), "Fetching");
  EXPECT_EQ(bench_phase_name(BenchPhase::ScrollV), "ScrollV");
  EXPECT_EQ(bench_phase_name(BenchPhase::ScrollH), "ScrollH");
}

}  // namespace
}  // namespace tavix::app
