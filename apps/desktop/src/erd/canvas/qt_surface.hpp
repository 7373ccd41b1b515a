#pragma once
// The painter's surface on a QPainter: 9-slice shadow pixmaps rendered once
// per (radius, blur, alpha), tinted icons cached per colour and size, and
// row texts kept as QStaticText between frames. UI thread only.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <memory>
#include <string>
#include <vector>

#include "erd/model/canvas/surface.hpp"

namespace tavix::erd::canvas {

/// The card text kinds' fonts: ".SystemUIFont" is the system's general font.
QFont card_font(Face face, float px, const std::string& mono);

/// A text measurer for the card kinds (0 name, 1 key name, 2 title, 3+ mono).
float measure_kind(const std::string& text, std::uint8_t kind, const std::string& mono);

class QtSurface : public Surface {
 public:
  QtSurface(QPainter& painter, std::string mono);
  /// Draws what is still batched.
  ~QtSurface() override;
  QtSurface(const QtSurface&) = delete;
  QtSurface& operator=(const QtSurface&) = delete;
  /// Draws the batched strokes; call before the painter ends.
  void flush();
  void quad(const Quad& q) override;
  void dots(float x0, float y0, float step, int nx, int ny, float d, Hsla color) override;
  void shadow(RectF r, float radius, Hsla color, float dy, float blur) override;
  void stroke(const Path& p, Hsla color, float width, bool dashed) override;
  float text_width(const std::string& text, Font font) override;
  void text(const std::string& text, Font font, Hsla color, float x, float y, float line_h) override;
  void icon(std::string_view name, RectF r, Hsla color) override;
  void push_clip(RectF r) override;
  void pop_clip() override;
  /// Pictures are kept as images of the device's pixels (all surfaces share
  /// them), drawn at whole logical pixels; only under a translating painter.
  bool begin_picture(std::uint64_t key, RectF r) override;
  void end_picture() override;

 private:
  QPainter* p_;
  /// While a picture records: the painter to draw it into when it ends.
  QPainter* outer_ = nullptr;
  std::unique_ptr<QPainter> picture_;
  QImage picture_image_;
  std::uint64_t picture_key_ = 0;
  QPointF picture_at_;
  /// Per begin_picture not yet ended: whether it records.
  std::vector<bool> open_;
  std::string mono_;
  QPainterPath batch_;
  QPen batch_pen_;
  bool batching_ = false;
};

struct Frame;

/// Paints the frame (as `paint` does) through a QtSurface into an image of
/// the canvas's size and copies it to `painter` at `bounds`. The drawing runs
/// on a free thread of Qt's global pool while the caller waits: the raster
/// engine then fills spans on that thread instead of waking the pool for
/// every few hundred of them, which costs more than the drawing. Without a
/// free pool thread it draws on the calling thread. UI thread only.
void paint_offscreen(QPainter& painter, RectF bounds, const Frame& frame, const std::string& mono);

/// The colour as Qt draws it.
QColor qcolor(const Hsla& c);

}  // namespace tavix::erd::canvas
