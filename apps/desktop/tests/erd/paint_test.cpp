// The painter on a recording surface: grid, culling, level of detail, lit
// and dropped relationships, dimming, labels and the paint time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "erd/model/canvas/frame.hpp"
#include "erd_fixture.hpp"
#include "recording_surface.hpp"

namespace {

using erd_test::Harness;
using erd_test::loaded;
using erd_test::Op;
using erd_test::RecordingSurface;
using tavix::erd::Hit;
using tavix::erd::canvas::Frame;
using tavix::erd::canvas::RectF;

/// The shop diagram laid out, with a 1200 × 800 canvas.
struct Painted {
  Harness h;
  std::unique_ptr<tavix::erd::ErdTab> tab;
  tavix::theme::Ui ui;
  Painted() {
    tab = loaded(h, erd_test::shop());
    *tab->canvas_bounds = {0, 0, 1200, 800};
    tab->render(ui);
  }
  RecordingSurface paint(float zoom) {
    tab->zoom = zoom;
    Frame f = tab->frame(ui);
    RecordingSurface s;
    tavix::erd::canvas::paint(s, {0, 0, 1200, 800}, f);
    return s;
  }
  /// The stroke ops that are relationship paths (more than one segment).
  static std::vector<const Op*> paths(const RecordingSurface& s) {
    std::vector<const Op*> out;
    for (const auto* o : s.of(Op::StrokeOp))
      if (o->path.segs.size() > 1) out.push_back(o);
    return out;
  }
};

TEST(Paint, GridStepDoublesBelowSixteenPixels) {
  EXPECT_EQ(tavix::erd::canvas::grid_step(1), 24);
  EXPECT_EQ(tavix::erd::canvas::grid_step(0.5f), 48);
  EXPECT_EQ(tavix::erd::canvas::grid_step(0.2f), 96);
  Painted p;
  p.tab->pan_x = p.tab->pan_y = 0;
  auto s = p.paint(1);
  // Dots: quads of 1.6 × 1.6 at zoom 1; (1200/24 + 1) × (800/24 + 1) of them, rounded per axis.
  std::size_t dots = std::count_if(s.ops.begin(), s.ops.end(),
                                   [](const Op& o) { return o.kind == Op::QuadOp && std::abs(o.r.w - 1.6f) < 1e-4f; });
  EXPECT_EQ(dots, std::size_t(51 * 35));
}

TEST(Paint, CardsOutsideTheViewAreCulled) {
  Painted p;
  p.tab->pan_x = p.tab->cards[0].x - 1200 - 39;  // card 0 starts 39 px right of the view: within the margin
  p.tab->pan_y = p.tab->cards[0].y;
  p.tab->zoom = 1;
  auto near = p.paint(1);
  EXPECT_TRUE(near.text_op("users"));
  p.tab->pan_x = p.tab->cards[0].x - 1200 - 41;
  for (auto& c : p.tab->cards)
    if (&c != &p.tab->cards[0]) c.x = 1e6f;
  auto far = p.paint(1);
  EXPECT_FALSE(far.text_op("users"));
}

TEST(Paint, LevelOfDetail) {
  struct Case {
    float zoom;
    bool title, badge_rows, markers, shadows;
  };
  const Case cases[] = {
      {0.25f, false, false, true, false},  {0.3f, true, false, true, false}, {0.42f, true, true, true, true},
      {0.19f, false, false, false, false}, {1.0f, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    Painted p;
    auto b = *p.tab->content_bounds();
    p.tab->pan_x = b.x - 10;
    p.tab->pan_y = b.y - 10;
    auto s = p.paint(c.zoom);
    EXPECT_EQ(s.text_op("users") != nullptr, c.title);
    EXPECT_EQ(s.text_op("email") != nullptr, c.badge_rows);
    // Card shadows: the minimap box's own shadow is not one.
    auto shadows = s.of(Op::ShadowOp);
    bool card_shadows =
        std::any_of(shadows.begin(), shadows.end(), [](const Op* o) { return o->r.w != 200 || o->r.h != 136; });
    EXPECT_EQ(card_shadows, c.shadows);
    // Markers are the short single-segment strokes.
    bool markers = std::any_of(s.ops.begin(), s.ops.end(),
                               [](const Op& o) { return o.kind == Op::StrokeOp && o.path.segs.size() == 1; });
    EXPECT_EQ(markers, c.markers);
  }
}

// Below zoom 0.2 a card is blocks at whole pixels (border, body, header
// tint, colour band) without rows, and relationships are hairlines of
// straight horizontal and vertical segments; from 0.2 on cards and lines
// are drawn in full.
TEST(Paint, FarZoomSimplifiesCardsAndLines) {
  for (float zoom : {0.1f, 0.19f, 0.2f, 0.3f, 1.0f}) {
    SCOPED_TRACE(zoom);
    const bool far = zoom < 0.2f;
    Painted p;
    auto b = *p.tab->content_bounds();
    p.tab->pan_x = b.x - 10;
    p.tab->pan_y = b.y - 10;
    auto s = p.paint(zoom);
    auto blocks = s.of(Op::BlockOp);
    auto hairs = s.of(Op::HairOp);
    EXPECT_EQ(!hairs.empty(), far);
    EXPECT_EQ(Painted::paths(s).empty(), far);
    for (const auto* h : hairs) {
      float x = h->path.x0, y = h->path.y0;
      for (const auto& seg : h->path.segs) {
        EXPECT_FALSE(seg.curve);
        EXPECT_TRUE(seg.x == x || seg.y == y);
        x = seg.x, y = seg.y;
      }
    }
    const auto& geoms = *p.tab->geoms;
    for (std::size_t i = 0; i < p.tab->cards.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& r = p.tab->cards[i];
      const float sx = (r.x - p.tab->pan_x) * zoom, sy = (r.y - p.tab->pan_y) * zoom;
      const float sw = r.w * zoom, sh = r.h * zoom;
      auto inside = [&](const Op* o) {
        return o->r.x >= sx - 1 && o->r.y >= sy - 1 && o->r.x + o->r.w <= sx + sw + 1 && o->r.y + o->r.h <= sy + sh + 1;
      };
      // The card's outer block at whole pixels, and its colour band below the border.
      const float x = std::round(sx), y = std::round(sy);
      auto outer = std::find_if(blocks.begin(), blocks.end(), [&](const Op* o) {
        return o->r.x == x && o->r.y == y && o->r.w == std::round(sx + sw) - x && o->r.h == std::round(sy + sh) - y;
      });
      EXPECT_EQ(outer != blocks.end(), far);
      auto band = std::find_if(blocks.begin(), blocks.end(),
                               [&](const Op* o) { return o->r.y == y + 1 && o->color == geoms[i].color && inside(o); });
      EXPECT_EQ(band != blocks.end(), far);
      // Full cards draw a body quad of the card's size; far ones no quad
      // inside the card but the grid's dots.
      std::size_t quads = 0, bodies = 0;
      for (const auto* o : s.of(Op::QuadOp)) {
        if (o->r.w > 1.7f && inside(o)) ++quads;
        if (std::abs(o->r.x - sx) < 1e-3f && std::abs(o->r.y - sy) < 1e-3f && std::abs(o->r.w - sw) < 1e-3f &&
            std::abs(o->r.h - sh) < 1e-3f)
          ++bodies;
      }
      EXPECT_EQ(quads == 0, far);
      EXPECT_EQ(bodies, far ? 0u : 1u);
    }
  }
}

TEST(Paint, HoveredForeignKeyColumnLightsItsRelationshipLast) {
  Painted p;
  auto b = *p.tab->content_bounds();
  p.tab->pan_x = b.x - 10;
  p.tab->pan_y = b.y - 10;
  // orders (table 1), row 1: user_id.
  p.tab->hover = Hit{Hit::Kind::Column, 1, 1};
  auto s = p.paint(1);
  auto paths = Painted::paths(s);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths.back()->color, p.ui.palette.accent());
  EXPECT_FLOAT_EQ(paths.back()->width, 2.1f);
  // Both ends' columns are marked: accent quads at alpha 0.16 on two cards.
  std::size_t marks = std::count_if(s.ops.begin(), s.ops.end(), [&](const Op& o) {
    return o.kind == Op::QuadOp && o.color.a == 0.16f && o.color.h == p.ui.palette.accent().h && o.r.h == 22;
  });
  EXPECT_EQ(marks, 2u);
}

TEST(Paint, DroppedRelationshipDashedInDanger) {
  Painted p;
  auto ov = std::make_shared<tavix::erd::Overlay>();
  ov->edges[{"orders", "orders_user"}] = tavix::erd::St::Dropped;
  p.tab->overlay = ov;
  auto b = *p.tab->content_bounds();
  p.tab->pan_x = b.x - 10;
  p.tab->pan_y = b.y - 10;
  auto s = p.paint(1);
  auto paths = Painted::paths(s);
  auto dropped = std::find_if(paths.begin(), paths.end(), [](const Op* o) { return o->dashed; });
  ASSERT_NE(dropped, paths.end());
  EXPECT_EQ((*dropped)->color, p.ui.palette.danger());
  EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const Op* o) { return o->dashed; }), 1);
}

TEST(Paint, FocusDimsOutsideTheNeighbourhood) {
  Painted p;
  auto b = *p.tab->content_bounds();
  p.tab->pan_x = b.x - 10;
  p.tab->pan_y = b.y - 10;
  p.tab->focus = "order_items";  // neighbours: order_items, orders
  auto s = p.paint(1);
  auto users = s.text_op("users");
  auto orders = s.text_op("orders");
  ASSERT_TRUE(users && orders);
  EXPECT_NEAR(users->color.a, p.ui.palette.text().a * 0.28f, 1e-5);
  EXPECT_FLOAT_EQ(orders->color.a, p.ui.palette.text().a);
  // orders → users leaves the neighbourhood: 15 % of its alpha.
  auto paths = Painted::paths(s);
  float base = 0.55f;
  bool faded =
      std::any_of(paths.begin(), paths.end(), [&](const Op* o) { return std::abs(o->color.a - base * 0.15f) < 1e-5; });
  EXPECT_TRUE(faded);
}

TEST(Paint, RelationshipLabels) {
  tavix_core::erd::ErdEdge e;
  e.on_delete = "restrict";
  EXPECT_EQ(tavix::erd::canvas::edge_label(e), "(new) \xC2\xB7 N : 1");
  e.name = "fk";
  e.one_to_one = true;
  e.on_delete = "CASCADE";
  EXPECT_EQ(tavix::erd::canvas::edge_label(e), "fk \xC2\xB7 1 : 1 \xC2\xB7 ON DELETE CASCADE");
  // With a relationship selected and another hovered, only the hovered one's label shows.
  Painted p;
  auto b = *p.tab->content_bounds();
  p.tab->pan_x = b.x - 10;
  p.tab->pan_y = b.y - 10;
  p.tab->selected_edge = 0;
  p.tab->hover = Hit{Hit::Kind::Edge, 1, 0};
  auto s = p.paint(1);
  EXPECT_TRUE(s.text_op("items_order \xC2\xB7 N : 1"));
  EXPECT_FALSE(s.text_op("orders_user \xC2\xB7 N : 1"));
}

TEST(Paint, PaintTimeIsSmoothed) {
  Painted p;
  *p.tab->paint_ms = 0;
  p.paint(1);
  double first = *p.tab->paint_ms;
  EXPECT_GT(first, 0);
  *p.tab->paint_ms = 100;
  p.paint(1);
  EXPECT_LT(*p.tab->paint_ms, 100);
  EXPECT_GE(*p.tab->paint_ms, 85);
}

}  // namespace
