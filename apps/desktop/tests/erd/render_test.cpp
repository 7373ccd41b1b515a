// The render pass of the diagram tab: reuse or lay out, placing new tables,
// deferred fits, the animation, the pending export, the timing line, the
// opening hooks and the load numbering.

#include <gtest/gtest.h>

#include "erd_fixture.hpp"
#include "home_environment.hpp"
#include "tavix/erd/saved.hpp"

namespace {

using erd_test::Harness;
using erd_test::loaded;
using erd_test::shop;
using tavix::erd::ErdTab;
using tavix_core::erd::ErdSaved;

// The initialiser runs before main, so the environment is registered by the time the tests start.
// gtest takes ownership of the pointer.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

tavix::theme::Ui ui() { return tavix::theme::Ui{}; }

// Leaves `view` unset, so a tab opened with this value has positions but no stored pan or zoom.
ErdSaved stored_at(std::string detail, bool manual, std::map<std::string, std::pair<float, float>> positions) {
  ErdSaved s;
  s.detail = std::move(detail);
  s.manual = manual;
  s.positions = std::move(positions);
  return s;
}

TEST(RenderPass, ReuseOrLayout) {
  // users at exactly (1000, 1000) serves as the marker: the loop takes that position as proof that
  // the stored places were reused.
  const std::map<std::string, std::pair<float, float>> all = {
      {"users", {1000, 1000}}, {"orders", {2000, 1000}}, {"order_items", {3000, 1000}}};
  // `detail` is the tab's numeric setting, where 0 goes with the stored text "all". `laid_out`
  // says whether a full layout is expected instead of reuse.
  struct Case {
    const char* name;
    ErdSaved saved;
    bool force;
    std::uint8_t detail;
    bool laid_out;
  };
  // Stored positions are reused if they name a table of this catalog, no layout is forced, and
  // either the detail is unchanged or the user arranged the cards by hand. Each laid-out case
  // breaks one of these conditions.
  const Case cases[] = {
      {"stored positions, same detail", stored_at("all", false, all), false, 0, false},
      {"no stored positions", stored_at("all", false, {}), false, 0, true},
      {"positions of other tables only", stored_at("all", false, {{"gone", {5, 5}}}), false, 0, true},
      {"forced", stored_at("all", false, all), true, 0, true},
      {"detail changed, never arranged", stored_at("all", false, all), false, 1, true},
      {"detail changed, arranged by hand", stored_at("all", true, all), false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto tab = loaded(h, shop(), c.saved);
    // Both are set after loading, so `saved.detail` still says "all" while the tab asks for
    // another detail; that difference is what the pass has to notice.
    tab->force_layout = c.force;
    tab->detail = c.detail;
    tab->layout_pass();
    ASSERT_EQ(tab->cards.size(), 3u);
    EXPECT_FALSE(tab->needs_layout);
    // A full layout is stored at once, while reusing positions writes nothing.
    EXPECT_EQ(h.stored.size(), c.laid_out ? 1u : 0u);
    EXPECT_EQ(tab->cards[0].x == 1000 && tab->cards[0].y == 1000, !c.laid_out);
    if (c.laid_out) {
      // A full layout uses up the force flag, clears the by-hand mark, records the detail it was
      // made for and prunes positions of tables that are gone.
      EXPECT_FALSE(tab->force_layout);
      EXPECT_FALSE(tab->saved.manual);
      EXPECT_EQ(tab->saved.detail, tavix::erd::detail_text(c.detail));
      EXPECT_FALSE(tab->saved.positions.count("gone"));
    }
  }
}

TEST(RenderPass, DetailChangesLayOutAsAFreshTab) {
  // One tab stepped through the details, its widths and positions kept
  // between passes, against a new tab laid out at each detail.
  Harness h;
  auto tab = loaded(h, shop());
  tab->layout_pass();
  // The steps go both up and down and come back to 1 and 0, so a width or position left over from
  // an earlier detail would show up as a difference.
  for (std::uint8_t detail : {1, 0, 2, 1, 0}) {
    SCOPED_TRACE(static_cast<int>(detail));
    tab->detail = detail;
    // Assigning `detail` directly does not request a pass, so the flag is raised by hand.
    tab->needs_layout = true;
    tab->layout_pass();
    // A harness per step keeps the comparison tab free of anything the earlier steps measured or
    // stored.
    Harness fresh_h;
    auto fresh = loaded(fresh_h, shop());
    fresh->detail = detail;
    fresh->layout_pass();
    EXPECT_EQ(tab->saved.positions, fresh->saved.positions);
    ASSERT_EQ(tab->cards.size(), fresh->cards.size());
    for (std::size_t i = 0; i < tab->cards.size(); ++i) {
      EXPECT_EQ(tab->cards[i].x, fresh->cards[i].x);
      EXPECT_EQ(tab->cards[i].y, fresh->cards[i].y);
      EXPECT_EQ(tab->cards[i].w, fresh->cards[i].w);
      EXPECT_EQ(tab->cards[i].h, fresh->cards[i].h);
    }
  }
}

TEST(RenderPass, MonospaceChangeMeasuresTheCardsAgain) {
  // Widths in the second family are twice those of the first: after the
  // switch, the kept tab's cards match a fresh tab's, at the same places.
  auto by_family = [](const std::string& text, std::uint8_t kind, const std::string& mono) {
    return erd_test::fixed_width(text, kind, mono) * (mono == "Wide Mono" ? 2.0f : 1.0f);
  };
  // The two themes differ in nothing but the monospace family, so any change in card width comes
  // from measuring again.
  tavix::theme::Ui narrow, wide;
  narrow.mono = "Narrow Mono";
  wide.mono = "Wide Mono";
  Harness h;
  h.measure = by_family;
  auto tab = loaded(h, shop());
  *tab->canvas_bounds = {0, 0, 1200, 800};
  tab->render(narrow);
  // Copied by value, because the next render updates the tab's own cards.
  auto before = tab->cards;
  tab->render(wide);
  Harness fresh_h;
  fresh_h.measure = by_family;
  auto fresh = loaded(fresh_h, shop());
  *fresh->canvas_bounds = {0, 0, 1200, 800};
  fresh->render(wide);
  ASSERT_EQ(tab->cards.size(), fresh->cards.size());
  for (std::size_t i = 0; i < tab->cards.size(); ++i) {
    // Cards grow, yet x and y stay put: a font change measures again but does not rearrange.
    EXPECT_GT(tab->cards[i].w, before[i].w);
    EXPECT_EQ(tab->cards[i].w, fresh->cards[i].w);
    EXPECT_EQ(tab->cards[i].x, before[i].x);
    EXPECT_EQ(tab->cards[i].y, before[i].y);
  }
}

TEST(RenderPass, NewTablePlacedBesideTheArrangement) {
  Harness h;
  // order_items has no stored position. Two of the three tables do, which is enough to keep the
  // arrangement and place just the missing one.
  auto tab = loaded(h, shop(), stored_at("all", false, {{"users", {0, 0}}, {"orders", {400, 0}}}));
  tab->layout_pass();
  // Placing a single table is not a full layout, so nothing is stored, although the new position
  // is already in `saved`.
  EXPECT_TRUE(h.stored.empty());
  EXPECT_EQ(tab->cards[0].x, 0);
  EXPECT_EQ(tab->cards[1].x, 400);
  // order_items stands right of the arranged cards and is not yet written.
  EXPECT_GE(tab->cards[2].x, 400 + tab->cards[1].w);
  EXPECT_TRUE(tab->saved.positions.count("order_items"));
}

TEST(RenderPass, FullLayoutPersistedAndReadBack) {
  Harness h;
  auto env = h.env();
  // Replaces the harness's recorder with the real store, so the result has to be read back through
  // `load_saved` and not from `h.stored`.
  env.store = [](const ErdSaved& s) { tavix_core::erd::store_saved("p1", "shop", s); };
  tavix::erd::ErdTabInit init;
  init.schema = "shop";
  init.saved = tavix_core::erd::load_saved("p1", "shop");
  ErdTab tab(std::move(init), std::move(env));
  tab.load(false);
  // Runs the completion of the load just started; until then the tab has no catalog to lay out.
  h.pending.back()(shop());
  tab.layout_pass();
  ErdSaved back = tavix_core::erd::load_saved("p1", "shop");
  EXPECT_EQ(back.positions, tab.saved.positions);
  EXPECT_EQ(back.positions.size(), 3u);
  EXPECT_EQ(back.detail, "all");
  // The view is written together with the positions.
  ASSERT_TRUE(back.view);
}

TEST(RenderPass, FitWaitsForAWidthThenFitsOnce) {
  Harness h;
  auto tab = loaded(h, shop());
  ASSERT_TRUE(tab->fit_pending);
  // The canvas has no width yet, so the fit stays pending and another frame is requested instead
  // of fitting to nothing.
  tab->render(ui());
  EXPECT_TRUE(tab->fit_pending);
  EXPECT_GE(h.frames, 1);
  *tab->canvas_bounds = {0, 0, 1000, 700};
  tab->render(ui());
  EXPECT_FALSE(tab->fit_pending);
  auto b = *tab->content_bounds();
  // Leaves 48 pixels free on each side and does not enlarge beyond 1. Content of 1808 by 604 gives
  // min(904 / 1808, 604 / 604) = 0.5.
  float z = std::clamp(std::min((1000 - 96) / b.w, (700 - 96) / b.h), 0.04f, 1.0f);
  EXPECT_FLOAT_EQ(tab->zoom, z);
  // Pan is the content coordinate at the canvas's left edge. Half of 1000 pixels at zoom 0.5 spans
  // 1000 units, so content centred at x = 904 gives a pan of -96.
  EXPECT_FLOAT_EQ(tab->pan_x, b.x + b.w / 2 - 500 / z);
}

TEST(RenderPass, AnimationEasesOnALogScaleAndPersistsAtTheEnd) {
  Harness h;
  auto tab = loaded(h, shop());
  // Runs from pan (0, 0) and zoom 0.5 to pan (100, 200) and zoom 2 in 1.0 second, starting at the
  // harness's clock.
  tab->anim = tavix::erd::ViewAnim{h.now, 0, 0, 0.5f, 100, 200, 2.0f, 1.0};
  h.now += std::chrono::milliseconds(0);
  tab->animate();
  EXPECT_FLOAT_EQ(tab->zoom, 0.5f);
  EXPECT_FLOAT_EQ(tab->pan_x, 0);
  h.now += std::chrono::milliseconds(500);
  tab->animate();
  // Cubic ease-out at half time: 1 - (1 - 0.5)^3 = 0.875. Pan x is then 87.5, and the zoom is 0.5
  // * 4^0.875, about 1.68. Linear easing of the zoom would give about 1.81.
  double e = 1 - 0.125;
  EXPECT_NEAR(tab->zoom, std::exp(std::log(0.5) + (std::log(2.0) - std::log(0.5)) * e), 1e-4);
  EXPECT_NEAR(tab->pan_x, 100 * e, 1e-3);
  EXPECT_TRUE(tab->anim);
  EXPECT_TRUE(h.stored.empty());
  // The clock is now 1.1 seconds past the start, so the view must land exactly on its target, end
  // the animation and be stored once. Nothing was stored on the way.
  h.now += std::chrono::milliseconds(600);
  tab->animate();
  EXPECT_FLOAT_EQ(tab->zoom, 2.0f);
  EXPECT_FLOAT_EQ(tab->pan_y, 200);
  EXPECT_FALSE(tab->anim);
  ASSERT_EQ(h.stored.size(), 1u);
  EXPECT_EQ((*h.stored[0].view)[2], 2.0f);
}

TEST(RenderPass, PendingExportTakenOnceWhenStill) {
  // The flag is the expected format: PNG needs a name ending in ".png" in lower case, so "d.PNG"
  // and a bare "png" are not exported as PNG.
  for (auto [name, png] : {std::pair{"d.png", true}, {"d.PNG", false}, {"d.svg", false}, {"png", false}}) {
    Harness h;
    h.vars["TAVIX_DEV_ERD_EXPORT"] = name;
    auto tab = h.open();
    tab->render(ui());  // still loading: waits
    EXPECT_TRUE(h.exports.empty());
    h.pending.back()(shop());
    *tab->canvas_bounds = {0, 0, 800, 600};
    // Start and target are the same, but with a duration of 10 seconds and a clock that stands
    // still the animation counts as running, which holds the export back.
    tab->anim = tavix::erd::ViewAnim{h.now, 0, 0, 1, 0, 0, 1, 10};
    tab->render(ui());  // moving: waits
    EXPECT_TRUE(h.exports.empty());
    tab->anim.reset();
    tab->render(ui());
    // The second render would export again if the request were not used up by the first.
    tab->render(ui());
    ASSERT_EQ(h.exports.size(), 1u) << name;
    EXPECT_EQ(h.exports[0].first, name);
    EXPECT_EQ(h.exports[0].second, png) << name;
  }
}

TEST(RenderPass, TimingLinePrintedOnce) {
  Harness h;
  h.vars["TAVIX_DEV_ERD"] = "1";
  // Capturing starts before the load, because the catalog line is printed while the catalog
  // arrives.
  testing::internal::CaptureStderr();
  auto tab = loaded(h, shop());
  tab->layout_pass();
  // Asks for a second pass, which would print a second line if the timing were not limited to the
  // first one.
  tab->needs_layout = true;
  tab->layout_pass();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[erd] catalog 3 tables, 2 fks in"), std::string::npos) << err;
  auto first = err.find("[erd] 3 tables, 2 edges: measure ");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("[erd] 3 tables, 2 edges", first + 1), std::string::npos);
}

TEST(Loads, OnlyTheNewestCompletionInstalls) {
  Harness h;
  auto tab = h.open();
  // Opening the tab has already started a cached load, so this is the second request; `pending`
  // holds the completions in request order.
  tab->load(true);
  ASSERT_EQ(h.pending.size(), 2u);
  EXPECT_EQ(h.refreshes, (std::vector<bool>{false, true}));
  auto newer = erd_test::catalog({{"fresh", {erd_test::col("id", "int", "PRI")}}});
  h.pending[1](newer);
  EXPECT_FALSE(tab->loading);
  EXPECT_EQ(tab->catalog, newer);
  // The older cached load finishes last and is dropped.
  h.pending[0](shop());
  EXPECT_EQ(tab->catalog, newer);
  EXPECT_EQ(tab->model->tables.size(), 1u);
  // An older load's completion never clears a newer one's loading.
  tab->load(true);
  // Runs the oldest completion once more while the third load is outstanding. Its number is out of
  // date, so neither `loading` nor the catalog may change.
  h.pending[0](shop());
  EXPECT_TRUE(tab->loading);
}

TEST(Loads, ErrorKeptUntilALaterSuccess) {
  Harness h;
  auto tab = h.open();
  h.pending.back()(tavix_core::Error::server("Unknown database 'shop'"));
  EXPECT_FALSE(tab->loading);
  EXPECT_EQ(tab->error, "Unknown database 'shop'");
  EXPECT_FALSE(tab->catalog);
  // A failure must notify the view as well, or the error would not be shown.
  EXPECT_EQ(h.changed, 1);
  tab->load(true);
  h.pending.back()(shop());
  EXPECT_FALSE(tab->error);
  EXPECT_TRUE(tab->catalog);
}

TEST(RenderPass, EmptyCatalogKeepsTheArrangement) {
  Harness h;
  // With no tables there is nothing to lay out. A full layout would prune "users" and clear the
  // by-hand mark, so an empty catalog must skip it and just lower the flag.
  auto saved = stored_at("all", true, {{"users", {10, 20}}});
  auto tab = loaded(h, erd_test::catalog({}), saved);
  tab->layout_pass();
  EXPECT_TRUE(tab->cards.empty());
  EXPECT_TRUE(h.stored.empty());
  EXPECT_EQ(tab->saved.positions, saved.positions);
  EXPECT_TRUE(tab->saved.manual);
  EXPECT_FALSE(tab->needs_layout);
}

TEST(Opening, DeveloperVariables) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string stored_detail;
    std::uint8_t detail;
    float zoom;
    bool fit;
    unsigned depth;
  };
  // "Keys" differs from "keys" in case, so it counts as unknown and gives 0, yet it still
  // overrides the stored "keys". A zoom of 9 is clamped to 2.5 and cancels the fit, while text
  // that is not a number leaves both as they were. For the depth, 3 falls back to 1.
  const Case cases[] = {
      {"detail Keys is not keys", {{"TAVIX_DEV_ERD_DETAIL", "Keys"}}, "keys", 0, 1, true, 1},
      {"stored keys", {}, "keys", 1, 1, true, 1},
      {"stored names", {}, "names", 2, 1, true, 1},
      {"detail names", {{"TAVIX_DEV_ERD_DETAIL", "names"}}, "", 2, 1, true, 1},
      {"zoom clamped", {{"TAVIX_DEV_ERD_ZOOM", "9"}}, "", 0, 2.5f, false, 1},
      {"zoom abc ignored", {{"TAVIX_DEV_ERD_ZOOM", "abc"}}, "", 0, 1, true, 1},
      {"depth 2", {{"TAVIX_DEV_ERD_DEPTH", "2"}}, "", 0, 1, true, 2},
      {"depth 3 is 1", {{"TAVIX_DEV_ERD_DEPTH", "3"}}, "", 0, 1, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // The variables have to be in place before `open`, since their effects are checked straight
    // after it.
    h.vars = c.vars;
    ErdSaved s;
    s.detail = c.stored_detail;
    auto tab = h.open("shop", std::nullopt, s);
    EXPECT_EQ(tab->detail, c.detail);
    EXPECT_FLOAT_EQ(tab->zoom, c.zoom);
    EXPECT_EQ(tab->fit_pending, c.fit);
    EXPECT_EQ(tab->depth, c.depth);
  }
}

TEST(Opening, StoredViewAndFocus) {
  Harness h;
  ErdSaved s;
  // The order is pan x, pan y, zoom. A stored view replaces the opening fit.
  s.view = std::array<float, 3>{5, 6, 0.5f};
  auto tab = h.open("shop", std::nullopt, s);
  EXPECT_FALSE(tab->fit_pending);
  EXPECT_EQ(tab->pan_x, 5);
  EXPECT_EQ(tab->zoom, 0.5f);
  // Opening on a table also skips the fit: the jump waits in `pending_jump` until it can be
  // carried out, but the selection is set at once.
  auto focused = h.open("shop", std::string("orders"));
  EXPECT_FALSE(focused->fit_pending);
  EXPECT_EQ(focused->pending_jump, "orders");
  EXPECT_EQ(focused->selection, std::vector<std::string>{"orders"});
}

TEST(Opening, ClosingBeforeALayoutWritesNothing) {
  Harness h;
  auto tab = h.open();
  tab->close();
  EXPECT_TRUE(h.stored.empty());
  auto shown = loaded(h, shop());
  shown->layout_pass();
  // Drops the write made by the layout, so the one counted below comes from `close`.
  h.stored.clear();
  shown->close();
  EXPECT_EQ(h.stored.size(), 1u);
}

}  // namespace
