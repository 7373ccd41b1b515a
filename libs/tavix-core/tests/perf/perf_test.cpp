/*
 * Checks frame statistics, the benchmark record and the reading of resident memory. The frame
 * tests pass made-up time points to frame_at, so nothing sleeps and the gaps are under control,
 * then read the counters, the kept samples and the summary. The record tests compare exact JSON,
 * first as a string and then as lines appended to a file under a temporary home. The memory test
 * compares two readings taken around a large block.
 */
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/perf/bench_record.hpp"
#include "tavix/perf/frame_stats.hpp"
#include "tavix/perf/resident.hpp"
#include "test_support.hpp"

namespace perf = tavix_core::perf;
using namespace std::chrono_literals;
using Clock = perf::FrameStats::Clock;

namespace {

// Feeds frames at the given gaps (ms) after a first frame at t0.
perf::FrameStats run(std::size_t max_samples, std::initializer_list<double> gaps_ms) {
  // The first call only sets the starting point, so n gaps take n + 1 calls and give at most n
  // samples.
  perf::FrameStats s(max_samples);
  Clock::time_point t{};
  s.frame_at(t);
  for (double g : gaps_ms) {
    t += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(g));
    s.frame_at(t);
  }
  return s;
}

// One frame has nothing before it to be measured from, so `frames` counts intervals, not calls.
TEST(FrameStats, FirstFrameOnlySetsLast) {
  perf::FrameStats s(10);
  s.frame_at(Clock::time_point{} + 5s);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_TRUE(s.samples().empty());
  EXPECT_EQ(s.frames, 0u);
  EXPECT_EQ(s.last, Clock::time_point{} + 5s);
}

// Both limits are checked from each side. A gap must be over 20 ms to count as dropped, so exactly
// 20 does not. From 250 ms on it is a pause, which is neither kept nor counted, while 249.9 is
// still a dropped frame.
TEST(FrameStats, RecordsFramesSkipsPausesCountsDrops) {
  struct Case {
    const char* name;
    double gap;
    std::size_t samples;
    std::uint64_t dropped;
  };
  constexpr Case kCases[] = {
      {"normal", 16, 1, 0},   {"exactly_20", 20, 1, 0}, {"just_over_20", 20.001, 1, 1}, {"21", 21, 1, 1},
      {"249.9", 249.9, 1, 1}, {"pause_250", 250, 0, 0}, {"pause_300", 300, 0, 0},
  };
  for (const auto& c : kCases) {
    auto s = run(10, {c.gap});
    EXPECT_EQ(s.size(), c.samples) << c.name;
    EXPECT_EQ(s.frames, c.samples) << c.name;
    EXPECT_EQ(s.dropped, c.dropped) << c.name;
    // A pause leaves no samples, and back() on an empty vector is undefined.
    if (c.samples) {
      // run() cuts the gap to whole clock ticks, so 20.001 may come back slightly smaller.
      EXPECT_NEAR(s.samples().back(), c.gap, 1e-6) << c.name;
    }
  }

  // An instant before `last` is a zero interval.
  perf::FrameStats back(4);
  back.frame_at(Clock::time_point{} + 1s);
  back.frame_at(Clock::time_point{});
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.samples().front(), 0.0);
}

TEST(FrameStats, KeepsTheLastCapacityIntervalsInItsRing) {
  // The 300 is a pause, so five intervals go through three slots and 10 and 20 are overwritten.
  // The counters cover every interval recorded, not just those still held; the two drops are 30
  // and 40.
  auto s = run(3, {10, 20, 30, 40, 300, 16});
  EXPECT_EQ(s.samples(), (std::vector<double>{30, 40, 16}));
  EXPECT_EQ(s.frames, 5u);
  EXPECT_EQ(s.dropped, 2u);

  // Many turns of the ring: the newest four, oldest first, and their summary.
  auto many = run(4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  EXPECT_EQ(many.capacity(), 4u);
  EXPECT_EQ(many.samples(), (std::vector<double>{8, 9, 10, 11}));
  // The held samples 8 to 11 have a mean of 9.5, hence 1000 / 9.5 frames per second. The median
  // takes the upper middle value, 10, and p95 is index round(2.85) = 3, which is 11. The last
  // field still counts all 11 intervals.
  EXPECT_EQ(many.summary(), (perf::FrameSummary{1000.0 / 9.5, 10, 11, 11, 0, 11}));

  // No room keeps nothing but still counts.
  auto none = run(0, {16, 30});
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.frames, 2u);
  EXPECT_EQ(none.dropped, 1u);
  EXPECT_EQ(none.summary().avg_fps, 0);
}

TEST(FrameStats, Summary) {
  struct Case {
    const char* name;
    std::initializer_list<double> gaps;
    perf::FrameSummary expected;
  };
  // In "four" the mean is 25 ms, so 40 fps; sorted, the upper middle value is 30, and 30 and 40
  // are the drops. A mean of zero must give 0 fps instead of a division by zero.
  const Case kCases[] = {
      {"empty", {}, {0, 0, 0, 0, 0, 0}},
      {"pauses_only", {300, 400}, {0, 0, 0, 0, 0, 0}},
      {"four", {40, 10, 30, 20}, {40, 30, 40, 40, 2, 4}},
      {"two_takes_the_larger_median", {10, 20}, {1000.0 / 15, 20, 20, 20, 0, 2}},
      {"one", {16}, {1000.0 / 16, 16, 16, 16, 0, 1}},
      {"zero_mean", {0, 0}, {0, 0, 0, 0, 0, 2}},
  };
  for (const auto& c : kCases) {
    auto s = run(100, c.gaps).summary();
    EXPECT_NEAR(s.avg_fps, c.expected.avg_fps, 1e-9) << c.name;
    EXPECT_NEAR(s.p50_ms, c.expected.p50_ms, 1e-9) << c.name;
    EXPECT_NEAR(s.p95_ms, c.expected.p95_ms, 1e-9) << c.name;
    EXPECT_NEAR(s.max_ms, c.expected.max_ms, 1e-9) << c.name;
    EXPECT_EQ(s.dropped, c.expected.dropped) << c.name;
    EXPECT_EQ(s.frames, c.expected.frames) << c.name;
  }
  // p95 of 21 samples 1..21 is index round(19) = 19 -> 20.
  perf::FrameStats many(100);
  Clock::time_point t{};
  many.frame_at(t);
  for (int k = 1; k <= 21; ++k) many.frame_at(t += std::chrono::milliseconds(k));
  EXPECT_EQ(many.summary().p95_ms, 20.0);
  EXPECT_EQ(many.summary().p50_ms, 11.0);
}

perf::BenchRecord sample(const char* table) {
  perf::BenchRecord r;
  r.app = "tavix-qt";
  r.at = "2025-03-04 05:06:07";
  r.table = table;
  r.rows = 100000;
  r.cols = 12;
  r.first_row_ms = 12.0;
  r.fetch_ms = 845.25;
  r.scroll_fps_avg = 59.94;
  r.frame_p50_ms = 16.7;
  // JSON has no infinity, so this field is expected as null.
  r.frame_p95_ms = std::numeric_limits<double>::infinity();
  r.dropped_frames = 3;
  r.rss_mb = 210.5;
  return r;
}

// The whole line is compared, which fixes the key order, the missing spaces, the escaped quotes
// and the ".0" kept on whole floating-point values.
TEST(BenchRecord, CompactLineWithKeysInOrder) {
  EXPECT_EQ(sample("big \"t\"").to_json(),
            R"({"app":"tavix-qt","at":"2025-03-04 05:06:07","table":"big \"t\"","rows":100000,"cols":12,)"
            R"("first_row_ms":12.0,"fetch_ms":845.25,"scroll_fps_avg":59.94,"frame_p50_ms":16.7,)"
            R"("frame_p95_ms":null,"dropped_frames":3,"rss_mb":210.5})");
  EXPECT_TRUE(std::regex_match(perf::BenchRecord::now(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST(BenchRecord, SaveAppendsOneLinePerRun) {
  tavix_test::TempHome home;
  sample("first").save();
  sample("second").save();
  std::ifstream in(tavix_core::config::data_dir() / "bench.jsonl");
  std::stringstream all;
  all << in.rdbuf();
  // Equality with both lines shows that the second save neither replaced nor joined the first.
  EXPECT_EQ(all.str(), sample("first").to_json() + "\n" + sample("second").to_json() + "\n");

  // An unwritable place is silent.
  sample("x").save_to(home.path() / "missing" / "bench.jsonl");
}

TEST(Resident, FollowsPagesTouched) {
  std::uint64_t before = perf::resident_bytes();
  ASSERT_GT(before, 0u);
  constexpr std::size_t kSize = 64u << 20;
  std::vector<char> block(kSize);
  for (std::size_t i = 0; i < kSize; i += 4096) block[i] = static_cast<char>(i);
  std::uint64_t after = perf::resident_bytes();
  // The bounds are loose, at least 32 MiB and under 256 MiB more, because the rest of the process
  // may grow or shrink between the readings.
  EXPECT_GE(after, before + kSize / 2);
  EXPECT_LT(after, before + 4 * kSize);
  // 4096 cut to a char is 0. Reading it here keeps the block in use past the second measurement.
  EXPECT_NE(block[4096], 1);
}

}  // namespace
