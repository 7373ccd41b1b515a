#pragma once
// The painter's surface on a QPainter: 9-slice shadow pixmaps rendered once
// per (radius, blur, alpha), tinted icons cached per colour and size, and
// row texts kept as QStaticText between frames. UI thread only.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRect>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "erd/canvas/thin_stroke.hpp"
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
  void shadow(RectF r, float radius, Hsla color, float dy, float blur, bool covered) override;
  void stroke(const Path& p, Hsla color, float width, bool dashed) override;
  void block(RectF r, Hsla fill) override;
  void hairlines(const Path& p, Hsla color) override;
  float text_width(const std::string& text, Font font) override;
  void text(const std::string& text, Font font, Hsla color, float x, float y, float line_h) override;
  void icon(std::string_view name, RectF r, Hsla color) override;
  void push_clip(RectF r) override;
  void pop_clip() override;
  /// Pictures are kept as images of the device's pixels (all surfaces share
  /// them), drawn at whole logical pixels; only under a translating painter.
  bool begin_picture(std::uint64_t key, RectF r) override;
  void end_picture() override;
  /// The layer is kept by all surfaces (one look at a time), at whole
  /// logical pixels of a whole device pixel ratio.
  LayerParts begin_layer(std::uint64_t key, RectF view, double ox, double oy, bool keep) override;
  void layer_part(std::size_t i) override;
  /// Large parts of the kept layer are drawn at once, on free threads of
  /// Qt's global pool.
  void draw_layer_parts(std::size_t n, const std::function<void(Surface&, std::size_t)>& draw,
                        const std::function<void()>& meanwhile) override;
  void end_layer() override;

 private:
  struct PartTag {};
  /// A surface for one part of a layer drawn with others at once: it keeps
  /// no pictures or layers and leaves the frame's pictures alone. The
  /// painter is clipped to the device rectangle `clip`.
  QtSurface(QPainter& painter, std::string mono, PartTag, QRect clip);
  bool part_ = false;
  QPainter* p_;
  /// The painter whose clip is known to be the device rectangle rect_clip_
  /// (a part of the layer), and the clips pushed since.
  QPainter* clip_painter_ = nullptr;
  QRect rect_clip_;
  int pushed_clips_ = 0;
  /// Draws the batched strokes straight into the painter's pixels when the
  /// pen is one Qt strokes one pixel wide (see ThinStroke); false when they
  /// must go through the painter.
  bool stroke_thin();
  /// A ThinStroke of pen colour `color` into the painter's pixels and the
  /// painter's translation, when its pixels take one (an antialiased
  /// painter of a 32-bit premultiplied image, translating, unclipped or
  /// clipped to rect_clip_).
  std::optional<std::pair<ThinStroke, QPointF>> thin_stroker(const QColor& color);
  /// While a picture records: the painter to draw it into when it ends.
  QPainter* outer_ = nullptr;
  std::unique_ptr<QPainter> picture_;
  QImage picture_image_;
  std::uint64_t picture_key_ = 0;
  QPointF picture_at_;
  /// Per begin_picture not yet ended: whether it records.
  std::vector<bool> open_;
  /// Hairlines not yet drawn: a colour number per device pixel (0 none,
  /// k the colour k - 1), laid over the image at once by draw_mask. Far-zoom
  /// lines cross each pixel several times; a byte per crossing costs a
  /// fraction of a blend. The last line over a pixel gives its colour.
  struct Mask {
    std::vector<std::uint8_t> bits;
    static constexpr int kBand = 32;
    /// A vertical line's part within one band of rows: column x, rows [y0, y1).
    struct Run {
      int x, y0, y1;
      std::uint8_t k;
    };
    /// Vertical lines, by band of kBand rows: per band and column, the rows
    /// of one colour as bits (lines sharing a column at far zooms are
    /// written once), and the runs of a second colour there.
    struct Column {
      std::uint32_t rows = 0;
      std::uint8_t k = 0;
    };
    std::vector<Column> columns;
    std::vector<std::vector<Run>> bands;
    std::vector<QRgb> colors;
    int w = 0, h = 0;
    /// The rows marked: [y0, y1).
    int y0 = 0, y1 = 0;
    void mark(int x0, int y0, int x1, int y1, std::uint8_t k, bool vertical);
  };
  void draw_mask();
  Mask mask_;
  /// The painter's pixels while its device, clip and transform stay (none
  /// when fills must go through it); dropped at each change of them.
  struct Pixels;
  const Pixels* pixels();
  /// Draws what is batched, runs `change` (of the painter, its clip or its
  /// transform), and looks the pixels up again at their next use.
  template <class Change>
  void change_painter(Change&& change);
  std::unique_ptr<Pixels> pixels_;
  bool pixels_known_ = false;
  /// The last hairline colour, as Qt draws it and premultiplied.
  std::optional<std::pair<Hsla, QColor>> hair_color_;
  QRgb hair_rgb_ = 0;
  /// Block colours met lately and their premultiplied pixels.
  std::array<std::pair<Hsla, QRgb>, 16> block_colors_{};
  /// While a layer draws: its parts, and the frame's painter.
  bool layering_ = false;
  /// Lines drawn directly are moved by the painter, as a layer's are.
  bool placing_ = false;
  std::vector<QRect> layer_parts_;
  QPainter* layer_frame_ = nullptr;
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
/// free pool thread it draws on the calling thread. A far-zoom frame equal
/// to the one painted last is copied from it instead. UI thread only.
void paint_offscreen(QPainter& painter, RectF bounds, const Frame& frame, const std::string& mono);

/// The colour as Qt draws it.
QColor qcolor(const Hsla& c);

}  // namespace tavix::erd::canvas
