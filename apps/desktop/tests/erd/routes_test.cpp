// Anchors and routes over card geometry.

#include <gtest/gtest.h>

#include <memory>

#include "erd/model/canvas/routes.hpp"

namespace {

using tavix::erd::CardGeom;
using tavix::erd::canvas::anchor;
using tavix::erd::canvas::Rect;
using tavix::erd::canvas::routes;
using tavix_core::erd::ErdModel;
using tavix_core::erd::ErdTable;

ErdModel three() {
  std::vector<ErdTable> tables = {
      {"a", {{"id", "int"}, {"b_id", "int"}, {"c_id", "int"}}},
      {"b", {{"id", "int"}}},
      {"c", {{"id", "int"}}},
  };
  return ErdModel::build("s", tables,
                         {{"ab", "a", {"b_id"}, "b", {"id"}, "", ""},
                          {"ac", "a", {"c_id"}, "c", {"id"}, "", ""},
                          {"cb", "c", {"id"}, "b", {"id"}, "", ""}});
}

CardGeom shown(std::vector<std::size_t> rows, std::size_t hidden = 0, bool overflow = false) {
  CardGeom g;
  g.rows = std::move(rows);
  g.hidden = hidden;
  g.overflow = overflow;
  return g;
}

TEST(Anchor, RowsOverflowAndHeader) {
  ErdModel m = three();
  std::vector<Rect> cards = {{0, 100, 200, 100}, {400, 0, 200, 60}, {400, 300, 200, 60}};
  struct Case {
    const char* name;
    CardGeom g;
    std::string column;
    float y;
  };
  const Case cases[] = {
      {"shown row, case ignored", shown({0, 1, 2}), "B_ID", 100 + 22 + 34 + 11},
      {"not shown, no overflow row", shown({0}, 2, false), "c_id", 100 + 17},
      {"not shown, overflow row", shown({0}, 2, true), "c_id", 100 + 22 + 34 + 11},
      {"unknown column", shown({0, 1, 2}), "zzz", 100 + 17},
      {"empty name", shown({0, 1, 2}), "", 100 + 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CardGeom> geoms = {c.g, shown({0}), shown({0})};
    EXPECT_FLOAT_EQ(anchor(m.tables, geoms, cards, 0, c.column), c.y);
  }
}

TEST(Routes, HiddenAndMissingGiveNoneAndLanesFollowTheParent) {
  ErdModel m = three();
  std::vector<CardGeom> geoms = {shown({0, 1, 2}), shown({0}), shown({0})};
  std::vector<Rect> cards = {{0, 0, 200, 100}, {400, 0, 200, 60}, {400, 300, 200, 60}};
  auto all = routes(m, geoms, cards, {});
  ASSERT_EQ(all.size(), 3u);
  for (const auto& r : all) EXPECT_TRUE(r.has_value());
  // Lines into b share its lane: the bend of ab and cb differ only by the ends' positions.
  EXPECT_FLOAT_EQ(all[0]->points[0].second, 22 + 34 + 11);  // a.b_id row
  EXPECT_FLOAT_EQ(all[0]->points[3].second, 34 + 11);       // b.id row
  // Hidden c: both of its relationships vanish; a short visibility list counts the rest as shown.
  auto hidden = routes(m, geoms, cards, {true, true, false});
  EXPECT_TRUE(hidden[0].has_value());
  EXPECT_FALSE(hidden[1].has_value());
  EXPECT_FALSE(hidden[2].has_value());
  auto short_flags = routes(m, geoms, cards, {true});
  EXPECT_TRUE(short_flags[2].has_value());
  // No rectangle for c.
  auto missing = routes(m, geoms, {cards[0], cards[1]}, {});
  EXPECT_TRUE(missing[0].has_value());
  EXPECT_FALSE(missing[1].has_value());
  EXPECT_FALSE(missing[2].has_value());
}

TEST(Routes, EmptyColumnListAnchorsAtHeader) {
  std::vector<ErdTable> tables = {{"a", {{"id", "int"}}}, {"b", {{"id", "int"}}}};
  ErdModel m = ErdModel::build("s", tables, {{"ab", "a", {"id"}, "b", {"id"}, "", ""}});
  m.edges[0].from_columns.clear();
  std::vector<CardGeom> geoms = {shown({0}), shown({0})};
  std::vector<Rect> cards = {{0, 50, 200, 60}, {400, 0, 200, 60}};
  auto r = routes(m, geoms, cards, {});
  ASSERT_TRUE(r[0]);
  EXPECT_FLOAT_EQ(r[0]->points[0].second, 50 + 17);
}

TEST(Routes, OneLanePerParent) {
  // Two children into parent 0 get the same lane; the bends sit at the same offset from the midpoint.
  std::vector<ErdTable> tables = {{"p", {{"id", "int"}}}, {"c1", {{"p_id", "int"}}}, {"c2", {{"p_id", "int"}}}};
  ErdModel m = ErdModel::build(
      "s", tables, {{"a", "c1", {"p_id"}, "p", {"id"}, "", ""}, {"b", "c2", {"p_id"}, "p", {"id"}, "", ""}});
  std::vector<CardGeom> geoms = {shown({0}), shown({0}), shown({0})};
  std::vector<Rect> cards = {{0, 0, 200, 60}, {600, 0, 200, 60}, {600, 300, 200, 60}};
  auto r = routes(m, geoms, cards, {});
  ASSERT_TRUE(r[0] && r[1]);
  EXPECT_FLOAT_EQ(r[0]->points[1].first, r[1]->points[1].first);
  EXPECT_FLOAT_EQ(r[0]->points[1].first, (600 + 200) * 0.5f + tavix_core::erd::lane_for(0));
}

}  // namespace

namespace {

// Culling by a view drops only routes that lie wholly outside it: over
// random cards, lanes, self loops and views, every route kept is the unculled
// one and every route dropped misses the view.
TEST(Routes, AViewDropsOnlyRoutesOutsideIt) {
  std::vector<ErdTable> tables;
  std::vector<tavix_core::erd::FkSpec> specs;
  constexpr int kTables = 40;
  tables.reserve(kTables);
  specs.reserve(120);
  for (int i = 0; i < kTables; ++i) tables.push_back({"t" + std::to_string(i), {{"id", "int"}, {"p", "int"}}});
  std::uint32_t x = 12345;
  auto next = [&] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  for (int i = 0; i < 120; ++i) {
    const int a = static_cast<int>(next() % kTables), b = i % 9 == 0 ? a : static_cast<int>(next() % kTables);
    specs.push_back({"e" + std::to_string(i), tables[a].name, {"p"}, tables[b].name, {"id"}, "", ""});
  }
  ErdModel m = ErdModel::build("s", tables, specs);
  std::vector<CardGeom> geoms(kTables, shown({0, 1}));
  std::vector<Rect> cards;
  cards.reserve(kTables);
  for (int i = 0; i < kTables; ++i)
    cards.push_back({static_cast<float>(next() % 3000), static_cast<float>(next() % 2000), 180, 78});
  const auto all = routes(m, geoms, cards, {});
  for (int v = 0; v < 200; ++v) {
    const Rect view{static_cast<float>(next() % 3200) - 100, static_cast<float>(next() % 2200) - 100,
                    static_cast<float>(next() % 800 + 1), static_cast<float>(next() % 600 + 1)};
    const auto culled = routes(m, geoms, cards, {}, view);
    ASSERT_EQ(culled.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (culled[i]) {
        EXPECT_EQ(culled[i]->points, all[i]->points);
        continue;
      }
      float l = all[i]->points[0].first, r = l, t = all[i]->points[0].second, b = t;
      for (const auto& [px, py] : all[i]->points) {
        l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
      }
      EXPECT_FALSE(l <= view.right() && view.x <= r && t <= view.bottom() && view.y <= b) << "edge " << i;
    }
  }
}

}  // namespace

namespace {

// The route cache gives what routing these inputs gives: the view's routes
// for inputs it meets first, every route once they repeat (whatever the
// view), and the view's routes again after any input changes.
TEST(Routes, CacheMatchesFreshRouting) {
  using tavix::erd::canvas::RouteCache;
  auto m = std::make_shared<const ErdModel>(three());
  auto geoms =
      std::make_shared<const std::vector<CardGeom>>(std::vector<CardGeom>{shown({0, 1, 2}), shown({0}), shown({0})});
  auto visible = std::make_shared<const std::vector<bool>>(3, true);
  std::vector<Rect> cards = {{0, 0, 200, 100}, {400, 0, 200, 60}, {3000, 3000, 200, 60}};
  const Rect view{2900, 2900, 400, 200};  // holds c only: a to b cannot meet it
  auto geoms2 = std::make_shared<const std::vector<CardGeom>>(*geoms);
  auto hidden = std::make_shared<const std::vector<bool>>(std::vector<bool>{true, true, false});
  std::vector<Rect> moved = cards;
  moved[1].x += 10;
  struct Step {
    const char* name;
    std::shared_ptr<const std::vector<CardGeom>> geoms;
    std::shared_ptr<const std::vector<bool>> visible;
    const std::vector<Rect>* cards;
    bool whole;
  };
  const Step steps[] = {
      {"first frame", geoms, visible, &cards, false},  {"repeated", geoms, visible, &cards, true},
      {"kept", geoms, visible, &cards, true},          {"cards moved", geoms, visible, &moved, false},
      {"moved again", geoms, visible, &moved, true},   {"new geometry", geoms2, visible, &moved, false},
      {"hidden table", geoms2, hidden, &moved, false},
  };
  RouteCache cache;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const auto& got = cache.get(m, s.geoms, *s.cards, s.visible, view);
    const auto want =
        s.whole ? routes(*m, *s.geoms, *s.cards, *s.visible) : routes(*m, *s.geoms, *s.cards, *s.visible, view);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i].has_value(), want[i].has_value()) << i;
      if (want[i]) {
        EXPECT_EQ(got[i]->points, want[i]->points) << i;
      }
    }
  }
  // The culled first frame leaves a to b out; the kept routes hold it.
  RouteCache fresh;
  EXPECT_FALSE(fresh.get(m, geoms, cards, visible, view)[0].has_value());
  EXPECT_TRUE(fresh.get(m, geoms, cards, visible, view)[0].has_value());
}

}  // namespace
