// The diagram's camera: zoom about an anchor, fit, jump, the minimap's
// geometry, the wheel and the key map.

#include <gtest/gtest.h>

#include <cmath>

#include "erd_fixture.hpp"
#include "fake_designer.hpp"
#include "home_environment.hpp"

namespace {

using erd_test::Laid;
using tavix::erd::KeyPlace;
using tavix::erd::KeyPress;
using tavix::erd::canvas::Pt;

// Exercises the camera and the key map directly on a tab with a laid-out catalog, without a
// window. The checks rest on one relation: a world coordinate is the pan plus the distance from
// the canvas edge divided by the zoom. Zoom, fit, jump, minimap and wheel tests set the camera,
// call one operation and compare world points before and after. Key tests prepare a state, send
// one key and check three things: whether it was handled, whether a frame was requested, and what
// changed.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

TEST(Viewport, ZoomAtKeepsTheAnchorsWorldPoint) {
  struct Case {
    const char* name;
    float zoom, factor, expect;
    std::optional<Pt> anchor;
  };
  // The zoom stays between 0.04 and 2.5: 2.4 × 1.25 = 3 is cut to 2.5, and 0.045 × 0.8 = 0.036 is
  // raised to 0.04. The anchor must hold still even when the limit shortens the step.
  const Case cases[] = {
      {"capped at 2.5", 2.4f, 1.25f, 2.5f, Pt{350, 230}},
      {"floored at 0.04", 0.045f, 0.8f, 0.04f, Pt{900, 700}},
      {"plain factor", 1.0f, 1.25f, 1.25f, Pt{60, 40}},
      {"no anchor: the canvas centre", 0.5f, 2.0f, 1.0f, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l(erd_test::shop(), {50, 30, 1000, 800});
    l->zoom = c.zoom;
    l->pan_x = 100;
    l->pan_y = -40;
    // Stands for an animation under way, which zooming by hand must cancel; otherwise it would go
    // on moving the camera.
    l->anim = tavix::erd::ViewAnim{};
    // Anchors include the canvas's own offset, so the centre of this canvas is at 550, 430.
    Pt at = c.anchor.value_or(Pt{50 + 500, 30 + 400});
    // Example for the plain factor: the anchor 60, 40 lies 10 pixels inside the canvas, so its
    // world point is 110, -30. At zoom 1.25 those 10 pixels span 8 units, so the pan has to become
    // 102, -38.
    Pt before = l->world(at);
    l->zoom_at(c.anchor, c.factor);
    EXPECT_FLOAT_EQ(l->zoom, c.expect);
    Pt after = l->world(at);
    EXPECT_NEAR(after.first, before.first, 1e-3);
    EXPECT_NEAR(after.second, before.second, 1e-3);
    EXPECT_FALSE(l->anim);
  }
}

TEST(Viewport, ZeroKeyReturnsToFullSizeAboutTheCentre) {
  Laid l(erd_test::shop(), {20, 10, 1000, 600});
  l->zoom = 0.37f;
  // The canvas centre, 520, 310 with the offset included. It must show the same world point after
  // the zoom returns to 1.
  Pt centre = l->world({20 + 500, 10 + 300});
  EXPECT_TRUE(l->on_key(KeyPress{"0"}));
  EXPECT_FLOAT_EQ(l->zoom, 1);
  Pt after = l->world({520, 310});
  EXPECT_NEAR(after.first, centre.first, 1e-3);
  EXPECT_NEAR(after.second, centre.second, 1e-3);
}

TEST(Viewport, FitTargets) {
  struct Case {
    const char* name;
    tavix::erd::CatalogPtr cat;
    float width;
    std::optional<float> zoom;  // none: deferred
  };
  const Case cases[] = {
      {"one small table is not magnified", erd_test::catalog({{"solo", {erd_test::col("id", "int", "PRI")}}}), 1000,
       1.0f},
      {"a huge diagram stops at 0.04", erd_test::shop(), 1000, 0.04f},
      {"no width yet: deferred", erd_test::shop(), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l(c.cat);
    // Pushes one card ten million units away. Showing everything on 1000 pixels would need a zoom
    // near 0.0001, far below the floor of 0.04.
    if (std::string(c.name).find("huge") != std::string::npos) l->cards[2].x = 1e7f;
    *l->canvas_bounds = {0, 0, c.width, 700};
    // Cleared first, so that a true value afterwards can only come from fit() itself putting the
    // work off.
    l->fit_pending = false;
    l->fit();
    if (!c.zoom) {
      EXPECT_TRUE(l->fit_pending);
      EXPECT_FALSE(l->anim);
      continue;
    }
    ASSERT_TRUE(l->anim);
    // The target is checked before the animation runs, and the zoom it reaches after settle().
    EXPECT_FLOAT_EQ(l->anim->z1, *c.zoom);
    l.settle();
    EXPECT_FLOAT_EQ(l->zoom, *c.zoom);
    auto b = *l->content_bounds();
    // The middle of the content must sit at the middle of the canvas. The tolerance grows with the
    // pan because a float near five million has steps of half a unit.
    EXPECT_NEAR(l->pan_x, b.x + b.w / 2 - c.width / 2 / *c.zoom, 1e-2 * std::abs(l->pan_x) + 1e-2);
    EXPECT_EQ(l.h.stored.empty(), false);
  }
}

TEST(Viewport, JumpWithoutFocusClampsTheZoom) {
  struct Case {
    float zoom, expect;
  };
  // Without a focus the zoom is brought into the range 0.85 to 1.2, and a value already inside it,
  // such as 1, is kept.
  for (const auto& c : {Case{2, 1.2f}, Case{0.3f, 0.85f}, Case{1, 1}}) {
    SCOPED_TRACE(c.zoom);
    Laid l;
    l->zoom = c.zoom;
    l->jump_to("orders", false);
    EXPECT_FLOAT_EQ(l->zoom, c.expect);
    EXPECT_EQ(l->selection, std::vector<std::string>{"orders"});
    // The card of orders, the second of the shop catalog.
    const auto& r = l->cards[1];
    // The card's centre is at the canvas centre.
    EXPECT_NEAR(l->pan_x + 600 / c.expect, r.x + r.w / 2, 1e-2);
    EXPECT_NEAR(l->pan_y + 400 / c.expect, r.y + r.h / 2, 1e-2);
  }
}

TEST(Viewport, JumpWithFocus) {
  // Focused on users: the neighbourhood is small, so it is framed at its centre.
  {
    Laid l;
    l->set_focus(std::string("users"));
    l.settle();
    l->jump_to("users", false);
    EXPECT_GT(l->zoom, 0.5f);
    EXPECT_LE(l->zoom, 1.0f);
    EXPECT_EQ(l->focus, "users");
  }
  // Jumping to another table refocuses on it.
  {
    Laid l;
    l->set_focus(std::string("users"));
    l->jump_to("order_items", false);
    EXPECT_EQ(l->focus, "order_items");
    EXPECT_EQ(l->selection, std::vector<std::string>{"order_items"});
    // orders is one hop from order_items and users is two, so at this depth the new focus takes in
    // the first and drops the second.
    EXPECT_TRUE(l->focus_positions.count("orders"));
    EXPECT_FALSE(l->focus_positions.count("users"));
  }
  // A neighbourhood too large for the canvas stops at 0.5 and centres the table itself.
  {
    Laid l(erd_test::chain(3), {0, 0, 600, 400});
    l->depth = 1;
    l->set_focus(std::string("t1"));
    // Moving both neighbours 5000 units outwards makes the group over 10000 wide. Framing that on
    // 600 pixels would need a zoom near 0.06, so the floor of 0.5 applies.
    l->cards[0].x -= 5000;
    l->cards[2].x += 5000;
    l->jump_to("t1", false);
    EXPECT_FLOAT_EQ(l->zoom, 0.5f);
    const auto& r = l->cards[1];
    // At zoom 0.5 half the canvas, 300 pixels, covers 600 world units.
    EXPECT_NEAR(l->pan_x + 300 / 0.5f, r.x + r.w / 2, 1e-2);
  }
  // Unknown names do nothing; a table without a card waits.
  {
    Laid l;
    l->jump_to("nope", false);
    EXPECT_TRUE(l->selection.empty());
    // Takes away the card of order_items while the catalog still has the table, so the name is
    // known but has no position yet. The jump is then kept in pending_jump.
    l->cards.pop_back();
    l->jump_to("order_items", false);
    EXPECT_EQ(l->pending_jump, "order_items");
  }
}

TEST(Viewport, MinimapGeometry) {
  struct Case {
    const char* name;
    float width;
    tavix::erd::CatalogPtr cat;
    std::string filter;
    bool shown;
  };
  // The minimap needs a canvas at least 500 wide. It is also left out for a diagram of one table
  // and when the filter hides every table.
  const Case cases[] = {
      {"canvas 499 wide", 499, erd_test::shop(), "", false},
      {"canvas 500 wide", 500, erd_test::shop(), "", true},
      {"one table", 1000, erd_test::catalog({{"solo", {erd_test::col("id", "int")}}}), "", false},
      {"every table filtered out", 1000, erd_test::shop(), "zzz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l(c.cat, {0, 0, c.width, 700});
    l->filter_text = c.filter;
    l->update_visible();
    EXPECT_EQ(l->minimap_map().has_value(), c.shown);
  }
  // A world point mapped into the minimap and back.
  Laid l(erd_test::shop(), {40, 20, 1000, 700});
  auto m = *l->minimap_map();
  auto box = l->minimap_box();
  EXPECT_FLOAT_EQ(box.x, 40 + 1000 - 214);
  EXPECT_FLOAT_EQ(box.y, 20 + 700 - 180);
  // The mapped area is 188 by 124 pixels. The smaller of the two ratios is used so that the
  // content fits in both directions.
  EXPECT_NEAR(std::min(188 / m.bw, 124 / m.bh), m.scale, 1e-6);
  float wx = l->cards[1].x + 10, wy = l->cards[1].y + 5;
  // A world point maps to the origin plus its distance from the content's corner times the scale.
  // minimap_centre() has to invert this, so the canvas centre ends up on the same world point.
  float px = m.ox + (wx - m.bx) * m.scale, py = m.oy + (wy - m.by) * m.scale;
  EXPECT_GE(px, box.x + 6);
  EXPECT_LE(px, box.x + 194);
  l->minimap_centre({px, py});
  EXPECT_NEAR(l->pan_x + 500 / l->zoom, wx, 1e-2);
  EXPECT_NEAR(l->pan_y + 350 / l->zoom, wy, 1e-2);
  // A press in the padding, outside the mapped area, still recentres.
  l->on_down({box.x + 2, box.y + 2});
  EXPECT_EQ(l->drag.kind, tavix::erd::Drag::Kind::Minimap);
  // The press is 2 pixels into a padding of 6, so it maps to a point left of the content. The
  // result is used as it is and not clamped to the content's edge.
  EXPECT_NEAR(l->pan_x + 500 / l->zoom, m.bx + (box.x + 2 - m.ox) / m.scale, 1e-2);
}

TEST(Viewport, Wheel) {
  struct Case {
    const char* name;
    float dy;
    bool cmd;
    float zoom;  // expected zoom from 1
  };
  // With cmd, the factor is e to the power of 0.006 per pixel: 24 pixels give e^0.144, about
  // 1.155. One event can change the zoom by no more than a factor of 2 either way.
  const Case cases[] = {
      {"one line of 24 px", 24, true, std::exp(0.144f)},
      {"a huge turn at most doubles", 100000, true, 2},
      {"a huge turn back at most halves", -100000, true, 0.5f},
      {"without cmd it pans", 24, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l;
    l->zoom = 1;
    l->pan_x = l->pan_y = 0;
    l->anim = tavix::erd::ViewAnim{};
    l->on_wheel({600, 400}, 0, c.dy, c.cmd);
    EXPECT_NEAR(l->zoom, c.zoom, 1e-5);
    EXPECT_FALSE(l->anim);
    if (!c.cmd) {
      // The pan goes against the wheel's sign: 24 pixels at zoom 1 lower it by 24.
      EXPECT_FLOAT_EQ(l->pan_y, -24);
    }
  }
}

TEST(Viewport, PinchZoomsAboutItsPoint) {
  Laid l;
  l->zoom = 1;
  Pt before = l->world({300, 200});
  // The factor is 1 plus the pinch amount, so 0.1 gives 1.1.
  l->on_pinch({300, 200}, 0.1f);
  EXPECT_FLOAT_EQ(l->zoom, 1.1f);
  EXPECT_NEAR(l->world({300, 200}).first, before.first, 1e-3);
  l->on_pinch({300, 200}, 5);
  // An amount of 5 would multiply by 6, but one event at most doubles: 1.1 × 2 = 2.2, still under
  // the general limit of 2.5.
  EXPECT_FLOAT_EQ(l->zoom, 2.2f);
}

/// The states a key meets.
enum class State { Plain, Selection, LinkDrag, Popover, Focus, DesignerEdge, DesignerNoEdge };

// Builds a laid-out tab in one of the states. "orders" is selected in all of them but Plain, so a
// check can tell whether a key also touched the selection.
struct KeyState {
  Laid l;
  // Borrowed from the tab's designer, and set only in the popover and the two designer states;
  // checks for other states must not use it.
  erd_test::FakeDesigner* fake = nullptr;
  explicit KeyState(State s) {
    l->selection = {"orders"};
    if (s == State::Plain) l->selection.clear();
    if (s == State::LinkDrag) l->drag.kind = tavix::erd::Drag::Kind::Link;
    if (s == State::Popover || s == State::DesignerEdge || s == State::DesignerNoEdge) {
      auto d = std::make_unique<erd_test::FakeDesigner>();
      fake = d.get();
      fake->popover = s == State::Popover;
      l->designer = std::move(d);
    }
    // Index 0 is the relationship orders_user on orders, as the recorded drop_fk call shows.
    if (s == State::DesignerEdge) l->selected_edge = 0;
    if (s == State::Focus) {
      l->set_focus(std::string("users"));
      // Lets the focus animation finish, so it cannot be mistaken for an effect of the key.
      l.settle();
    }
  }
};

TEST(KeyMap, KeystrokeByPlaceAndState) {
  struct Case {
    const char* name;
    KeyPress key;
    KeyPlace place;
    State state;
    bool handled;
    std::function<void(KeyState&)> check;
  };
  // The inner lambda copies z, because it is called long after zoom_is() has returned.
  auto zoom_is = [](float z) { return [z](KeyState& s) { EXPECT_FLOAT_EQ(s.l->zoom, z); }; };
  auto untouched = [](KeyState& s) {
    EXPECT_FLOAT_EQ(s.l->zoom, 1);
    EXPECT_FALSE(s.l->anim);
    EXPECT_FALSE(s.l->force_layout);
  };
  // After the key's name, the first flag is cmd, the third alt and the fourth Shift.
  const Case cases[] = {
      {"+ zooms in", {"+"}, KeyPlace::Tab, State::Plain, true, zoom_is(1.25f)},
      {"+ typed with Shift", {"+", false, false, false, true}, KeyPlace::Tab, State::Plain, true, zoom_is(1.25f)},
      {"= zooms in", {"="}, KeyPlace::Tab, State::Plain, true, zoom_is(1.25f)},
      {"- zooms out", {"-"}, KeyPlace::Tab, State::Plain, true, zoom_is(0.8f)},
      {"cmd-= is the window's zoom", {"=", true}, KeyPlace::Tab, State::Plain, false, untouched},
      {"alt-- is nothing", {"-", false, false, true}, KeyPlace::Tab, State::Plain, false, untouched},
      {"f fits", {"f"}, KeyPlace::Tab, State::Plain, true, [](KeyState& s) { EXPECT_TRUE(s.l->anim); }},
      {"l lays out again",
       {"l"},
       KeyPlace::Tab,
       State::Plain,
       true,
       [](KeyState& s) { EXPECT_TRUE(s.l->needs_layout && s.l->force_layout && s.l->fit_pending); }},
      {"space starts pan mode",
       {"space"},
       KeyPlace::Tab,
       State::Plain,
       true,
       [](KeyState& s) { EXPECT_TRUE(s.l->space_down); }},
      {"2 sets the depth", {"2"}, KeyPlace::Tab, State::Plain, true, [](KeyState& s) { EXPECT_EQ(s.l->depth, 2u); }},
      {"2 while focused re-applies the focus",
       {"2"},
       KeyPlace::Tab,
       State::Focus,
       true,
       [](KeyState& s) {
         EXPECT_EQ(s.l->depth, 2u);
         // order_items is two hops from users.
         EXPECT_TRUE(s.l->focus_positions.count("order_items"));
       }},
      {"cmd-f moves to the search field",
       {"f", true},
       KeyPlace::Tab,
       State::Plain,
       true,
       [](KeyState& s) {
         EXPECT_EQ(s.l->focus_request, KeyPlace::Search);
         EXPECT_FALSE(s.l->anim);
       }},
      {"f in the search field", {"f"}, KeyPlace::Search, State::Plain, false, untouched},
      {"l in the filter field", {"l"}, KeyPlace::Filter, State::Plain, false, untouched},
      {"space in the search field",
       {"space"},
       KeyPlace::Search,
       State::Plain,
       false,
       [](KeyState& s) { EXPECT_FALSE(s.l->space_down); }},
      {"delete outside designer mode",
       {"delete"},
       KeyPlace::Tab,
       State::Selection,
       false,
       [](KeyState& s) { EXPECT_EQ(s.l->selection.size(), 1u); }},
      {"delete in designer mode without a relationship",
       {"delete"},
       KeyPlace::Tab,
       State::DesignerNoEdge,
       true,
       [](KeyState& s) { EXPECT_TRUE(s.fake->calls.empty()); }},
      {"backspace drops the selected relationship",
       {"backspace"},
       KeyPlace::Tab,
       State::DesignerEdge,
       true,
       [](KeyState& s) { EXPECT_EQ(s.fake->calls, std::vector<std::string>{"drop_fk orders orders_user"}); }},
      {"escape closes the popover first",
       {"escape"},
       KeyPlace::Tab,
       State::Popover,
       true,
       [](KeyState& s) {
         EXPECT_EQ(s.fake->calls, std::vector<std::string>{"close_popover"});
         EXPECT_EQ(s.l->selection.size(), 1u);
       }},
      {"escape cancels a link drag",
       {"escape"},
       KeyPlace::Tab,
       State::LinkDrag,
       true,
       [](KeyState& s) {
         EXPECT_EQ(s.l->drag.kind, tavix::erd::Drag::Kind::None);
         EXPECT_EQ(s.l->selection.size(), 1u);
       }},
      {"escape clears the selection",
       {"escape"},
       KeyPlace::Tab,
       State::Selection,
       true,
       [](KeyState& s) { EXPECT_TRUE(s.l->selection.empty()); }},
      {"escape leaves the focus view",
       {"escape"},
       KeyPlace::Tab,
       State::Focus,
       true,
       [](KeyState& s) { EXPECT_FALSE(s.l->focus); }},
      {"escape in the search field runs the chain and returns focus",
       {"escape"},
       KeyPlace::Search,
       State::Selection,
       true,
       [](KeyState& s) {
         EXPECT_TRUE(s.l->selection.empty());
         EXPECT_EQ(s.l->focus_request, KeyPlace::Tab);
       }},
      {"shift-escape in the filter field",
       {"escape", false, false, false, true},
       KeyPlace::Filter,
       State::Focus,
       true,
       [](KeyState& s) { EXPECT_FALSE(s.l->focus); }},
      {"an unbound key", {"q"}, KeyPlace::Tab, State::Plain, false, untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyState s(c.state);
    // Brings every state to the same start, since a focus leaves its own zoom behind. The checks
    // can then treat a remaining animation, layout request or focus request as the key's doing.
    s.l->zoom = 1;
    s.l->anim.reset();
    s.l->force_layout = false;
    s.l->focus_request.reset();
    int frames = s.l.h.frames;
    EXPECT_EQ(s.l->on_key(c.key, c.place), c.handled);
    bool cmd_f = c.key.cmd && c.key.key == "f";
    // A handled key asks for a new frame and an ignored one does not. cmd-f is the exception: it
    // is handled, but only records where the keyboard focus should go.
    EXPECT_EQ(s.l.h.frames > frames, c.handled && !cmd_f);
    c.check(s);
  }
}

// Sets up a popover, a link drag, a focus and a selection together. Each press must undo exactly
// one, in that order, and leave the later ones alone.
TEST(KeyMap, EscapeChainOnePressAtATime) {
  KeyState s(State::Popover);
  s.l->set_focus(std::string("orders"));
  s.l->drag.kind = tavix::erd::Drag::Kind::Link;
  s.l->on_key({"escape"});
  EXPECT_EQ(s.fake->calls, std::vector<std::string>{"close_popover"});
  EXPECT_EQ(s.l->drag.kind, tavix::erd::Drag::Kind::Link);
  s.l->on_key({"escape"});
  EXPECT_EQ(s.l->drag.kind, tavix::erd::Drag::Kind::None);
  EXPECT_TRUE(s.l->focus);
  s.l->on_key({"escape"});
  EXPECT_FALSE(s.l->focus);
  // Leaving the focus view keeps the selection, which takes a fourth press to clear.
  EXPECT_EQ(s.l->selection, std::vector<std::string>{"orders"});
  s.l->on_key({"escape"});
  EXPECT_TRUE(s.l->selection.empty());
}

TEST(KeyMap, SpaceUpEndsPanMode) {
  Laid l;
  l->on_key({"space"});
  // Releasing another key while space is held must not end pan mode.
  l->key_up("a");
  EXPECT_TRUE(l->space_down);
  l->key_up("space");
  EXPECT_FALSE(l->space_down);
}

}  // namespace
