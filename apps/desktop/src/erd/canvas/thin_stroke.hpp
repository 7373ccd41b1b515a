#pragma once
// Antialiased lines one device pixel wide written straight into the pixels
// of a 32-bit premultiplied image: the pixels Qt's raster engine draws for
// a cosmetic pen of width 1 with flat caps (solid, source over), at a
// fraction of its cost on long lines, where Qt blends a span or two a call.

#include <QPainterPath>
#include <QRect>
#include <QRgb>

#include <cstdint>

namespace tavix::erd::canvas {

// The cosmetic stroke of one path after another, in device coordinates:
// each line and cubic curve is cut into the device pixels it covers as Qt
// cuts it (26.6 fixed point, the same subdivision of curves), and each
// pixel is blended as Qt blends its span. Any thread; one image at a time.
class ThinStroke {
 public:
  /// Strokes into `bits` (rows `stride` pixels apart) of an image of
  /// `device` pixels, only within `clip`, in the premultiplied `color`.
  ThinStroke(std::uint32_t* bits, qsizetype stride, QRect device, QRect clip, QRgb color);

  /// Strokes the elements of `path` moved by (dx, dy), as Qt's painter
  /// sees them (repeated points dropped, quadratic curves made cubic).
  void path(const QPainterPath& path, double dx, double dy);

  /// Strokes the outline QPainter::drawRoundedRect strokes for `r` with
  /// corner radius `radius` (both axes), moved by (dx, dy); with a pen one
  /// pixel wide these are its pixels, whatever the pen's cap.
  void rounded_rect(const QRectF& r, double radius, double dx, double dy);

  /// The premultiplied colour of a pen of colour `c`, as Qt's raster
  /// engine takes it.
  static QRgb pen_color(const QColor& c);

  /// Starts a subpath at (x, y).
  void move_to(double x, double y);
  /// A line to (x, y); none when it stays at the same point.
  void line_to(double x, double y);
  /// A cubic curve through the control points to (x, y).
  void cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y);

 private:
  struct Pt {
    double x, y;
  };
  void line(double x1, double y1, double x2, double y2);
  void cubic(Pt* points, int level);
  bool clip_line(double& x1, double& y1, double& x2, double& y2) const;
  void pixel(int x, int y, int coverage);
  /// Blends `n` pixels from (x, y), `step` apart, at one coverage.
  void run(int x, int y, qsizetype step, int n, int coverage);

  std::uint32_t* bits_;
  qsizetype stride_;
  QRect clip_;
  QRgb color_;
  double xmin_, xmax_, ymin_, ymax_;
  double x_ = 0, y_ = 0;
};

}  // namespace tavix::erd::canvas
