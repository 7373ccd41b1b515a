#include "erd/canvas/thin_stroke.hpp"

#include <QColor>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tavix::erd::canvas {

namespace {

// Qt's byte-wise multiply of each channel of x by a / 255.
std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t rb = (x & 0xff00ff) * a, ag = ((x >> 8) & 0xff00ff) * a;
  rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return rb | ag;
}

int fixed_26_6(double v) { return static_cast<int>(v * 64.); }

int fixed_div_16_16(int x, int y) {
  if (std::abs(x) > 0x7fff) return static_cast<int>(static_cast<long long>(x) * (1 << 16) / y);
  return x * (1 << 16) / y;
}

// Clips a line to [lo, hi] on axis a, moving its other axis b along it;
// true when the line lies wholly outside.
bool clip_axis(double& a1, double& b1, double& a2, double& b2, double lo, double hi) {
  if (a1 < lo) {
    if (a2 <= lo) return true;
    b1 += (b2 - b1) / (a2 - a1) * (lo - a1);
    a1 = lo;
  } else if (a1 > hi) {
    if (a2 >= hi) return true;
    b1 += (b2 - b1) / (a2 - a1) * (hi - a1);
    a1 = hi;
  }
  if (a2 < lo) {
    b2 += (b2 - b1) / (a2 - a1) * (lo - a2);
    a2 = lo;
  } else if (a2 > hi) {
    b2 += (b2 - b1) / (a2 - a1) * (hi - a2);
    a2 = hi;
  }
  return false;
}

}  // namespace

ThinStroke::ThinStroke(std::uint32_t* bits, qsizetype stride, QRect device, QRect clip, QRgb color)
    : bits_(bits),
      stride_(stride),
      clip_(clip & device),
      color_(color),
      xmin_(device.left() - 1),
      xmax_(device.right() + 2),
      ymin_(device.top() - 1),
      ymax_(device.bottom() + 2) {}

void ThinStroke::path(const QPainterPath& path, double dx, double dy) {
  for (int i = 0, n = path.elementCount(); i < n; ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      move_to(e.x + dx, e.y + dy);
    } else if (e.isLineTo()) {
      line_to(e.x + dx, e.y + dy);
    } else if (e.isCurveTo() && i + 2 < n) {
      const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      cubic_to(e.x + dx, e.y + dy, c2.x + dx, c2.y + dy, end.x + dx, end.y + dy);
      i += 2;
    }
  }
}

void ThinStroke::rounded_rect(const QRectF& r, double radius, double dx, double dy) {
  // Qt's outline: from the top edge's left end clockwise, a cubic quarter
  // of kappa at each corner, the radii at most half the sides; its points
  // are moved after they are made, as the painter's transform moves them.
  const double k = 1 - 0.5522847498;
  const double x1 = r.left(), x2 = r.right(), y1 = r.top(), y2 = r.bottom();
  const double xr = std::min(radius, r.width() / 2), yr = std::min(radius, r.height() / 2);
  const Pt p[] = {{x1 + xr, y1},     {x2 - xr, y1},     {x2 - k * xr, y1}, {x2, y1 + k * yr}, {x2, y1 + yr},
                  {x2, y2 - yr},     {x2, y2 - k * yr}, {x2 - k * xr, y2}, {x2 - xr, y2},     {x1 + xr, y2},
                  {x1 + k * xr, y2}, {x1, y2 - k * yr}, {x1, y2 - yr},     {x1, y1 + yr},     {x1, y1 + k * yr},
                  {x1 + k * xr, y1}, {x1 + xr, y1}};
  move_to(p[0].x + dx, p[0].y + dy);
  for (int i = 1; i < 17; i += 4) {
    line_to(p[i].x + dx, p[i].y + dy);
    cubic_to(p[i + 1].x + dx, p[i + 1].y + dy, p[i + 2].x + dx, p[i + 2].y + dy, p[i + 3].x + dx, p[i + 3].y + dy);
  }
}

QRgb ThinStroke::pen_color(const QColor& c) { return qPremultiply(c.rgba64()).toArgb32(); }

void ThinStroke::move_to(double x, double y) { x_ = x, y_ = y; }

void ThinStroke::line_to(double x, double y) {
  if (x == x_ && y == y_) return;
  line(x_, y_, x, y);
  x_ = x, y_ = y;
}

void ThinStroke::cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (c1x == x_ && c1y == y_ && c2x == c1x && c2y == c1y && x == c2x && y == c2y) return;
  // Up to six halvings, the end first as Qt keeps them.
  Pt points[3 * 6 + 4];
  points[3] = {x_, y_};
  points[2] = {c1x, c1y};
  points[1] = {c2x, c2y};
  points[0] = {x, y};
  cubic(points, 6);
  x_ = x, y_ = y;
}

void ThinStroke::cubic(Pt* p, int level) {
  if (level) {
    const double dx = p[3].x - p[0].x, dy = p[3].y - p[0].y;
    const double len = 0.25 * (std::abs(dx) + std::abs(dy));
    if (std::abs(dx * (p[0].y - p[2].y) - dy * (p[0].x - p[2].x)) >= len ||
        std::abs(dx * (p[0].y - p[1].y) - dy * (p[0].x - p[1].x)) >= len) {
      // Halved at t = 1/2: p[0..3] becomes the second half, p[3..6] the first.
      auto split = [&](double Pt::*v) {
        const double half = .5;
        p[6].*v = p[3].*v;
        double c = p[1].*v, d = p[2].*v;
        double a = p[1].*v = (p[0].*v + c) * half;
        double b = p[5].*v = (p[3].*v + d) * half;
        c = (c + d) * half;
        a = p[2].*v = (a + c) * half;
        b = p[4].*v = (b + c) * half;
        p[3].*v = (a + b) * half;
      };
      split(&Pt::x);
      split(&Pt::y);
      cubic(p + 3, level - 1);
      cubic(p, level - 1);
      return;
    }
  }
  line(p[3].x, p[3].y, p[0].x, p[0].y);
}

bool ThinStroke::clip_line(double& x1, double& y1, double& x2, double& y2) const {
  return clip_axis(x1, y1, x2, y2, xmin_, xmax_) || clip_axis(y1, x1, y2, x2, ymin_, ymax_);
}

void ThinStroke::line(double rx1, double ry1, double rx2, double ry2) {
  if (clip_line(rx1, ry1, rx2, ry2)) return;
  int x1 = fixed_26_6(rx1), y1 = fixed_26_6(ry1), x2 = fixed_26_6(rx2), y2 = fixed_26_6(ry2);
  const int dx = x2 - x1, dy = y2 - y1;
  // Along the longer axis a pixel a step, split between two pixels across it.
  const bool steep = std::abs(dx) < std::abs(dy);
  if (!steep && !dx) return;
  if (steep ? y1 > y2 : x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  const int a1 = steep ? y1 : x1, a2 = steep ? y2 : x2;
  const int inc = steep ? fixed_div_16_16(dx, dy) : fixed_div_16_16(dy, dx);
  // The position across in 16.16, at the middle of each pixel along.
  int b = ((steep ? x1 : y1) - 32) * (1 << 10);
  b -= (((a1 & 63) - 32) * inc) >> 6;
  int a = a1 >> 6;
  const int last = a2 >> 6;
  int alpha_start = 64 - (a1 & 63), alpha_end = a2 & 63;
  if (a == last) alpha_end = a2 - a1, alpha_start = 0;
  // Pixels outside the clip are left out: along the line by skipping its
  // steps (the position across moves as many increments), across by pixel.
  const int lo = steep ? clip_.top() : clip_.left(), hi = steep ? clip_.bottom() : clip_.right();
  const int across_lo = steep ? clip_.left() : clip_.top(), across_hi = steep ? clip_.right() : clip_.bottom();
  if (last < lo || a > hi) return;
  auto advance = [&](int steps) {
    b = static_cast<int>(static_cast<std::uint32_t>(b) +
                         static_cast<std::uint32_t>(inc) * static_cast<std::uint32_t>(steps));
    a += steps;
  };
  auto two = [&](int cover) {
    const int alpha = static_cast<std::uint8_t>(b >> 8);
    const int across = b >> 16;
    if (a < lo || a > hi || across + 1 < across_lo || across > across_hi) return;
    if (steep) {
      pixel(across, a, (255 - alpha) * cover >> 6);
      pixel(across + 1, a, alpha * cover >> 6);
    } else {
      pixel(a, across, (255 - alpha) * cover >> 6);
      pixel(a, across + 1, alpha * cover >> 6);
    }
  };
  if (a < last) {
    two(alpha_start);
    advance(1);
    if (a < lo) advance(std::min(lo, last) - a);
    const int end = std::min(last, hi + 1);
    if (inc == 0 && a < end) {
      // Straight along an axis: the same two pixels across all the way.
      const int alpha = static_cast<std::uint8_t>(b >> 8);
      const int across = b >> 16;
      for (int k = 0; k < 2; ++k) {
        const int at = across + k;
        const int cover = k ? alpha : 255 - alpha;
        if (at < across_lo || at > across_hi || cover == 0) continue;
        if (steep)
          run(at, a, stride_, end - a, cover);
        else
          run(a, at, 1, end - a, cover);
      }
      a = end;
    }
    for (; a < end; advance(1)) two(64);
    if (a < last) advance(last - a);
  }
  two(alpha_end);
}

void ThinStroke::run(int x, int y, qsizetype step, int n, int coverage) {
  std::uint32_t* d = bits_ + static_cast<qsizetype>(y) * stride_ + x;
  if ((static_cast<std::uint32_t>(coverage) & qAlpha(color_)) == 255) {
    for (int k = 0; k < n; ++k, d += step) *d = color_;
    return;
  }
  const std::uint32_t c = coverage == 255 ? color_ : byte_mul(color_, static_cast<std::uint32_t>(coverage));
  const std::uint32_t ia = 255 - qAlpha(c);
  // Lines mostly cross one background: the last blend is kept.
  std::uint32_t last_d = ~*d, last_out = 0;
  for (int k = 0; k < n; ++k, d += step) {
    if (*d != last_d) last_d = *d, last_out = c + byte_mul(*d, ia);
    *d = last_out;
  }
}

void ThinStroke::pixel(int x, int y, int coverage) {
  if (coverage <= 0 || x < clip_.left() || x > clip_.right() || y < clip_.top() || y > clip_.bottom()) return;
  run(x, y, 0, 1, coverage);
}

}  // namespace tavix::erd::canvas
