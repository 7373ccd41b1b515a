// The focus view's layout and the table search.

#include <gtest/gtest.h>

#include "erd_fixture.hpp"
#include "home_environment.hpp"
#include "tavix/erd/layout.hpp"

namespace {

using erd_test::col;
using erd_test::Laid;

const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

/// a is referenced by b and c, and b also references c.
tavix::erd::CatalogPtr triangle() {
  auto t = [](std::string n) {
    // Each table gets the same columns whether or not a key uses them, so the keys passed below
    // are the only difference in relationships.
    return std::pair{n, std::vector{col("id", "int", "PRI"), col("a_id", "int", "MUL"), col("c_id", "int", "MUL")}};
  };
  // Indexes are a 0, b 1, c 2 and far 3. No key touches far, so it must stay outside a's
  // neighbourhood at any depth.
  return erd_test::catalog(
      {t("a"), t("b"), t("c"), t("far")},
      {{"b_a", "b", "a_id", "a", "id"}, {"c_a", "c", "a_id", "a", "id"}, {"b_c", "b", "c_id", "c", "id"}});
}

TEST(Focus, NeighbourhoodAnchoredAtTheMainPosition) {
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored);
    Laid l;
    // Without a stored position the focused table is expected at the origin instead.
    if (!stored) l->saved.positions.erase("orders");
    // Copied before focusing, to show below that the focus layout leaves the main positions alone.
    auto main = l->saved.positions;
    l->set_focus(std::string("orders"));
    // operator[] inserts a missing key, so it is used only when the entry exists; otherwise `main`
    // would gain one and the later comparison with the saved positions would fail.
    auto anchor = stored ? main["orders"] : std::pair<float, float>{0, 0};
    EXPECT_EQ(l->focus_positions["orders"], anchor);
    EXPECT_EQ(l->cards[1].x, anchor.first);
    // orders references users and is referenced by order_items, so neighbours count in both
    // directions.
    EXPECT_EQ(l->focus_positions.size(), 3u);
    EXPECT_EQ(l->saved.positions, main);
    EXPECT_EQ(l->selection, std::vector<std::string>{"orders"});
    EXPECT_TRUE(l->anim);
  }
}

TEST(Focus, DepthChoosesTheRelationshipsLaidOut) {
  for (unsigned depth : {1u, 2u}) {
    SCOPED_TRACE(depth);
    Laid l(triangle());
    l->depth = depth;
    l->set_focus(std::string("a"));
    std::vector<tavix_core::erd::Size> sizes;
    for (std::size_t i = 0; i < 3; ++i) sizes.push_back({l->cards[i].w, l->cards[i].h});
    // Depth 1 lays out only the relationships that touch a. Both depths show the same three
    // tables, but depth 2 adds the one between b and c, which can change the arrangement.
    std::vector<tavix_core::erd::EdgePair> pairs = {{1, 0}, {2, 0}};
    if (depth == 2) pairs.push_back({1, 2});
    auto pos = tavix_core::erd::layout(sizes, pairs, tavix_core::erd::LayoutGaps::focus());
    auto a = l->saved.positions["a"];
    for (std::size_t i = 0; i < 3; ++i) {
      auto got = l->focus_positions[l->model->tables[i].name];
      // The whole layout is shifted so that a stays at its main position. If a were saved at x 300
      // and the layout put a at 10 and b at 110, b would belong at 300 + 110 - 10 = 400.
      EXPECT_FLOAT_EQ(got.first, a.first + pos[i].first - pos[0].first);
      EXPECT_FLOAT_EQ(got.second, a.second + pos[i].second - pos[0].second);
    }
    EXPECT_FALSE(l->focus_positions.count("far"));
    EXPECT_FALSE((*l->visible)[3]);
  }
}

TEST(Focus, ReapplyingDropsDraggedPositionsAndLeavingRestores) {
  Laid l;
  l->set_focus(std::string("users"));
  l.settle();
  auto laid = l->focus_positions;
  // Imitates a drag by moving both the focus position and the card, so the key press has something
  // to undo in each.
  l->focus_positions["orders"] = {12345, 6789};
  l->cards[1].x = 12345;
  l->on_key({"1"});
  EXPECT_EQ(l->focus_positions, laid);
  EXPECT_EQ(l->cards[1].x, laid["orders"].first);

  // Two tables are selected and the focused one is listed second; after leaving, only the first
  // remains selected.
  l->selection = {"order_items", "users"};
  l->set_focus(std::nullopt);
  EXPECT_TRUE(l->focus_positions.empty());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(l->cards[i].x, l->saved.positions[l->model->tables[i].name].first);
  EXPECT_EQ(l->selection, std::vector<std::string>{"order_items"});
  ASSERT_TRUE(l->anim);
  // Leaving with an empty selection keeps the view.
  l.settle();
  l->selection.clear();
  l->set_focus(std::string("users"));
  // Ends the running animation, so that the last check can tell whether leaving started a new one.
  l.settle();
  // Cleared again because set_focus selects the focused table.
  l->selection.clear();
  l->set_focus(std::nullopt);
  EXPECT_FALSE(l->anim);
}

TEST(Focus, ALayoutPassLaysTheNeighbourhoodOutAgain) {
  Laid l;
  l->set_focus(std::string("users"));
  auto laid = l->focus_positions;
  // Requests the pass by hand. Sizes and relationships are unchanged, so the same positions must
  // come out.
  l->needs_layout = true;
  l->layout_pass();
  EXPECT_EQ(l->focus_positions, laid);
  EXPECT_EQ(l->cards[1].x, laid["orders"].first);
}

tavix::erd::CatalogPtr named(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::vector<tavix_core::ColumnInfo>>> t;
  t.reserve(names.size());
  for (const auto& n : names) t.push_back({n, {col("id", "int", "PRI")}});
  return erd_test::catalog(t);
}

TEST(Search, Ranking) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"exact, prefix, substring, then fuzzy", "user", {"user", "users", "app_user", "u_s_e_r_log"}},
      {"surrounding blanks and case ignored", "  USERS ", {"users"}},
      {"only spaces", "   ", {}},
      {"nothing matches", "qqq", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The model lists the tables in a different order from the expected hits, so the result must
    // come from ranking. "USERS" does not match u_s_e_r_log, which has no s after its r.
    Laid l(named({"u_s_e_r_log", "app_user", "orders", "users", "user"}));
    // A leftover row choice, to show that a new search goes back to the first row.
    l->search_index = 3;
    l->update_search(c.text);
    std::vector<std::string> got;
    for (auto i : l->search_hits) got.push_back(l->model->tables[i].name);
    EXPECT_EQ(got, c.hits);
    EXPECT_EQ(l->search_index, 0u);
  }
}

TEST(Search, EnterAndRowPress) {
  Laid l;
  l->update_search("zzz");
  l->search_enter();
  EXPECT_EQ(l->search_text, "zzz") << "Enter without hits keeps the text";
  EXPECT_FALSE(l->focus_request);
  l->update_search("ord");
  // The hits for "ord" are orders and then order_items, so row 1 is order_items.
  l->search_index = 1;
  l->search_enter();
  EXPECT_EQ(l->selection, std::vector<std::string>{"order_items"});
  EXPECT_TRUE(l->search_text.empty());
  EXPECT_TRUE(l->search_hits.empty());
  EXPECT_EQ(l->focus_request, tavix::erd::KeyPlace::Tab);
  l->update_search("ord");
  l->choose_hit(0);
  EXPECT_EQ(l->selection, std::vector<std::string>{"orders"});
  EXPECT_TRUE(l->search_hits.empty());
  l->choose_hit(5);  // no such row
  EXPECT_EQ(l->selection, std::vector<std::string>{"orders"});
}

TEST(Search, HitsFollowANewModel) {
  Laid l;
  l->update_search("ord");
  ASSERT_EQ(l->search_hits.size(), 2u);
  l->search_index = 1;
  // The reload drops order_items and puts a table before orders.
  l->load(true);
  // The first load's callback is still in `pending`, so back() is needed to answer the reload.
  l.h.pending.back()(named({"aaa", "orders"}));
  // Hits are indexes into the model, and the old pair 1 and 2 would reach past the new two-table
  // model. With one hit left, the chosen row 1 has to fall back to 0 as well.
  ASSERT_EQ(l->search_hits, std::vector<std::size_t>{1});
  EXPECT_EQ(l->search_index, 0u);
  l->layout_pass();
  l->search_enter();
  EXPECT_EQ(l->selection, std::vector<std::string>{"orders"});
  // A model without tables leaves no hit to read past.
  l->update_search("ord");
  l->load(true);
  l.h.pending.back()(named({}));
  EXPECT_TRUE(l->search_hits.empty());
  l->search_enter();
  // Enter without a hit keeps the text, which shows that no stale hit was chosen.
  EXPECT_EQ(l->search_text, "ord");
}

}  // namespace
