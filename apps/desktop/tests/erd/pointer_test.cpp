// Hit testing on a fixed geometry, and press-move-release sequences.

#include <gtest/gtest.h>

#include "erd/model/canvas/routes.hpp"
#include "erd_fixture.hpp"
#include "fake_designer.hpp"
#include "home_environment.hpp"

namespace {

using erd_test::Laid;
using tavix::erd::CardGeom;
using tavix::erd::Drag;
using tavix::erd::Hit;
using tavix::erd::Press;
using tavix::erd::canvas::Pt;
using K = Hit::Kind;

// The initialiser runs before main, so the environment is registered before gtest starts the
// tests. gtest takes ownership of the pointer, so nothing here deletes it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

/// The shop tables at fixed places on a 1200 × 800 canvas at the window's
/// origin: users (0, 0, 200, 150) with two rows; orders (2000, 2000, 200, 150)
/// with one row, three hidden columns behind "+3 more" and the add row;
/// order_items far away.
struct Fixed {
  Laid l;
  // Points into the designer that the tab owns, so it is valid while the tab keeps that designer.
  // It stays null when the fixture is built without one.
  erd_test::FakeDesigner* fake = nullptr;
  explicit Fixed(bool designer = false, float zoom = 1) {
    if (designer) {
      auto d = std::make_unique<erd_test::FakeDesigner>();
      // The raw pointer has to be taken before the move below empties d.
      fake = d.get();
      l->designer = std::move(d);
    }
    // The order is that of the table indexes the tests expect in hits: 0 is users, 1 orders, 2
    // order_items.
    l->cards = {{0, 0, 200, 150}, {2000, 2000, 200, 150}, {9000, 9000, 200, 150}};
    // The geometry is edited on a copy and then swapped in below, so whatever else holds the old
    // vector is not changed.
    auto g = std::make_shared<std::vector<CardGeom>>(*l->geoms);
    (*g)[0].rows = {0, 1};
    (*g)[0].hidden = 0;
    (*g)[1].rows = {1};
    (*g)[1].hidden = 3;
    (*g)[1].overflow = true;
    (*g)[1].add_row = true;
    l->geoms = g;
    // The saved positions repeat the card corners, so a test can tell a table that a drag moved
    // from one it left alone.
    l->saved.positions = {{"users", {0, 0}}, {"orders", {2000, 2000}}, {"order_items", {9000, 9000}}};
    l->zoom = zoom;
    // World (0, 0) lies at window (100, 100) times the zoom. At zoom 2, world 10 becomes (10 +
    // 100) × 2 = 220.
    l->pan_x = l->pan_y = -100;
    // Drops what the setup may have recorded, so the tests count the stores of their own gestures.
    l.h.stored.clear();
  }
  /// The window point of a world point.
  Pt win(float x, float y) const { return {(x - l.tab->pan_x) * l.tab->zoom, (y - l.tab->pan_y) * l.tab->zoom}; }
  // Goes by way of the window point, so each lookup also exercises the tab's conversion back
  // through pan and zoom.
  Hit at(float x, float y) const { return l.tab->hit(win(x, y)); }
  // Takes world coordinates, like move(), and converts them with the pan and zoom of that moment.
  // The drag stays open until the test calls drag_end().
  void press(float x, float y, bool shift = false, int clicks = 1, Press::Button b = Press::Button::Left) {
    auto [wx, wy] = win(x, y);
    l->on_down(Press{wx, wy, clicks, b, shift});
  }
  void move(float x, float y) { l->drag_update(win(x, y)); }
};

TEST(HitTest, CardParts) {
  struct Case {
    const char* name;
    float x, y;
    Hit expect;
  };
  // The header takes 34 units and each row 22. Users' rows therefore cover 34 to 56 and 56 to 78,
  // with a boundary belonging to the row below it. Orders has one row, then the more row from 56
  // to 78 and the add row from 78 to 100.
  const Case cases[] = {
      {"header", 10, 33.9f, {K::Table, 0}},
      {"first row", 10, 34, {K::Column, 0, 0}},
      {"second row", 10, 56, {K::Column, 0, 1}},
      {"below the rows", 10, 140, {K::Table, 0}},
      {"the bottom edge belongs to the card", 200, 150, {K::Table, 0}},
      {"outside", 201, 150, {K::Canvas}},
      {"the +3 more row", 2010, 2000 + 56 + 5, {K::More, 1}},
      {"the add row below it", 2010, 2000 + 78 + 5, {K::AddColumn, 1}},
      {"under the add row", 2010, 2000 + 100 + 5, {K::Table, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixed f;
    EXPECT_EQ(f.at(c.x, c.y), c.expect);
  }
  // A "+{} more" row that cannot expand is part of the table; the add row
  // then starts at once below the rows when there are no hidden columns.
  Fixed f;
  auto g = std::make_shared<std::vector<CardGeom>>(*f.l->geoms);
  (*g)[1].overflow = false;
  f.l->geoms = g;
  EXPECT_EQ(f.at(2010, 2000 + 56 + 5), (Hit{K::Table, 1}));
  (*g)[1].hidden = 0;
  // The tab already shares this vector, so the change to hidden counts without assigning geoms
  // again.
  EXPECT_EQ(f.at(2010, 2000 + 56 + 5), (Hit{K::AddColumn, 1}));
}

TEST(HitTest, DesignerHandleZone) {
  struct Case {
    const char* name;
    float zoom, x;
    bool handle;
  };
  // The card's right edge is at 200. The outer limits fit a reach of 12 / zoom capped at 24 world
  // units: 12 at zoom 1, 6 at zoom 2, and at zoom 0.25 the cap of 24 instead of 48.
  const Case cases[] = {
      {"4 inside the right edge", 1, 196, true},     {"just further inside", 1, 195.9f, false},
      {"12 outside at zoom 1", 1, 212, true},        {"beyond 12 at zoom 1", 1, 212.5f, false},
      {"24 outside at zoom 0.25", 0.25f, 224, true}, {"beyond 24 at zoom 0.25", 0.25f, 225, false},
      {"6 outside at zoom 2", 2, 206, true},         {"beyond 6 at zoom 2", 2, 206.5f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixed f(true, c.zoom);
    // y = 59 falls in the second row (56 to 78), which is why the handle expected below names
    // column 1.
    Hit h = f.at(c.x, 34 + 22 + 3);
    EXPECT_EQ(h.kind == K::Handle, c.handle);
    if (c.handle) {
      EXPECT_EQ(h, (Hit{K::Handle, 0, 1}));
    }
  }
  Fixed plain;
  // Without a designer the same strip inside the edge belongs to the column row under it.
  EXPECT_EQ(plain.at(196, 40).kind, K::Column);
}

TEST(HitTest, NotesMinimapGroupsAndRelationships) {
  Fixed f;
  // The first note is 100 wide but is hit as 120, so it reaches x = 620. The two notes overlap
  // from (550, 510), which the first check uses.
  f.l->saved.notes = {{"under", 500, 500, 100, "#ff0000"}, {"over", 550, 510, 300, "#00ff00"}};
  EXPECT_EQ(f.at(560, 520), (Hit{K::Note, 1})) << "the last note lies on top";
  EXPECT_EQ(f.at(619, 500), (Hit{K::Note, 0})) << "a narrow note is hit 120 wide";
  EXPECT_EQ(f.at(621, 500).kind, K::Canvas);
  EXPECT_EQ(f.at(500, 540), (Hit{K::Note, 0})) << "the bottom edge at note_h 40";

  // The minimap box is half-open.
  auto box = f.l->minimap_box();
  EXPECT_EQ(f.l->hit({box.x, box.y}).kind, K::Minimap);
  EXPECT_EQ(f.l->hit({box.x + box.w - 0.01f, box.y + box.h - 0.01f}).kind, K::Minimap);
  EXPECT_NE(f.l->hit({box.x + box.w, box.y + 10}).kind, K::Minimap);
  EXPECT_NE(f.l->hit({box.x + 10, box.y + box.h}).kind, K::Minimap);
  f.l->filter_text = "zzz";
  f.l->update_visible();
  EXPECT_EQ(f.l->hit({box.x, box.y}).kind, K::Minimap) << "the box alone counts";
  f.l->filter_text.clear();
  f.l->update_visible();

  // Group name tabs: above the box, at most 260 × 26.
  f.l->saved.groups = {{"people", "#3b82f6", {"users"}}, {"wide", "#3b82f6", {"orders", "order_items"}}};
  // The box of users starts 18 above the card, so its tab covers y from -44 to -18. Of the four
  // heights tried, -31 and -44 hit, while -44.5 is above the tab and -10 is inside the box.
  EXPECT_EQ(f.at(0, -18 - 13), (Hit{K::Group, 0}));
  EXPECT_EQ(f.at(0, -18 - 26), (Hit{K::Group, 0}));
  EXPECT_EQ(f.at(0, -18 - 26.5f).kind, K::Canvas);
  EXPECT_EQ(f.at(0, -10).kind, K::Canvas) << "never inside the box";
  // This group spans orders and order_items, so its box is far wider than 260 and the cap decides.
  // The tab starts at 2000 - 22 = 1978: x = 2238 still hits and 2239 misses.
  EXPECT_EQ(f.at(2000 - 22 + 260, 2000 - 18 - 5), (Hit{K::Group, 1}));
  EXPECT_EQ(f.at(2000 - 22 + 261, 2000 - 18 - 5).kind, K::Canvas);
}

TEST(HitTest, RelationshipWithinFiveScreenUnits) {
  for (float zoom : {1.0f, 0.04f}) {
    SCOPED_TRACE(zoom);
    Fixed f(false, zoom);
    f.l->pan_x = -3000;
    f.l->pan_y = -3000;
    // The routes are computed from the tab's own cards and geometry, so the test finds the line
    // without fixing its place in numbers.
    auto rs = tavix::erd::canvas::routes(*f.l->model, *f.l->geoms, f.l->cards, *f.l->visible);
    // orders_user: orders (1) to users (0); the middle leg is vertical.
    ASSERT_TRUE(rs[0]);
    const auto& p = rs[0]->points;
    float x = p[1].first, y = (p[1].second + p[2].second) / 2;
    // The tolerance is constant on screen, so in world units it grows as the zoom falls: 5 at zoom
    // 1, 125 at zoom 0.04. The probes below lie 2% either side of it, for example at 122.5 and
    // 127.5.
    float reach = 5 / zoom;
    EXPECT_EQ(f.at(x + reach * 0.98f, y), (Hit{K::Edge, 0}));
    EXPECT_EQ(f.at(x + reach * 1.02f, y).kind, K::Canvas);
  }
}

TEST(Drags, TablesMoveAfterTheThresholdAndRoundHalvesAway) {
  Fixed f(false, 2);
  f.press(10, 10);
  EXPECT_EQ(f.l->drag.kind, Drag::Kind::Tables);
  EXPECT_EQ(f.l.h.selection_events, 1);
  f.move(10.5f, 10.5f);  // 2 screen units
  EXPECT_EQ(f.l->cards[0].x, 0);
  f.l->drag_end();
  // A press and release within the threshold counts as a click: nothing is stored and the layout
  // is not marked manual.
  EXPECT_TRUE(f.l.h.stored.empty());
  EXPECT_FALSE(f.l->saved.manual);

  f.press(10, 10);
  // This move takes the drag well past the threshold. The next one is measured from the press
  // point again, not from here: 12.5 - 10 = 2.5 gives 3, and 7.5 - 10 = -2.5 gives -3.
  f.move(40, 40);
  f.move(12.5f, 7.5f);  // d = (2.5, -2.5)
  EXPECT_EQ(f.l->cards[0].x, 3);
  EXPECT_EQ(f.l->cards[0].y, -3);
  f.l->drag_end();
  EXPECT_EQ(f.l->saved.positions["users"], (std::pair<float, float>{3, -3}));
  EXPECT_TRUE(f.l->saved.manual);
  EXPECT_EQ(f.l.h.stored.size(), 1u);
}

TEST(Drags, AMultiSelectionMovesTogether) {
  Fixed f;
  f.press(10, 10);
  f.press(2010, 2010, true);
  EXPECT_EQ(f.l->selection, (std::vector<std::string>{"users", "orders"}));
  f.l->drag_end();
  f.press(10, 10);  // already selected: the selection stays
  EXPECT_EQ(f.l->selection.size(), 2u);
  // The offset from the press is (100, 50), and both selected tables must move by it while
  // order_items stays where it is.
  f.move(110, 60);
  f.l->drag_end();
  EXPECT_EQ(f.l->saved.positions["users"], (std::pair<float, float>{100, 50}));
  EXPECT_EQ(f.l->saved.positions["orders"], (std::pair<float, float>{2100, 2050}));
  EXPECT_EQ(f.l->saved.positions["order_items"], (std::pair<float, float>{9000, 9000}));
  // Shift on a selected table takes it out.
  f.press(10 + 100, 10 + 50, true);
  EXPECT_EQ(f.l->selection, std::vector<std::string>{"orders"});
}

TEST(Drags, FocusModeWritesOnlyTheFocusLayout) {
  Fixed f;
  f.l->set_focus(std::string("users"));
  f.l.settle();
  // Counted after focus mode has settled, so a store made on entering it is not blamed on the
  // drag.
  auto stored = f.l.h.stored.size();
  auto main = f.l->saved;
  const auto& r = f.l->cards[0];
  // Copies, because r refers to the very card that the drag is about to move.
  float x0 = r.x, y0 = r.y;
  f.press(x0 + 10, y0 + 10);
  f.move(x0 + 60, y0 + 10);
  f.l->drag_end();
  EXPECT_EQ(f.l->focus_positions["users"], (std::pair<float, float>{x0 + 50, y0}));
  EXPECT_EQ(f.l->saved.positions, main.positions);
  EXPECT_FALSE(f.l->saved.manual);
  EXPECT_EQ(f.l.h.stored.size(), stored);
}

TEST(Drags, MarqueeSelectsOverlappingCardsOnly) {
  struct Case {
    const char* name;
    Pt from, to;
    std::vector<std::string> selected;
  };
  // Touching is not enough here: a marquee ending at x = 200 leaves users out, although a pointer
  // at that edge hits the card. The marquee to 2300 covers orders, which ends at 2200, but not
  // order_items at 9000.
  const Case cases[] = {
      {"touching the right edge only", {300, 100}, {200, 0}, {}},
      {"touching the bottom edge only", {300, 150}, {0, 250}, {}},
      {"overlapping by one unit", {300, 100}, {199, 0}, {"users"}},
      {"around two cards", {-50, -50}, {2300, 2300}, {"users", "orders"}},
      {"over nothing", {500, 500}, {600, 600}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixed f;
    // No case expects this table back, so the marquee replaces the old selection even though shift
    // is held.
    f.l->selection = {"order_items"};
    f.press(c.from.first, c.from.second, true);
    ASSERT_EQ(f.l->drag.kind, Drag::Kind::Marquee);
    f.move(c.to.first, c.to.second);
    auto frame = f.l->frame(tavix::theme::Ui{});
    ASSERT_TRUE(frame.marquee);
    f.l->drag_end();
    EXPECT_EQ(f.l->selection, c.selected);
    EXPECT_EQ(f.l.h.selection_events, 0);
  }
}

TEST(Drags, ClicksAndPans) {
  Fixed f;
  f.l->selection = {"users"};
  f.l->selected_edge = 0;
  // A press on empty canvas starts as a pan. Released without moving, it acts as a click that
  // clears the selection and the edge and stores nothing.
  f.press(800, 500);
  f.l->drag_end();
  EXPECT_TRUE(f.l->selection.empty());
  EXPECT_FALSE(f.l->selected_edge);
  EXPECT_EQ(f.l.h.selection_events, 1);
  EXPECT_TRUE(f.l.h.stored.empty());

  // A drag on empty canvas pans and keeps the selection.
  f.l->selection = {"users"};
  f.press(800, 500);
  // Moving the pointer 40 window units right at zoom 1 lowers the pan by 40, from -100 to -140, so
  // the world follows the pointer.
  f.l->drag_update({f.win(800, 500).first + 40, f.win(800, 500).second});
  EXPECT_FLOAT_EQ(f.l->pan_x, -140);
  f.l->drag_end();
  EXPECT_EQ(f.l->selection.size(), 1u);
  EXPECT_EQ(f.l.h.stored.size(), 1u);

  // The middle button pans over a note, and space turns a press into a pan.
  f.l->saved.notes = {{"n", 400, 400, 200, "#ffcc00"}};
  f.press(410, 410, false, 1, Press::Button::Middle);
  EXPECT_EQ(f.l->drag.kind, Drag::Kind::Pan);
  f.l->drag_end();
  f.l->space_down = true;
  // The point is on the header of users, where a plain press would start a table drag.
  f.press(10, 10);
  EXPECT_EQ(f.l->drag.kind, Drag::Kind::Pan);
  EXPECT_EQ(f.l->cursor(), tavix::erd::Cursor::OpenHand);
  f.l->drag_end();
}

TEST(Drags, NotesMoveWithoutRoundingAndPersistEvenUnmoved) {
  Fixed f;
  f.l->saved.notes = {{"n", 400, 400, 200, "#ffcc00"}};
  f.press(410, 410);
  EXPECT_EQ(f.l->drag.kind, Drag::Kind::Note);
  f.l->drag_end();
  EXPECT_EQ(f.l.h.stored.size(), 1u);
  f.press(410, 410);
  f.move(410.25f, 420);
  // Tables snap to whole units but notes do not: 400 + 0.25 is kept as it is.
  EXPECT_FLOAT_EQ(f.l->saved.notes[0].x, 400.25f);
  f.l->saved.notes.clear();  // deleted meanwhile
  // The drag still refers to a note that is gone, so the update must cope with the empty list. The
  // release after it stores all the same.
  f.move(500, 500);
  f.l->drag_end();
  EXPECT_EQ(f.l.h.stored.size(), 2u);
}

TEST(Drags, LinkTargets) {
  struct Case {
    const char* name;
    float x, y;
    std::optional<std::size_t> table, column;
  };
  // A target column is the column's index in the table, not its place on the card: the first row
  // drawn for orders is column 1. A column of the source table is a valid target, while its header
  // is not.
  const Case cases[] = {
      {"the source header", 10, 10, std::nullopt, std::nullopt},
      {"a source column row", 10, 34 + 22 + 2, 0, 1},
      {"another table's header", 2010, 2010, 1, std::nullopt},
      {"another table's more row", 2010, 2000 + 60, 1, std::nullopt},
      {"another table's column", 2010, 2040, 1, 1},
      {"empty canvas", 800, 800, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixed f(true);
    f.press(205, 40);  // the handle of users' first row
    ASSERT_EQ(f.l->drag.kind, Drag::Kind::Link);
    EXPECT_EQ(f.l->cursor(), tavix::erd::Cursor::Crosshair);
    f.move(c.x, c.y);
    EXPECT_EQ(f.l->drag.target_table, c.table);
    EXPECT_EQ(f.l->drag.target_column, c.column);
    f.l->drag_end();
    if (c.table) {
      // Source and target are written as table.column, with "-" for a link to the table as a
      // whole: dropping on the header of orders gives "link 0.0>1.-".
      std::string call = "link 0.0>" + std::to_string(*c.table) + "." + (c.column ? std::to_string(*c.column) : "-");
      EXPECT_EQ(f.fake->calls, std::vector<std::string>{call});
    } else {
      EXPECT_TRUE(f.fake->calls.empty());
    }
  }
}

TEST(Drags, DoubleClicksAndRows) {
  Fixed f;
  f.press(10, 10, false, 2);
  EXPECT_EQ(f.l->focus, "users");
  EXPECT_EQ(f.l->drag.kind, Drag::Kind::None);
  // The focus layout may move the card, so the second double click reads its place after settling.
  f.l.settle();
  const auto& r = f.l->cards[0];
  f.press(r.x + 10, r.y + 10, false, 2);
  EXPECT_FALSE(f.l->focus);

  Fixed rows;
  rows.press(2010, 2000 + 60);
  EXPECT_TRUE(rows.l->expanded.count("orders"));
  EXPECT_TRUE(rows.l->needs_layout);
  // Expanding has just set needs_layout and the cards have not been laid out again, so the same
  // point still hits the more row and collapses it.
  rows.press(2010, 2000 + 60);
  EXPECT_FALSE(rows.l->expanded.count("orders"));

  Fixed designer(true);
  designer.press(2010, 2000 + 80);
  // The fraction is dropped rather than rounded in the recorded call: 650.6 arrives as 650.
  designer.press(700.4f, 650.6f, false, 2);
  EXPECT_EQ(designer.fake->calls, (std::vector<std::string>{"add_column orders", "new_table 700 650"}));
  // Outside designer mode the add row and a canvas double click do nothing of the designer's.
  Fixed plain;
  plain.press(700, 650, false, 2);
  EXPECT_EQ(plain.l->drag.kind, Drag::Kind::Pan);
}

TEST(Drags, EdgeClickSelectsAndDoubleClickJumps) {
  Fixed f;
  f.l->pan_x = -3000;
  f.l->pan_y = -3000;
  auto rs = tavix::erd::canvas::routes(*f.l->model, *f.l->geoms, f.l->cards, *f.l->visible);
  const auto& p = rs[0]->points;
  float x = p[1].first, y = (p[1].second + p[2].second) / 2;
  f.l->selection = {"orders"};
  f.press(x, y);
  // An edge and tables are not selected together: picking the line clears the table selection.
  EXPECT_EQ(f.l->selected_edge, 0u);
  EXPECT_TRUE(f.l->selection.empty());
  f.press(x, y, false, 2);
  // The line runs from orders to users, and the jump selects the table at its referenced end and
  // starts an animation towards it.
  EXPECT_EQ(f.l->selection, std::vector<std::string>{"users"});
  EXPECT_TRUE(f.l->anim);
}

TEST(Drags, HoverFollowsThePointerUntilItLeaves) {
  Fixed f;
  f.l->on_hover(f.win(10, 10));
  EXPECT_EQ(f.l->hover, (Hit{K::Table, 0}));
  EXPECT_EQ(f.l->cursor(), tavix::erd::Cursor::PointingHand);
  f.press(10, 10);
  f.l->on_hover(f.win(800, 800));
  EXPECT_EQ(f.l->hover, (Hit{K::Table, 0})) << "ignored while dragging";
  f.l->drag_end();
  f.l->hover_exit();
  EXPECT_EQ(f.l->hover, Hit{});
  // Leaving must clear the stored pointer as well as the hover.
  EXPECT_FALSE(f.l->pointer);
  EXPECT_EQ(f.l->cursor(), tavix::erd::Cursor::Arrow);
}

}  // namespace
