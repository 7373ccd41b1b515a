// Notes and the overlays above the cards on a recording surface: note
// heights, link preview, rubber band, name tooltip and minimap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "erd/model/canvas/frame.hpp"
#include "erd_fixture.hpp"
#include "home_environment.hpp"
#include "recording_surface.hpp"

namespace {

using erd_test::Laid;
using erd_test::Op;
using erd_test::RecordingSurface;
using tavix::erd::Drag;
using tavix::erd::Hit;
using tavix::erd::canvas::note_h;
using tavix_core::erd::ErdNote;

// Registered during static initialisation, so the temporary home is in place before any scene is
// built; GoogleTest owns and deletes it.
const auto* const kHome = testing::AddGlobalTestEnvironment(new tavix_test::TempHomeEnvironment);

TEST(Notes, Height) {
  struct Case {
    const char* name;
    std::string text;
    float w;
    float height;
  };
  // The heights follow max(40, 18 * lines + 20): one line gives 38, raised to 40; two give 56 and
  // three 74. At width 120 a line holds 15 characters, so a 16th starts a second line.
  const Case cases[] = {
      {"empty", "", 200, 40},
      {"60 characters at width 200 wrap to 3 lines", std::string(60, 'x'), 200, 74},
      {"a letter and a newline are two lines", "a\n", 200, 56},
      {"two newlines are three lines", "\n\n", 200, 74},
      {"width 100 counts as 120: 15 characters fit", std::string(15, 'x'), 100, 40},
      {"a carriage return is a character", std::string(15, 'x') + "\r", 100, 56},
      {"characters, not bytes",
       [] {
         // Each é is two bytes. Counting the 30 bytes would give two lines and 56 instead of 40.
         std::string s;
         for (int i = 0; i < 15; ++i) s += "\xC3\xA9";
         return s;
       }(),
       100, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(note_h(ErdNote{c.text, 0, 0, c.w, "#ffcc00"}), c.height);
  }
  // A width that is not a number still wraps at 8 characters a line.
  EXPECT_FLOAT_EQ(note_h(ErdNote{std::string(9, 'x'), 0, 0, std::nanf(""), "#ffcc00"}), 56);
}

/// The shop diagram at zoom 1 with the cards at fixed places.
struct Scene {
  Laid l;
  tavix::theme::Ui ui;
  Scene() {
    // Replaces the computed layout. The third card is far outside the 1200 × 800 canvas, so only
    // the minimap can show it.
    l->cards = {{0, 0, 200, 150}, {400, 0, 200, 150}, {5000, 5000, 200, 150}};
    // With zoom 1 this makes window = world + 50, the offset behind the expected numbers below.
    l->pan_x = l->pan_y = -50;
    l->zoom = 1;
  }
  // Builds the frame from the tab's present state and records it on a new surface, so change the
  // tab first and paint afterwards.
  RecordingSurface paint() {
    RecordingSurface s;
    tavix::erd::canvas::paint(s, {0, 0, 1200, 800}, l->frame(ui));
    return s;
  }
  const tavix::theme::Palette& p() const { return ui.palette; }
};

TEST(Notes, BodyTextAndPlaceholder) {
  Scene sc;
  // Three notes for three rules: two lines of text, an empty note whose colour does not parse, and
  // one narrower than the minimum width.
  sc.l->saved.notes = {{"first\nsecond", 100, 300, 200, "#22c55e"},
                       {"", 400, 300, 300, "not a colour"},
                       {"x", 800, 300, 100, "#22c55e"}};
  auto s = sc.paint();
  const Op* first = s.text_op("first");
  const Op* second = s.text_op("second");
  ASSERT_TRUE(first && second);
  // Lines are 18 apart, and the text starts 10 inside the note's left edge at 100 + 50 = 150.
  EXPECT_FLOAT_EQ(second->r.y - first->r.y, 18);
  EXPECT_FLOAT_EQ(first->r.x, 150 + 10);
  EXPECT_EQ(first->color, sc.p().text());
  const Op* hint = s.text_op("Double-click to write\xE2\x80\xA6");
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->color, sc.p().text_dim());
  // The body: c's hue, lightness 0.22 on a dark theme, 0.9 on a light one.
  bool dark = sc.p().bg_app().l < 0.5f;
  auto c = tavix::theme::parse_hex("#22c55e");
  // World (100, 300) is window (150, 350); position and width together pick out the first note's
  // body.
  auto body = std::find_if(s.ops.begin(), s.ops.end(), [](const Op& o) {
    return o.kind == Op::QuadOp && o.r.x == 150 && o.r.y == 350 && o.r.w == 200;
  });
  ASSERT_NE(body, s.ops.end());
  EXPECT_FLOAT_EQ(body->color.h, c.h);
  EXPECT_FLOAT_EQ(body->color.l, dark ? 0.22f : 0.9f);
  // A dark theme also halves the saturation.
  EXPECT_FLOAT_EQ(body->color.s, dark ? c.s / 2 : c.s);
  // The narrow note is drawn 120 wide.
  EXPECT_TRUE(std::any_of(s.ops.begin(), s.ops.end(),
                          [](const Op& o) { return o.kind == Op::QuadOp && o.r.x == 850 && o.r.w == 120; }));

  // The edited note's text is left out; below zoom 0.25 no text is drawn.
  sc.l->zoom = 1;
  auto f = sc.l->frame(sc.ui);
  // Set on the frame, not on the tab. Only note 0 loses its text; the empty note still shows its
  // hint.
  f.editing_note = 0;
  RecordingSurface edited;
  tavix::erd::canvas::paint(edited, {0, 0, 1200, 800}, f);
  EXPECT_FALSE(edited.text_op("first"));
  EXPECT_TRUE(edited.text_op("Double-click to write\xE2\x80\xA6"));
  // At exactly 0.25 the text is already gone.
  sc.l->zoom = 0.25f;
  EXPECT_FALSE(sc.paint().text_op("first"));
}

TEST(Overlays, LinkPreview) {
  struct Case {
    const char* name;
    std::optional<std::size_t> table, column;
    std::pair<float, float> to;   // the pointer, world
    std::pair<float, float> end;  // expected window end point
  };
  // A table target ends at its header's middle, 50 + 34 / 2 = 67, at x = 400 + 50. A column target
  // ends at its row's centre, 50 + 34 + 22 + 11 = 117 for row 1. Neither end depends on where the
  // pointer is over the target.
  const Case cases[] = {
      // users' right edge at the first row's centre is (200, 45); window + 50.
      {"no target: the pointer", std::nullopt, std::nullopt, {300, 300}, {350, 350}},
      {"a table right of the source: its left edge at the header's middle", 1, std::nullopt, {450, 20}, {450, 67}},
      {"a column of the source: its left edge", 0, 1, {100, 60}, {50, 50 + 34 + 22 + 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene sc;
    // Sets the drag directly, without mouse events, so only the painting is tested.
    sc.l->drag.kind = Drag::Kind::Link;
    sc.l->drag.source_table = 0;
    sc.l->drag.source_column = 0;
    sc.l->drag.current = c.to;
    sc.l->drag.target_table = c.table;
    sc.l->drag.target_column = c.column;
    auto s = sc.paint();
    auto strokes = s.of(Op::StrokeOp);
    // Relationships are strokes too; the preview is told apart by being dashed, 2 wide and
    // starting with a cubic segment.
    const Op* curve = nullptr;
    for (const auto* o : strokes)
      if (o->dashed && o->width == 2 && !o->path.segs.empty() && o->path.segs[0].cubic) curve = o;
    ASSERT_TRUE(curve);
    auto colour = c.table ? sc.p().success() : sc.p().accent();
    EXPECT_EQ(curve->color, colour);
    // The start stays at the source row whatever the target: x = 200 + 50, y = 50 + 34 + 11 = 95.
    EXPECT_FLOAT_EQ(curve->path.x0, 250);
    EXPECT_FLOAT_EQ(curve->path.y0, 50 + 34 + 11);
    EXPECT_FLOAT_EQ(curve->path.segs[0].x, c.end.first);
    EXPECT_FLOAT_EQ(curve->path.segs[0].y, c.end.second);
    // The end dot: hollow without a target, filled with one.
    auto dot = std::find_if(s.ops.begin(), s.ops.end(), [&](const Op& o) {
      return o.kind == Op::QuadOp && o.r.w == 10 && o.r.x == c.end.first - 5 && o.r.y == c.end.second - 5;
    });
    ASSERT_NE(dot, s.ops.end());
    EXPECT_EQ(dot->color, c.table ? sc.p().success() : sc.p().bg_elevated());
    // A target is ringed 3 px outside its card.
    bool ring = std::any_of(s.ops.begin(), s.ops.end(),
                            [&](const Op& o) { return o.kind == Op::QuadOp && o.width == 2 && o.r.w == 206; });
    // The ring is 200 + 2 * 3 = 206 wide.
    EXPECT_EQ(ring, c.table.has_value());
  }
}

TEST(Overlays, RubberBandTooltipAndMinimap) {
  Scene sc;
  sc.l->drag.kind = Drag::Kind::Marquee;
  // Drags leftwards, so the band has to be normalised: x runs from -10 to 10 and y from 20 to 120,
  // which gives window (40, 70) and a size of 20 × 100.
  sc.l->drag.start = {10, 20};
  sc.l->drag.current = {-10, 120};
  auto s = sc.paint();
  auto band = std::find_if(s.ops.begin(), s.ops.end(), [](const Op& o) {
    return o.kind == Op::QuadOp && o.r.x == 40 && o.r.y == 70 && o.r.w == 20 && o.r.h == 100;
  });
  ASSERT_NE(band, s.ops.end());
  EXPECT_FLOAT_EQ(band->color.a, 0.08f);

  // The name tooltip below zoom 0.42, next to the pointer.
  for (float zoom : {0.4f, 0.42f}) {
    SCOPED_TRACE(zoom);
    Scene t;
    t.l->zoom = zoom;
    t.l->hover = Hit{Hit::Kind::Table, 1};
    // In window coordinates, so the tooltip's offset from it does not scale with the zoom.
    t.l->pointer = {300, 300};
    auto out = t.paint();
    // The card's title may also read "orders"; the fixed font size of 12.5 marks the tooltip.
    const Op* name = nullptr;
    for (const auto* o : out.of(Op::TextOp))
      if (o->text == "orders" && o->font.px == 12.5f) name = o;
    EXPECT_EQ(name != nullptr, zoom < 0.42f);
    if (name) {
      EXPECT_FLOAT_EQ(name->r.x, 300 + 14 + 9);
      EXPECT_FLOAT_EQ(name->r.y, 300 - 30);
    }
  }

  // The minimap draws the far table too, and clips the view box to itself.
  auto clips = s.of(Op::ClipOp);
  // Uses the first painting, s; the box and mapping are still those of its tab.
  auto box = sc.l->minimap_box();
  auto clip = std::find_if(clips.begin(), clips.end(), [&](const Op* o) { return o->r.x == box.x && o->r.w == 200; });
  ASSERT_NE(clip, clips.end());
  auto m = *sc.l->minimap_map();
  // Maps the far card's left edge, world x = 5000, into the minimap: subtract the bounds' origin,
  // scale, then add the map's offset.
  float fx = m.ox + (5000 - m.bx) * m.scale;
  EXPECT_TRUE(std::any_of(s.ops.begin(), s.ops.end(), [&](const Op& o) {
    return o.kind == Op::QuadOp && std::abs(o.r.x - fx) < 1e-3 && std::abs(o.color.a - 0.75f) < 1e-6;
  }));
  // At zoom 1 the canvas shows 1200 world units, so the view box is 1200 times the minimap's scale
  // wide.
  auto view = std::find_if(s.ops.begin(), s.ops.end(), [&](const Op& o) {
    return o.kind == Op::QuadOp && o.width == 1.5f && std::abs(o.r.w - 1200 * m.scale) < 1e-3;
  });
  ASSERT_NE(view, s.ops.end());
  EXPECT_EQ(view->color, (tavix::theme::Hsla{sc.p().accent().h, sc.p().accent().s, sc.p().accent().l, 0.1f}));
}

}  // namespace
