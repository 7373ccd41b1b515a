#include "perf/frame_clock.hpp"

#include <gtest/gtest.h>

namespace tavix::perf {
namespace {

using namespace std::chrono_literals;

TEST(FrameClock, RendersUnderTwoMillisecondsApartAreOneFrame) {
  FrameClock clock;
  Clock::time_point t0{};
  clock.record(t0);
  clock.record(t0 + 16ms);
  clock.record(t0 + 17ms);  // 1 ms later: the same frame
  EXPECT_EQ(clock.last, t0 + 16ms);
  clock.record(t0 + 10ms);  // earlier than the last: skipped
  EXPECT_EQ(clock.last, t0 + 16ms);
  clock.record(t0 + 32ms);
  EXPECT_EQ(clock.stats.frames, 2u);
  EXPECT_EQ(clock.stats.size(), 2u);
  EXPECT_DOUBLE_EQ(clock.stats.samples().back(), 16.0);
}

TEST(FrameClock, BenchStatsSeeTheSameFrames) {
  FrameClock clock;
  Clock::time_point t0{};
  clock.record(t0);
  clock.bench_stats.emplace(1000000);
  clock.record(t0 + 20ms);
  clock.record(t0 + 40ms);
  EXPECT_EQ(clock.stats.frames, 2u);
  // The bench set starts at its own first frame.
  EXPECT_EQ(clock.bench_stats->frames, 1u);
}

TEST(IntervalHistogram, LineAfterFiveHundredThenStartsAgain) {
  IntervalHistogram hist;
  EXPECT_FALSE(hist.add(300));  // an idle gap: not counted
  for (int i = 0; i < 499; ++i) ASSERT_FALSE(hist.add(16.7));
  auto line = hist.add(16.7);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "[tavix] intervals <6:0 <10:0 <14:0 <18:500 <26:0 <30:0 <40:0 >=40:0\n");
  // The bins restart: bounds are exclusive, 40 goes to the last bin.
  const double kMix[] = {5.9, 6, 13.99, 18, 26, 39.9, 40, 250};
  for (int i = 0; i < 62; ++i)
    for (double ms : kMix) ASSERT_FALSE(hist.add(ms));
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(hist.add(9));
  line = hist.add(9);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "[tavix] intervals <6:62 <10:66 <14:62 <18:0 <26:62 <30:62 <40:62 >=40:124\n");
}

}  // namespace
}  // namespace tavix::perf
