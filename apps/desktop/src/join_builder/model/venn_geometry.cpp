/*
 * Turns a join kind and a picture size into plain drawing data: polygons, lines, dots and label
 * boxes. venn_sizes fixes the circle layout that region and venn_labels both rely on, so the same
 * size and names flag must be used for outlines and text to line up. The array from filled is
 * indexed by the values of Region. Since y grows downwards, increasing angles run clockwise on
 * screen.
 */
#include "join_builder/model/venn_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tavix/fmt/fmt.hpp"

namespace tavix::join_builder {

namespace {
constexpr double kPi = std::numbers::pi;

void append(std::vector<QPointF>& out, const std::vector<QPointF>& more) {
  out.insert(out.end(), more.begin(), more.end());
}
}  // namespace

// Half the distance is the adjacent side and half the common chord the opposite one. For r = 1, d
// = 1.05 that is atan2(0.851, 0.525), about 1.02 rad. The max gives angle 0 instead of NaN when
// the circles don't meet (d > 2r).
double crossing_angle(double r, double d) {
  const double half = d / 2;
  return std::atan2(std::sqrt(std::max(r * r - half * half, 0.0)), half);
}

VennSizes venn_sizes(double w, double h, bool names) {
  VennSizes s;
  // Only the height sets the scale. The circles together are 2r + d = 1.342 h wide, so a picture
  // 100 high needs a width of at least 134.2 to hold them.
  s.r = 0.44 * h;
  s.d = 1.05 * s.r;
  s.font = names ? 12 : 10;
  s.cy = h / 2;
  s.lx = w / 2 - s.d / 2;
  s.rx = w / 2 + s.d / 2;
  s.alpha = crossing_angle(s.r, s.d);
  return s;
}

std::vector<QPointF> arc(QPointF centre, double r, double from, double to) {
  // The absolute value allows to < from, which walks the arc backwards. A quarter turn gives 24
  // steps and 25 points.
  const int n = std::max(static_cast<int>(std::ceil(std::abs(to - from) / kPi * 48)), 4);
  std::vector<QPointF> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    const double theta = from + (to - from) * k / n;
    out.emplace_back(centre.x() + r * std::cos(theta), centre.y() + r * std::sin(theta));
  }
  return out;
}

std::vector<QPointF> circle(QPointF centre, double r, int points) {
  std::vector<QPointF> out;
  out.reserve(static_cast<std::size_t>(points));
  for (int k = 0; k < points; ++k) {
    // The step does not depend on `points`: 49 points make a half circle, not a coarser full one.
    const double theta = k * 2 * kPi / 96;
    out.emplace_back(centre.x() + r * std::cos(theta), centre.y() + r * std::sin(theta));
  }
  return out;
}

std::array<bool, 3> filled(JoinKind kind) {
  // There is no default case, so a compiler's switch warning can point out a kind added later.
  switch (kind) {
    case JoinKind::Inner:
      return {false, true, false};
    case JoinKind::Left:
      return {true, true, false};
    case JoinKind::Right:
      return {false, true, true};
    case JoinKind::Full:
      return {true, true, true};
    case JoinKind::LeftAnti:
      return {true, false, false};
    case JoinKind::RightAnti:
      return {false, false, true};
    case JoinKind::FullAnti:
      return {true, false, true};
    case JoinKind::Cross:
      break;
  }
  return {false, false, false};
}

std::vector<QPointF> region(const VennSizes& s, Region which, QPointF origin) {
  const QPointF left(origin.x() + s.lx, origin.y() + s.cy);
  const QPointF right(origin.x() + s.rx, origin.y() + s.cy);
  const double a = s.alpha;
  std::vector<QPointF> out;
  switch (which) {
    // Starts at the lower crossing, takes the long way round A's outer side to the upper crossing,
    // then returns along B's circle. The second arc runs backwards so that it starts where the
    // first ended.
    case Region::AOnly:
      out = arc(left, s.r, a, 2 * kPi - a);
      append(out, arc(right, s.r, kPi + a, kPi - a));
      break;
    case Region::Middle:
      out = arc(left, s.r, -a, a);
      append(out, arc(right, s.r, kPi - a, kPi + a));
      break;
    case Region::BOnly:
      // Ending at a - π instead of the equivalent π + a makes the angle fall through 0, which is
      // B's outer side; rising to π + a would trace the short inner arc.
      out = arc(right, s.r, kPi - a, a - kPi);
      append(out, arc(left, s.r, -a, a));
      break;
  }
  return out;
}

CrossPicture cross_picture(const QRectF& bounds, bool names) {
  CrossPicture p;
  const double t = names ? 30 : 15;
  const double u = bounds.height() - t - 6;
  const double xa = bounds.x() + 0.22 * bounds.width();
  const double xb = bounds.x() + 0.78 * bounds.width();
  std::array<double, 3> ys{};
  // The + 0.5 centres each dot in its third. For height 96 with names, u is 60 and the rows lie
  // 40, 60 and 80 below the top.
  for (int i = 0; i < 3; ++i) ys[static_cast<std::size_t>(i)] = bounds.y() + t + u * (i + 0.5) / 3;
  for (double ya : ys)
    for (double yb : ys) p.lines.emplace_back(QPointF(xa, ya), QPointF(xb, yb));
  p.line_width = names ? 1.2 : 0.8;
  p.dot_radius = names ? 5 : 2.6;
  for (double x : {xa, xb})
    for (double y : ys) p.dots.push_back(circle(QPointF(x, y), p.dot_radius, 97));
  return p;
}

std::vector<VennLabel> venn_labels(JoinKind kind, const std::optional<std::pair<std::string, std::string>>& names,
                                   const std::optional<RegionCounts>& counts, double w, double h) {
  using theme::PaletteEntry;
  const VennSizes s = venn_sizes(w, h, names.has_value());
  const std::string a = names ? names->first : "A";
  const std::string b = names ? names->second : "B";
  if (kind == JoinKind::Cross) {
    // The same 0.22 and 0.78 as in cross_picture put the names above their columns of dots.
    const double y2 = names ? 10 : 6;
    return {{a, 0.22 * w, y2, 0.4 * w, 600, PaletteEntry::Text}, {b, 0.78 * w, y2, 0.4 * w, 600, PaletteEntry::Text}};
  }
  const auto fill = filled(kind);
  auto color = [&](Region r) {
    return fill[static_cast<std::size_t>(r)] ? PaletteEntry::Text : PaletteEntry::TextMuted;
  };
  // On the centre line the A-only region runs from lx - r to lx + 0.05 r, so this is close to its
  // middle; B mirrors it.
  const double left = s.lx - 0.45 * s.r;
  const double right = s.rx + 0.45 * s.r;
  const double width = std::max(s.r, 20.0);
  // With counts the name moves up to make room for the number below: at font 12, by 8.4 up and 9.6
  // down.
  const double y1 = counts ? s.cy - 0.7 * s.font : s.cy;
  std::vector<VennLabel> out{{a, left, y1, width, 600, color(Region::AOnly)},
                             {b, right, y1, width, 600, color(Region::BOnly)}};
  // The middle has a label only when there are counts, so the result holds two or five labels.
  if (counts) {
    namespace fmt = tavix_core::fmt;
    const double below = s.cy + 0.8 * s.font;
    out.push_back({fmt::compact((*counts)[0]), left, below, width, 400, color(Region::AOnly)});
    out.push_back({fmt::compact((*counts)[1]), w / 2, s.cy, 0.8 * s.r, 600, color(Region::Middle)});
    out.push_back({fmt::compact((*counts)[2]), right, below, width, 400, color(Region::BOnly)});
  }
  return out;
}

}  // namespace tavix::join_builder
