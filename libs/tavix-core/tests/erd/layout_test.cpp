/*
 * Checks where the diagram layout puts cards, given their sizes and child-to-parent index pairs.
 * Small graphs with hand-computed coordinates pin down the grid, layers, column wrapping and
 * packing of components. Random graphs then check properties that must hold for any input: finite
 * positions, the same result on a second call, no overlap and minimum gaps. The last tests do the
 * same for place_new, which adds cards beside existing ones without moving them.
 */
#include "tavix/erd/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

using namespace tavix_core::erd;

// The expected numbers below build on these gaps: 70 between cards side by side, 36 between
// stacked cards, 150 between layers and 140 between components.
constexpr LayoutGaps kFull = LayoutGaps::full();

// The comparisons are strict, so cards that only share an edge do not count as overlapping.
bool overlap(Point a, Size sa, Point b, Size sb) {
  return a.first < b.first + sb.first && b.first < a.first + sa.first && a.second < b.second + sb.second &&
         b.second < a.second + sa.second;
}

TEST(Layout, EmptyAndSingle) {
  EXPECT_TRUE(layout({}, {}, kFull).empty());
  EXPECT_EQ(layout({{200, 100}}, {}, kFull), (std::vector<Point>{{0, 0}}));
  EXPECT_TRUE(place_new({}, {}, kFull).empty());
}

TEST(Layout, UnrelatedTablesFormAGrid) {
  // Padded area: 20 × (270 × 136) = 734,400; 1.6 × sqrt = 1371.2; cell 242.
  std::vector<Size> sizes(20, {200, 100});
  // One taller card in the first row shows that a row is as high as its tallest card: the second
  // row starts at 140 + 36 = 176, and later rows follow every 136.
  sizes[3] = {200, 140};
  const auto pos = layout(sizes, {}, kFull);
  const double area = 19 * 270.0 * 136.0 + 270.0 * 176.0;
  // With the taller card the area is 745,200, so the width is about 1381, and 1381 / 242 gives 5
  // whole cells per row.
  const double w = std::max(1.6 * std::sqrt(area), 800.0);
  const double cell = 200 + 0.6 * 70;
  const auto per_row = static_cast<std::size_t>(std::floor(w / cell));
  ASSERT_EQ(per_row, 5u);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_FLOAT_EQ(pos[i].first, static_cast<float>(cell * static_cast<double>(i % per_row))) << i;
    // The first row holds the 140-high card.
    const float row = static_cast<float>(i / per_row);  // NOLINT(bugprone-integer-division): a whole row index
    EXPECT_FLOAT_EQ(pos[i].second, i < per_row ? 0.0f : 176.0f + (row - 1) * 136.0f) << i;
  }
}

TEST(Layout, CellWiderThanTheRowStillHoldsOneTable) {
  // The cell is 5000 + 42 wide, more than the row, so the division gives 0 and the count has to be
  // raised to 1. The second card then starts a new row at 50 + 36 = 86.
  const auto pos = layout({{5000, 50}, {10, 50}}, {}, kFull);
  EXPECT_EQ(pos[0], (Point{0, 0}));
  EXPECT_EQ(pos[1], (Point{0, 86}));
}

TEST(Layout, SelfReferencesAndRepeatsChangeNothing) {
  const std::vector<Size> sizes{{200, 100}, {180, 60}, {100, 100}};
  const auto plain = layout(sizes, {{1, 0}}, kFull);
  // Besides repeats and self references, the list holds pairs with indexes 7 and 9, which are out
  // of range for three cards and must be ignored.
  EXPECT_EQ(layout(sizes, {{1, 0}, {1, 0}, {1, 1}, {0, 0}, {7, 0}, {0, 9}}, kFull), plain);
}

TEST(Layout, ParentLeftOfStackedChildren) {
  const auto pos = layout({{200, 100}, {160, 80}, {160, 80}}, {{1, 0}, {2, 0}}, kFull);
  EXPECT_EQ(pos[0].first, 0.0f);
  // The children start after the widest card of the parent layer plus the layer gap: 200 + 150 =
  // 350.
  EXPECT_EQ(pos[1].first, 350.0f);
  EXPECT_EQ(pos[2].first, 350.0f);
  const float top = std::min(pos[1].second, pos[2].second);
  EXPECT_EQ(std::min(top, pos[0].second), 0.0f);
  // Only the distance is checked, so the test doesn't depend on which child is on top.
  EXPECT_FLOAT_EQ(std::fabs(pos[1].second - pos[2].second), 80.0f + 36.0f);
}

TEST(Layout, MutualReferencesKeepTheFirstSearchEdge) {
  // a→b kept, b→a dropped: b (the parent) is drawn left of a.
  const auto pos = layout({{100, 50}, {100, 50}}, {{0, 1}, {1, 0}}, kFull);
  EXPECT_EQ(pos[1].first, 0.0f);
  EXPECT_EQ(pos[0].first, 250.0f);
}

TEST(Layout, SinkMovesNextToItsOnlyReferrer) {
  // Chain 3→2→1→0 puts 3 in layer 3; sink 4 referenced only by 3 ends in layer 2.
  const std::vector<Size> sizes(5, {100, 50});
  // Card 4 refers to nothing, so by itself it would sit in layer 0 at x 0. Layers are 100 + 150 =
  // 250 apart, which puts layer 2 at 500.
  const auto pos = layout(sizes, {{3, 2}, {2, 1}, {1, 0}, {3, 4}}, kFull);
  EXPECT_EQ(pos[0].first, 0.0f);
  EXPECT_EQ(pos[1].first, 250.0f);
  EXPECT_EQ(pos[2].first, 500.0f);
  EXPECT_EQ(pos[3].first, 750.0f);
  EXPECT_EQ(pos[4].first, 500.0f);
}

TEST(Layout, TallLayerWrapsIntoColumns) {
  // Wrap height is 600 here: 1 parent + 8 children of 100 high stack to 1052.
  std::vector<Size> sizes(9, {100, 100});
  std::vector<EdgePair> edges;
  for (std::size_t c = 1; c < 9; ++c) edges.push_back({c, 0});
  const auto pos = layout(sizes, edges, kFull);
  std::set<float> xs;
  for (std::size_t c = 1; c < 9; ++c) xs.insert(pos[c].first);
  // Four cards take 4 × 100 + 3 × 36 = 508 and a fifth would reach 644, past 600. The second
  // column starts at 250 + 100 + 70 = 420.
  EXPECT_EQ(xs, (std::set<float>{250.0f, 420.0f}));
  // And a layer after the wrapped one starts layer_gap after its last column.
  sizes.push_back({100, 100});
  edges.push_back({9, 8});
  const auto more = layout(sizes, edges, kFull);
  EXPECT_EQ(more[9].first, 420.0f + 100 + 150);
}

TEST(Layout, ComponentsPackLargestFirst) {
  // {2,3} (350 × 100) is larger than {0,1} (270 × 40), so it comes first;
  // 350 + 140 + 270 fits in the 800 row, so both share it.
  const auto pos = layout({{60, 40}, {60, 40}, {100, 100}, {100, 100}}, {{1, 0}, {3, 2}}, kFull);
  // Within a component the child is 150 right of its parent: 100 + 150 = 250. The second component
  // starts at 350 + 140 = 490, and its child at 490 + 60 + 150 = 700.
  EXPECT_EQ(pos[2], (Point{0, 0}));
  EXPECT_EQ(pos[3], (Point{250, 0}));
  EXPECT_EQ(pos[0], (Point{490, 0}));
  EXPECT_EQ(pos[1], (Point{700, 0}));
}

TEST(Layout, SecondComponentWrapsOnlyPastTheRowWidth) {
  // Each component is 1,100 wide, which sets the row width: a new row.
  const auto pos = layout({{500, 50}, {450, 50}, {500, 40}, {450, 40}}, {{1, 0}, {3, 2}}, kFull);
  EXPECT_EQ(pos[0], (Point{0, 0}));
  EXPECT_EQ(pos[2], (Point{0, 50 + 140}));
}

struct Graph {
  std::vector<Size> sizes;
  std::vector<EdgePair> edges;
};

// For an acyclic graph the pair is swapped so that the child has the higher index and equal
// indexes are skipped; edges then lead only to lower indexes and can't form a cycle. Otherwise
// self references, repeats and cycles may occur.
Graph random_graph(std::mt19937& rng, bool acyclic) {
  Graph g;
  const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 60)(rng);
  for (std::size_t i = 0; i < n; ++i)
    g.sizes.push_back({static_cast<float>(std::uniform_int_distribution<int>(80, 320)(rng)),
                       static_cast<float>(std::uniform_int_distribution<int>(34, 700)(rng))});
  const std::size_t m = std::uniform_int_distribution<std::size_t>(0, n * 2)(rng);
  std::uniform_int_distribution<std::size_t> pick(0, n - 1);
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t a = pick(rng), b = pick(rng);
    if (acyclic && a < b) std::swap(a, b);
    if (acyclic && a == b) continue;
    g.edges.push_back({a, b});
  }
  return g;
}

TEST(Layout, RandomGraphsHoldTheLayoutProperties) {
  // A new seed on each run, printed so that a failing graph can be generated again.
  const auto seed = std::random_device{}();
  std::printf("layout property seed %u\n", seed);
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    const bool acyclic = round % 2 == 0;
    const auto g = random_graph(rng, acyclic);
    // Every third round uses the focus gaps. As acyclic rounds alternate, six rounds cover both
    // kinds of graph with both gap sets. The condition must match the one on the next line, or the
    // gaps checked would not be those used.
    const auto pos = layout(g.sizes, g.edges, round % 3 ? kFull : LayoutGaps::focus());
    const auto gaps = round % 3 ? kFull : LayoutGaps::focus();
    ASSERT_EQ(pos.size(), g.sizes.size());
    ASSERT_EQ(layout(g.sizes, g.edges, gaps), pos) << "not deterministic, seed " << seed;
    for (std::size_t i = 0; i < pos.size(); ++i) {
      ASSERT_TRUE(std::isfinite(pos[i].first) && std::isfinite(pos[i].second)) << "seed " << seed;
      for (std::size_t j = i + 1; j < pos.size(); ++j)
        ASSERT_FALSE(overlap(pos[i], g.sizes[i], pos[j], g.sizes[j]))
            << "cards " << i << " and " << j << " overlap, seed " << seed << " round " << round;
    }
    // Cards in one column keep y_gap between them.
    for (std::size_t i = 0; i < pos.size(); ++i) {
      for (std::size_t j = 0; j < pos.size(); ++j) {
        // Keeps only pairs with the same x where card i is above card j, so a pair is checked
        // once. The tolerance below allows for float rounding.
        if (i == j || pos[i].first != pos[j].first || pos[i].second >= pos[j].second) continue;
        ASSERT_GE(pos[j].second - (pos[i].second + g.sizes[i].second), gaps.y_gap - 0.01f)
            << "seed " << seed << " round " << round;
      }
    }
    // In a cycle not every child can be right of its parent, so the rule is checked for acyclic
    // graphs only.
    if (!acyclic) continue;
    // In an acyclic graph every parent ends layer_gap before its child starts.
    for (const auto& [child, parent] : g.edges)
      ASSERT_LE(pos[parent].first + g.sizes[parent].first + gaps.layer_gap, pos[child].first + 0.01f)
          << "parent " << parent << " child " << child << ", seed " << seed << " round " << round;
  }
}

TEST(Layout, LongChainDoesNotExhaustTheStack) {
  // Each card is one layer further than the next, so a walk that recursed along the references
  // would go 5,000 calls deep.
  const std::size_t n = 5000;
  std::vector<Size> sizes(n, {120, 80});
  std::vector<EdgePair> edges;
  for (std::size_t i = 0; i + 1 < n; ++i) edges.push_back({i, i + 1});  // 0 references 1 references 2 ...
  const auto pos = layout(sizes, edges, kFull);
  for (std::size_t i = 0; i + 1 < n; ++i) ASSERT_GT(pos[i].first, pos[i + 1].first) << i;
}

TEST(PlaceNew, StacksFromTheOriginAndOpensColumns) {
  const auto pos = place_new({}, {{100, 400}, {150, 400}, {120, 100}, {100, 2000}, {80, 10}}, kFull);
  // The second card ends at 836; the third would end at 972, so it opens a column at 150 + 70 =
  // 220, after the wider card. The card 2000 high fits in no column and still gets one of its own
  // at 410, and the last card moves on to 580.
  const std::vector<Point> want{{0, 0}, {0, 436}, {220, 0}, {410, 0}, {580, 0}};
  EXPECT_EQ(pos, want);
}

TEST(PlaceNew, StartsRightOfTheExistingCards) {
  const std::vector<Rect> existing{{0, 100, 200, 100}, {300, 300, 200, 100}};
  const auto pos = place_new(existing, {{100, 800}, {100, 100}, {100, 100}}, kFull);
  // Box x 0..500, y 100..400: start (650, 100), bottom limit 1000.
  EXPECT_EQ(pos[0], (Point{650, 100}));
  // The first card ends at 900, so a second below it would end at 936 + 100 = 1036, past the
  // limit. It goes to 650 + 100 + 70 = 820 instead, and the third fits below it at 100 + 100 + 36
  // = 236.
  EXPECT_EQ(pos[1], (Point{820, 100}));
  EXPECT_EQ(pos[2], (Point{820, 236}));
}

TEST(PlaceNew, RandomPlacementsNeverOverlap) {
  const auto seed = std::random_device{}();
  std::printf("place_new seed %u\n", seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coord(-500, 1500), len(20, 600);
  for (int round = 0; round < 100; ++round) {
    std::vector<Rect> existing;
    existing.reserve(static_cast<std::size_t>(round % 6));
    // Every sixth round has no existing cards, which covers the start from the origin. Existing
    // cards may overlap one another here; only the new ones are checked, against the existing
    // cards and among themselves.
    for (int i = 0; i < round % 6; ++i) existing.push_back({coord(rng), coord(rng), len(rng), len(rng)});
    std::vector<Size> sizes;
    sizes.reserve(static_cast<std::size_t>(1 + round % 15));
    for (int i = 0; i < 1 + round % 15; ++i) sizes.push_back({len(rng), len(rng)});
    const auto pos = place_new(existing, sizes, kFull);
    for (std::size_t i = 0; i < pos.size(); ++i) {
      for (const auto& r : existing) ASSERT_FALSE(overlap(pos[i], sizes[i], {r.x, r.y}, {r.w, r.h})) << "seed " << seed;
      for (std::size_t j = i + 1; j < pos.size(); ++j)
        ASSERT_FALSE(overlap(pos[i], sizes[i], pos[j], sizes[j])) << "seed " << seed;
    }
  }
}

}  // namespace
