/*
 * Checks the four-point connector that route draws between two cards, and the sideways offset that
 * lane_for picks for it. The Shapes rows cover the three forms a line can take: a direct bend in
 * the gap between the cards, a detour around one side, and a loop on a single card. Coordinates
 * are compared exactly.
 */
#include "tavix/erd/route.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tavix_core::erd;
using Points = std::array<std::pair<float, float>, 4>;

TEST(Route, Shapes) {
  struct Row {
    const char* what;
    // Rect is x, y, width, height; a is the child's card and b the parent's. For a self loop b is
    // ignored, which is why those rows can pass unrelated values.
    Rect a, b;
    bool self;
    // ya and yb are the heights where the line leaves a and enters b. A direct bend sits at the
    // middle of the gap plus lane, at least 22 from both cards: for a gap from 100 to 150, 125 +
    // 27 stops at 128. A detour goes 22 plus the absolute lane beyond the outermost edge, as in
    // 243 + 22 + 9 = 274. A self loop uses 28 instead of 22.
    float ya, yb, lane;
    Points points;
    bool from_right, to_right;
  };
  const Row rows[] = {
      {"exactly 44 right: bend clamped to one x whatever the lane",
       {0, 0, 100, 50},
       {144, 0, 80, 50},
       false,
       10,
       30,
       27,
       {{{100, 10}, {122, 10}, {122, 30}, {144, 30}}},
       true,
       false},
      {"43 right: detour, equal costs go right",
       {0, 0, 100, 50},
       {143, 0, 100, 50},
       false,
       10,
       30,
       -9,
       {{{100, 10}, {274, 10}, {274, 30}, {243, 30}}},
       true,
       true},
      {"right with a lane that the clamp stops",
       {0, 0, 100, 50},
       {150, 0, 100, 50},
       false,
       10,
       10,
       27,
       {{{100, 10}, {128, 10}, {128, 10}, {150, 10}}},
       true,
       false},
      {"right with a negative lane that the clamp stops",
       {0, 0, 100, 50},
       {150, 0, 100, 50},
       false,
       10,
       10,
       -27,
       {{{100, 10}, {122, 10}, {122, 10}, {150, 10}}},
       true,
       false},
      {"far right, lane added",
       {0, 0, 100, 50},
       {400, 0, 100, 50},
       false,
       20,
       70,
       18,
       {{{100, 20}, {268, 20}, {268, 70}, {400, 70}}},
       true,
       false},
      {"parent left",
       {300, 0, 100, 50},
       {0, 0, 100, 50},
       false,
       20,
       40,
       27,
       {{{300, 20}, {227, 20}, {227, 40}, {100, 40}}},
       false,
       true},
      {"stacked cards of one width: the right detour",
       {0, 0, 100, 50},
       {0, 200, 100, 50},
       false,
       20,
       220,
       -18,
       {{{100, 20}, {140, 20}, {140, 220}, {100, 220}}},
       true,
       true},
      {"left detour when it is shorter",
       {0, 0, 100, 50},
       {-50, 100, 60, 50},
       false,
       20,
       120,
       9,
       {{{0, 20}, {-81, 20}, {-81, 120}, {-50, 120}}},
       false,
       false},
      {"self loop, equal anchors move apart",
       {10, 0, 100, 50},
       {999, 999, 1, 1},
       true,
       30,
       30,
       -18,
       {{{110, 25}, {156, 25}, {156, 35}, {110, 35}}},
       true,
       true},
      {"self loop, anchors 4 apart stay",
       {10, 0, 100, 50},
       {0, 0, 0, 0},
       true,
       30,
       34,
       0,
       {{{110, 30}, {138, 30}, {138, 34}, {110, 34}}},
       true,
       true},
  };
  for (const auto& r : rows) {
    const auto got = route(r.a, r.b, r.self, r.ya, r.yb, r.lane);
    EXPECT_EQ(got.points, r.points) << r.what;
    EXPECT_EQ(got.from_right, r.from_right) << r.what;
    EXPECT_EQ(got.to_right, r.to_right) << r.what;
  }
}

// Lines into one parent share a lane, since the parent's index is the sole input. The results are
// multiples of 9 from -27 to 27.
TEST(Route, LaneDependsOnlyOnTheParent) {
  const std::pair<std::size_t, float> rows[] = {{0, -27}, {1, -18}, {2, -27}, {3, -9}, {8, 0}, {11, 9}};
  for (const auto& [to, lane] : rows) EXPECT_EQ(lane_for(to), lane) << to;
  for (std::size_t t = 0; t < 1000; ++t) {
    const float l = lane_for(t);
    EXPECT_TRUE(l == -27 || l == -18 || l == -9 || l == 0 || l == 9 || l == 18 || l == 27) << t;
  }
}

}  // namespace
