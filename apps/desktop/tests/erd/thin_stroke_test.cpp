// Thin strokes written straight into an image's pixels: the same bytes as
// Qt's raster engine strokes with a cosmetic pen one pixel wide, over any
// background, clipped or not, and through the canvas surface.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "erd/canvas/qt_surface.hpp"
#include "erd/canvas/thin_stroke.hpp"

namespace {

using tavix::erd::canvas::ThinStroke;

// Draws the same path twice over identical noise, once through QPainter and once through
// ThinStroke, and expects the two images to match pixel for pixel. The fixed cases, the random
// paths and the rounded outlines call ThinStroke directly on an image's memory. The last test goes
// through QtSurface instead and compares two of its own runs, one with a clipped painter and one
// without. The noise depends only on its seed, so both sides of a comparison start from the same
// pixels.
constexpr int kW = 160, kH = 120;

// A background of every kind of pixel: opaque, translucent and clear.
QImage noise(std::uint32_t seed) {
  std::mt19937 rng(seed);
  QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // One pixel in four is made opaque outright. The others draw an alpha from 0 to 255, so
      // fully clear pixels turn up too.
      const int a = rng() % 4 == 0 ? 255 : static_cast<int>(rng() % 256);
      // setPixel() stores a 32-bit value as it is given, so the colour must already be multiplied
      // by its alpha to be valid in this format.
      image.setPixel(x, y, qPremultiply(qRgba(rng() % 256, rng() % 256, rng() % 256, a)));
    }
  return image;
}

// A cosmetic pen stays one device pixel wide under any transform. QPen's default cap is square and
// would run half a pixel past each end, so the flat cap is set to end the line at its end point.
QPen cosmetic(const QColor& c) {
  QPen pen(c, 1.0);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

// The pixels that differ between Qt's stroke of `path` and ThinStroke's.
int differing(const QPainterPath& path, const QColor& color, QPointF move, const QRect& clip, std::uint32_t seed) {
  // Both images share one buffer until they are written: the painter detaches qt, and the
  // non-const bits() below detaches thin.
  QImage qt = noise(seed), thin = qt;
  {
    // The inner block ends the painter before the pixels of qt are read.
    QPainter p(&qt);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before translate(), so the rectangle is in image coordinates, as ThinStroke takes it;
    // after the translation Qt would shift the clip by `move`. A clip equal to the whole image is
    // left out, which also covers a painter with no clip at all.
    if (clip != qt.rect()) p.setClipRect(clip);
    p.translate(move);
    p.setPen(cosmetic(color));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  // bytesPerLine() counts bytes, and dividing by 4 gives the row stride in 32-bit pixels: 640 / 4
  // = 160 for this width. The translation goes to path() as plain offsets, since no painter
  // transform exists on this side.
  ThinStroke(reinterpret_cast<std::uint32_t*>(thin.bits()), thin.bytesPerLine() / 4, thin.rect(), clip,
             ThinStroke::pen_color(color))
      .path(path, move.x(), move.y());
  // Each comparison adds 0 or 1, so n is the number of differing pixels and 0 means the strokes
  // are identical.
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) n += qt.pixel(x, y) != thin.pixel(x, y);
  return n;
}

TEST(ThinStroke, EqualsQtsCosmeticStroke) {
  struct Case {
    const char* name;
    std::function<void(QPainterPath&)> draw;
    QColor color;
    QPointF move;
    QRect clip;
  };
  // With an alpha of 0.55 a pixel blended twice looks different from one blended once, which an
  // opaque colour would hide.
  const QColor line = QColor::fromHslF(0.6, 0.3, 0.7, 0.55), opaque(200, 40, 90);
  // `part` spans x 20 to 109 and y 35 to 74. With the route moved by 2, only its vertical leg at x
  // = 66.2 passes through that band; both horizontal legs and both bends are cut away.
  const QRect all(0, 0, kW, kH), part(20, 35, 90, 40);
  // A relationship line as the painter makes it: across, a rounded bend, down, another bend, across.
  auto route = [](QPainterPath& p) {
    // Each bend is a quadratic whose control point is the corner and whose ends lie 3.6 before and
    // after it: 60.6 to 64.2 across, then 20.81 to 24.41 down.
    p.moveTo(12.37, 20.81);
    p.lineTo(60.6, 20.81);
    p.quadTo(64.2, 20.81, 64.2, 24.41);
    p.lineTo(64.2, 90.13);
    p.quadTo(64.2, 93.73, 67.8, 93.73);
    p.lineTo(150.02, 93.73);
  };
  const Case cases[] = {
      {"a route with rounded bends", route, line, {0, 0}, all},
      {"the route moved by a fraction", route, line, {0.43, -0.71}, all},
      {"the route clipped to a band", route, line, {2, 0}, part},
      {"an opaque route", route, opaque, {0, 0}, all},
      {"lines at whole and half pixels",
       [](QPainterPath& p) {
         // A line one pixel wide at y = 10 spans 9.5 to 10.5 and so half covers two rows, while
         // one at 30.5 spans 30 to 31 and fills a single row.
         p.moveTo(5, 10);
         p.lineTo(150, 10);
         p.moveTo(5.5, 30.5);
         p.lineTo(150.5, 30.5);
         p.moveTo(40, 2);
         p.lineTo(40, 115);
         // This one runs upwards, so the reverse direction is covered as well.
         p.moveTo(80.5, 115.5);
         p.lineTo(80.5, 2.5);
       },
       line,
       {0, 0},
       all},
      {"a translucent path over itself",
       [](QPainterPath& p) {
         // The way back slants from y = 60.1 to 50.2 and crosses the first leg near x = 34.8; the
         // last leg crosses it again at x = 30.3. Overlaps within one path must blend as Qt blends
         // them.
         p.moveTo(10.2, 50.6);
         p.lineTo(140.9, 50.6);
         p.lineTo(140.9, 60.1);
         p.lineTo(30.3, 50.2);
         p.lineTo(30.3, 100.7);
       },
       line,
       {0, 0},
       all},
      {"slanted lines and curves",
       [](QPainterPath& p) {
         p.moveTo(3.1, 4.2);
         p.lineTo(150.7, 111.3);
         p.moveTo(140.2, 5.9);
         p.cubicTo(20.4, 8.8, 130.1, 100.3, 7.7, 110.2);
         p.quadTo(60.5, 0.5, 90.25, 60.75);
       },
       line,
       {0, 0},
       part},
      {"lines far past the image",
       [](QPainterPath& p) {
         // The ends lie thousands of pixels outside a 160 by 120 image, yet each line crosses it.
         // The slanted one enters through the top edge near x = 80.
         p.moveTo(-4000.3, 40.4);
         p.lineTo(5000.6, 40.4);
         p.moveTo(70.7, -3000.2);
         p.lineTo(70.7, 9000.9);
         p.moveTo(-900.5, -700.25);
         p.lineTo(1200.75, 800.5);
       },
       line,
       {0, 0},
       all},
  };
  for (const auto& c : cases)
    for (std::uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.name) + ", background " + std::to_string(seed));
      QPainterPath path;
      c.draw(path);
      EXPECT_EQ(differing(path, c.color, c.move, c.clip, seed), 0);
    }
}

// Random paths of every kind of segment, a seed per run (printed, to replay).
TEST(ThinStroke, RandomPathsEqualQtsStroke) {
  // A new seed for each run. It fixes the paths, colours, moves and clips; to replay a failure,
  // put the printed number here.
  const std::uint32_t seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  // Picks a value in the range and then snaps it in one of four ways, so the result can pass the
  // limits slightly: with hi = 5, a draw of 4.8 can become 5.5.
  auto real = [&](double lo, double hi) {
    const double v = std::uniform_real_distribution<double>(lo, hi)(rng);
    // Whole, half, tenth and any pixel positions.
    switch (rng() % 4) {
      case 0:
        return std::round(v);
      case 1:
        return std::round(v) + 0.5;
      case 2:
        return std::round(v * 10) / 10;
      default:
        return static_cast<double>(static_cast<float>(v));
    }
  };
  for (int k = 0; k < 200; ++k) {
    SCOPED_TRACE("path " + std::to_string(k) + " of seed " + std::to_string(seed));
    QPainterPath path;
    // One to four subpaths, each with one to five segments.
    for (int sub = 0, n = 1 + static_cast<int>(rng() % 4); sub < n; ++sub) {
      double x = real(-20, kW + 20), y = real(-20, kH + 20);
      path.moveTo(x, y);
      for (int s = 0, m = 1 + static_cast<int>(rng() % 5); s < m; ++s) {
        // Horizontal, vertical, slanted or quadratic, with equal chance. The assignments inside
        // the calls keep x and y at the current end point, which the first two cases rely on to
        // hold one coordinate fixed.
        switch (rng() % 4) {
          case 0:
            path.lineTo(x = real(-20, kW + 20), y);
            break;
          case 1:
            path.lineTo(x, y = real(-20, kH + 20));
            break;
          case 2:
            path.lineTo(x = real(-20, kW + 20), y = real(-20, kH + 20));
            break;
          default: {
            const double cx = real(-20, kW + 20), cy = real(-20, kH + 20);
            path.quadTo(cx, cy, x = real(-20, kW + 20), y = real(-20, kH + 20));
          }
        }
      }
    }
    // About a third of the colours are fully opaque; the others have an alpha between 0.05 and 1.
    const QColor color = QColor::fromHslF(std::uniform_real_distribution<float>(0, 1)(rng), 0.5, 0.5,
                                          rng() % 3 ? std::uniform_real_distribution<float>(0.05f, 1)(rng) : 1.0f);
    // Half the paths use the whole image. The other clips start at 0 to 39 and are 30 to 129 wide,
    // so they can reach past the right edge (39 + 129 = 168), and likewise past the bottom.
    const QRect clip =
        rng() % 2 ? QRect(0, 0, kW, kH) : QRect(rng() % 40, rng() % 40, 30 + rng() % 100, 20 + rng() % 80);
    EXPECT_EQ(differing(path, color, {real(-5, 5), real(-5, 5)}, clip, static_cast<std::uint32_t>(k)), 0);
  }
}

// The outline of a rounded rectangle, as drawRoundedRect strokes it with a
// pen one pixel wide (square caps, not cosmetic) over its fill.
TEST(ThinStroke, RoundedRectEqualsQtsBorder) {
  struct Case {
    const char* name;
    QRectF r;
    double radius;
    QPointF move;
  };
  // The marker's radius is exactly half its side (1.26 of 2.52), which leaves no straight edges. A
  // radius of 12 on a side of 9 exceeds the possible 4.5, so it has to be limited as Qt limits it.
  // The last case leaves the image on the left and at the bottom.
  const Case cases[] = {
      {"a card at zoom 1", {10.37, 12.61, 130.2, 96.4}, 8, {0, 0}},
      {"a card at zoom 0.3", {20.9, 7.3, 41.1, 30.7}, 2.4, {0.61, -2}},
      {"a marker circle", {70.24, 50.81, 2.52, 2.52}, 1.26, {0, 0}},
      {"radii past half the sides", {40.5, 60.5, 9, 30}, 12, {-0.25, 0.5}},
      {"past the image's edge", {-6.3, 100.2, 60.1, 40.4}, 5, {0, 0}},
  };
  const QColor border = QColor::fromHslF(0.6, 0.3, 0.7, 0.55), fill(40, 44, 52);
  for (const auto& c : cases)
    for (bool filled : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (filled ? ", filled" : ""));
      QImage qt = noise(3), thin = qt;
      // Qt draws fill and border in one call on its own image. The other image gets only the fill,
      // with no pen, and ThinStroke adds the border on top.
      for (QImage* image : {&qt, &thin}) {
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(c.move);
        p.setPen(image == &qt ? QPen(border, 1) : QPen(Qt::NoPen));
        p.setBrush(filled ? QBrush(fill) : QBrush(Qt::NoBrush));
        if (image == &qt || filled) p.drawRoundedRect(c.r, c.radius, c.radius);
      }
      ThinStroke(reinterpret_cast<std::uint32_t*>(thin.bits()), thin.bytesPerLine() / 4, thin.rect(), thin.rect(),
                 ThinStroke::pen_color(border))
          .rounded_rect(c.r, c.radius, c.move.x(), c.move.y());
      EXPECT_EQ(qt, thin);
    }
}

// The surface's thin strokes and borders give the pixels Qt draws for them
// (a clipped painter strokes through Qt), thin and thick, plain and dashed.
TEST(ThinStroke, SurfaceStrokesEqualQtsThroughAClip) {
  using tavix::erd::canvas::Path;
  using Seg = Path::Seg;
  const Path route{
      8.3f,
      14.6f,
      {Seg{false, 0, 0, 70.2f, 14.6f}, Seg{true, 74.1f, 14.6f, 74.1f, 18.5f}, Seg{false, 0, 0, 74.1f, 101.9f},
       Seg{true, 74.1f, 105.8f, 78, 105.8f}, Seg{false, 0, 0, 150.4f, 105.8f}}};
  const Path across{2, 60.25f, {Seg{false, 0, 0, 158, 60.25f}}};
  const tavix::erd::canvas::Hsla muted{0.6f, 0.3f, 0.7f, 0.55f}, accent{0.58f, 0.8f, 0.6f, 1};
  auto draw = [&](bool clipped) {
    QImage image = noise(7);
    QPainter p(&image);
    // The clip is the whole image, so it removes no pixel; it only makes the painter count as
    // clipped.
    if (clipped) p.setClipRect(QRect(0, 0, kW, kH));
    p.translate(0.37, -1.6);
    tavix::erd::canvas::QtSurface s(p, "monospace");
    s.stroke(route, muted, 0.7f, false);
    s.stroke(across, muted, 0.7f, false);
    s.stroke(across, accent, 1.3f, false);
    s.stroke(route, accent, 1.0f, true);
    s.stroke(route, accent, 2.1f, false);
    // A card's body and border, and a marker's circle.
    tavix::erd::canvas::Quad card = tavix::erd::canvas::rounded({20.3f, 30.7f, 90.2f, 60.4f}, 2.4f, accent);
    card.border = muted;
    card.border_w = 1;
    s.quad(card);
    // Only the rectangle changes, so the small square keeps the card's fill, border and corner
    // radius.
    card.r = {100.2f, 14.1f, 2.52f, 2.52f};
    s.quad(card);
    s.flush();
    return image;
  };
  // Neither run is compared with a stored picture: the clipped run is the reference.
  EXPECT_EQ(draw(false), draw(true));
}

}  // namespace
