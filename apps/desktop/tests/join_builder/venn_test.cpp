// The Venn pictures: crossing angle, arcs, regions, labels, the CROSS
// picture, and what a grabbed picture actually shows per kind.

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include <cmath>
#include <numbers>

#include "join_builder/venn.hpp"
#include "theme/themes.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::join_builder {
namespace {

using theme::PaletteEntry;
// Checks the Venn pictures from the geometry up to the painted pixels. venn_sizes gives the
// radius, the centres and the crossing angle, from which arc and region build closed outlines.
// venn_labels and cross_picture place the texts, lines and dots. These are compared as plain
// values, and the last test paints the widget and reads pixels back to show that the fills reach
// the screen. Two sizes are used throughout, a large picture with names and a small one without.
constexpr double kPi = std::numbers::pi;

double dist(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TEST(Venn, CrossingAngleAndArcSteps) {
  const VennSizes s = venn_sizes(280, 150, true);
  EXPECT_DOUBLE_EQ(s.r, 66);
  EXPECT_NEAR(s.alpha * 180 / kPi, 58.33, 0.01);
  // For these circles half the distance over the radius is 1.5, where acos gives no number, so
  // this case needs an answer of its own.
  EXPECT_DOUBLE_EQ(crossing_angle(10, 30), 0) << "circles apart do not cross";
  struct Case {
    const char* name;
    double from, to;
    std::size_t points;
  };
  // The counts fit 48 steps per half turn, rounded up. The short arc spans 116.66 degrees, or 31.1
  // steps, so it takes 32. The long one spans 243.34 degrees, or 64.9 steps, so it takes 65. There
  // is one more point than steps, as both ends are included.
  const Case cases[] = {
      {"short arc: 32 steps", -s.alpha, s.alpha, 33},
      {"long arc: 65 steps", s.alpha, 2 * kPi - s.alpha, 66},
      {"long arc backwards", kPi - s.alpha, s.alpha - kPi, 66},
      {"tiny arc: at least 4 steps", 0, 0.01, 5},
      {"half turn: 48 steps", 0, kPi, 49},
  };
  for (const auto& c : cases) {
    auto points = arc(QPointF(10, 20), 5, c.from, c.to);
    // Stops the test on a wrong count, since front() and back() below need a filled list.
    ASSERT_EQ(points.size(), c.points) << c.name;
    EXPECT_NEAR(points.front().x(), 10 + 5 * std::cos(c.from), 1e-9) << c.name;
    EXPECT_NEAR(points.back().y(), 20 + 5 * std::sin(c.to), 1e-9) << c.name << ": both ends included";
  }
}

TEST(Venn, RegionsLieInTheirCirclesAndClose) {
  for (auto [w, h] : {std::pair{280.0, 150.0}, std::pair{64.0, 38.0}}) {
    const VennSizes s = venn_sizes(w, h, w > 100);
    // Not zero, so that a region which ignores its origin fails the checks.
    const QPointF origin(3, 4);
    const QPointF lc(origin.x() + s.lx, origin.y() + s.cy), rc(origin.x() + s.rx, origin.y() + s.cy);
    const double eps = 1e-6;
    struct Case {
      Region region;
      std::size_t points;
      bool in_left, in_right;  // inside (true) or outside (false) each circle
    };
    // The outer regions join a long arc of 66 points and a short one of 33, which makes 99. The
    // middle joins two short arcs, which makes 66.
    for (const Case& c : {Case{Region::AOnly, 99, true, false}, Case{Region::Middle, 66, true, true},
                          Case{Region::BOnly, 99, false, true}}) {
      auto poly = region(s, c.region, origin);
      ASSERT_EQ(poly.size(), c.points);
      for (const auto& p : poly) {
        auto placed = [&](QPointF centre, bool inside) {
          // Each outline point lies on one of the circles, so an exact comparison would fail on
          // rounding.
          return inside ? dist(p, centre) <= s.r + eps : dist(p, centre) >= s.r - eps;
        };
        EXPECT_TRUE(placed(lc, c.in_left));
        EXPECT_TRUE(placed(rc, c.in_right));
      }
      EXPECT_LT(dist(poly.front(), poly.back()), 1e-6) << "the two arcs meet at the crossing points";
    }
  }
}

TEST(Venn, FilledRegionsAndLabelColoursPerKind) {
  struct Case {
    JoinKind kind;
    std::array<bool, 3> regions;
  };
  // The flags stand for A only, the middle and B only, in that order. CROSS fills none of them.
  const Case cases[] = {
      {JoinKind::Inner, {false, true, false}},    {JoinKind::Left, {true, true, false}},
      {JoinKind::Right, {false, true, true}},     {JoinKind::Full, {true, true, true}},
      {JoinKind::LeftAnti, {true, false, false}}, {JoinKind::RightAnti, {false, false, true}},
      {JoinKind::FullAnti, {true, false, true}},  {JoinKind::Cross, {false, false, false}},
  };
  auto tone = [](bool on) { return on ? PaletteEntry::Text : PaletteEntry::TextMuted; };
  for (const auto& c : cases) {
    EXPECT_EQ(filled(c.kind), c.regions) << static_cast<int>(c.kind);
    // CROSS has two labels and no counts, so the indexes below would run past its end.
    if (c.kind == JoinKind::Cross) continue;
    auto labels = venn_labels(c.kind, std::pair{"orders", "customers"}, RegionCounts{12, 340, 0}, 280, 150);
    ASSERT_EQ(labels.size(), 5u);
    // The two names come first, then the three counts. A name follows its own outer region, so on
    // INNER both names are muted and only the middle count stands out.
    EXPECT_EQ(labels[0].color, tone(c.regions[0]));
    EXPECT_EQ(labels[1].color, tone(c.regions[2]));
    EXPECT_EQ(labels[2].color, tone(c.regions[0]));
    EXPECT_EQ(labels[3].color, tone(c.regions[1]));
    EXPECT_EQ(labels[4].color, tone(c.regions[2]));
  }
}

TEST(Venn, LabelsOfTheInnerPictureWithCounts) {
  const VennSizes s = venn_sizes(280, 150, true);
  const double left = s.lx - 0.45 * s.r, right = s.rx + 0.45 * s.r;
  auto labels = venn_labels(JoinKind::Inner, std::pair{"orders", "customers"}, RegionCounts{12, 340, 12345}, 280, 150);
  // Names sit 0.7 of the text size above the centre line, at 66.6, and the outer counts 0.8 below
  // it, at 84.6. The middle count has no name above it and stays on the line at 75. 12345 is
  // shortened to 12.3K, while 340 is written in full.
  const std::vector<VennLabel> expected = {
      {"orders", left, 75 - 0.7 * 12, 66, 600, PaletteEntry::TextMuted},
      {"customers", right, 75 - 0.7 * 12, 66, 600, PaletteEntry::TextMuted},
      {"12", left, 75 + 0.8 * 12, 66, 400, PaletteEntry::TextMuted},
      {"340", 140, 75, 0.8 * 66, 600, PaletteEntry::Text},
      {"12.3K", right, 75 + 0.8 * 12, 66, 400, PaletteEntry::TextMuted},
  };
  EXPECT_EQ(labels, expected);

  // Small, without names: "A" and "B" on the centre line, boxes at least 20 px.
  auto small = venn_labels(JoinKind::Left, std::nullopt, std::nullopt, 64, 38);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small[0].text, "A");
  EXPECT_EQ(small[1].text, "B");
  EXPECT_DOUBLE_EQ(small[0].y, 19);
  EXPECT_DOUBLE_EQ(small[0].width, 20);
}

TEST(Venn, CrossPictureAtBothSizes) {
  struct Case {
    double w, h;
    bool names;
    double top, line, dot, label_y;
  };
  for (const Case& c : {Case{280, 150, true, 30, 1.2, 5, 10}, Case{64, 38, false, 15, 0.8, 2.6, 6}}) {
    auto p = cross_picture(QRectF(0, 0, c.w, c.h), c.names);
    // The height left for three rows, with 6 px free at the bottom. For the large picture it is
    // 150 - 30 - 6 = 114, which puts the rows at 49, 87 and 125.
    const double u = c.h - c.top - 6;
    ASSERT_EQ(p.lines.size(), 9u);
    EXPECT_EQ(p.lines[0],
              (std::pair{QPointF(0.22 * c.w, c.top + u * 0.5 / 3), QPointF(0.78 * c.w, c.top + u * 0.5 / 3)}));
    EXPECT_EQ(p.lines[5],
              (std::pair{QPointF(0.22 * c.w, c.top + u * 1.5 / 3), QPointF(0.78 * c.w, c.top + u * 2.5 / 3)}));
    EXPECT_DOUBLE_EQ(p.line_width, c.line);
    ASSERT_EQ(p.dots.size(), 6u);
    // A full turn takes 96 steps, and the point that closes the circle makes 97.
    for (const auto& dot : p.dots) ASSERT_EQ(dot.size(), 97u);
    // Dots 0 to 2 are the A column. A dot's outline starts at angle 0, so its first point lies one
    // dot radius to the right of the centre.
    EXPECT_NEAR(dist(p.dots[3][0], QPointF(0.78 * c.w + c.dot, c.top + u * 0.5 / 3)), 0, 1e-9) << "B column second";
    EXPECT_NEAR(dist(p.dots[0].front(), p.dots[0].back()), 0, 1e-9);
    auto labels = venn_labels(JoinKind::Cross, c.names ? std::optional(std::pair{"a", "b"}) : std::nullopt,
                              RegionCounts{1, 2, 3}, c.w, c.h);
    ASSERT_EQ(labels.size(), 2u) << "no counts on CROSS";
    EXPECT_DOUBLE_EQ(labels[0].y, c.label_y);
    EXPECT_DOUBLE_EQ(labels[1].width, 0.4 * c.w);
    EXPECT_EQ(labels[1].color, PaletteEntry::Text);
  }
}

// Squared distance of two colours.
int far(QColor a, QColor b) {
  const int dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
  return dr * dr + dg * dg + db * db;
}

TEST(Venn, GrabbedPicturesShowTheirRegions) {
  const theme::Palette& palette = widgets::palette_now();
  const QColor background(20, 20, 24);
  const QColor accent = hsla_color(palette.accent());
  const std::array kinds = {JoinKind::Inner,    JoinKind::Left,      JoinKind::Right,    JoinKind::Full,
                            JoinKind::LeftAnti, JoinKind::RightAnti, JoinKind::FullAnti, JoinKind::Cross};
  for (auto [w, h, names] : {std::tuple{280, 150, true}, std::tuple{64, 38, false}}) {
    const VennSizes s = venn_sizes(w, h, names);
    const QPoint lens(w / 2, h / 2);
    // The point is 0.75 of the radius from the left centre, so inside that circle, and more than
    // one radius from the right one. It also lies well below the labels, so no text is read as a
    // fill.
    const QPoint a_only(static_cast<int>(s.lx - 0.45 * s.r), static_cast<int>(s.cy + 0.6 * s.r));
    for (JoinKind kind : kinds) {
      std::optional<std::pair<std::string, std::string>> label;
      if (names) label = std::pair{"orders", "customers"};
      // Without counts no label covers the middle, where the lens pixel is read.
      Venn view(kind, label, std::nullopt, palette, w, h);
      QPalette pal = view.palette();
      // A fixed background makes an unfilled pixel a known colour that does not depend on the
      // theme.
      pal.setColor(QPalette::Window, background);
      view.setPalette(pal);
      view.setAutoFillBackground(true);
      const QImage image = view.grab().toImage();
      // The points below are in widget pixels and fit the image only when it has the same size.
      ASSERT_EQ(image.size(), QSize(w, h));
      const auto fill = filled(kind);
      auto tinted = [&](QPoint p) {
        const QColor c = image.pixelColor(p);
        // A fill may be a blend, so the pixel need only be closer to the accent than the
        // background is, and clearly off the background. In one channel a change of 6 levels is
        // enough (36), while 5 is not (25).
        return far(c, accent) < far(background, accent) && far(c, background) > 30;
      };
      SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " at " << w << "x" << h);
      if (kind == JoinKind::Cross) {
        EXPECT_FALSE(tinted(lens)) << "no circles";
        // The first outline point is the rightmost one of the dot, so one pixel to its left lies
        // inside the dot.
        auto dot = cross_picture(QRectF(0, 0, w, h), names).dots[0][0];
        EXPECT_TRUE(tinted(QPoint(static_cast<int>(dot.x() - 1), static_cast<int>(dot.y()))));
        continue;
      }
      EXPECT_EQ(tinted(lens), fill[1]);
      EXPECT_EQ(tinted(a_only), fill[0]);
    }
  }
}

}  // namespace
}  // namespace tavix::join_builder
