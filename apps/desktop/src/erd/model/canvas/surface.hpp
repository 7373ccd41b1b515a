#pragma once
// The drawing primitives the diagram painter needs, so that it paints the
// same way into a QPainter and into a recording for tests. Window
// coordinates (logical pixels).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "theme/color.hpp"

namespace tavix::erd::canvas {

using theme::Hsla;

struct RectF {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
};

/// A rounded rectangle: corner radii top-left, top-right, bottom-right,
/// bottom-left; a border of width 0 draws none.
struct Quad {
  RectF r;
  float tl = 0, tr = 0, br = 0, bl = 0;
  Hsla fill{0, 0, 0, 0};
  Hsla border{0, 0, 0, 0};
  float border_w = 0;
  bool dashed = false;
};

/// A quad with one radius on every corner.
inline Quad rounded(RectF r, float radius, Hsla fill) {
  return Quad{r, radius, radius, radius, radius, fill, {0, 0, 0, 0}, 0, false};
}

/// A stroked path: a start, then straight, quadratic or cubic segments.
struct Path {
  struct Seg {
    bool curve = false;
    float cx = 0, cy = 0;  // control point of a curve
    float x = 0, y = 0;
    /// A cubic curve: (cx, cy) is its first control point, this its second.
    bool cubic = false;
    float c2x = 0, c2y = 0;
  };
  float x0 = 0, y0 = 0;
  std::vector<Seg> segs;
};

/// 0 regular, 1 semibold (".SystemUIFont"), 2 the theme's monospace.
enum class Face : std::uint8_t { Regular = 0, Semibold = 1, Mono = 2 };

struct Font {
  Face face = Face::Regular;
  float px = 12;
};

/// The parts of a layer to draw now.
struct LayerParts {
  /// Window rectangles.
  std::vector<RectF> rects;
  /// The surface moves what the parts draw by the world origin's window
  /// position (in double precision, so that a pan by whole pixels moves it
  /// by exactly those): the caller draws with that origin at (0, 0).
  bool placed = false;
};

class Surface {
 public:
  virtual ~Surface() = default;
  virtual void quad(const Quad& q) = 0;
  /// A grid of nx × ny round dots of diameter d, `step` apart, the first centred at (x0, y0).
  virtual void dots(float x0, float y0, float step, int nx, int ny, float d, Hsla color) {
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        float x = x0 + static_cast<float>(i) * step, y = y0 + static_cast<float>(j) * step;
        quad(rounded({x - d / 2, y - d / 2, d, d}, d / 2, color));
      }
  }
  /// A soft drop shadow of a rounded rectangle. `covered`: the caller fills
  /// the same rounded rectangle with an opaque colour next, so the shadow
  /// need not be drawn where that fill covers whole pixels.
  virtual void shadow(RectF r, float radius, Hsla color, float dy, float blur, bool covered) = 0;
  /// Strokes the path; `dashed` is 5 on, 4 off.
  virtual void stroke(const Path& p, Hsla color, float width, bool dashed) = 0;
  /// A rectangle at whole pixels, filled without antialiasing (cards too
  /// small to read).
  virtual void block(RectF r, Hsla fill) { quad(rounded(r, 0, fill)); }
  /// A path of straight horizontal and vertical segments one pixel wide, at
  /// whole pixels and without antialiasing (the lines at a far zoom).
  virtual void hairlines(const Path& p, Hsla color) { stroke(p, color, 1, false); }
  virtual float text_width(const std::string& text, Font font) = 0;
  /// One line of text, its left at x, centred in the line box from y of height line_h.
  virtual void text(const std::string& text, Font font, Hsla color, float x, float y, float line_h) = 0;
  /// A monochrome icon of the icon set tinted in one colour.
  virtual void icon(std::string_view name, RectF r, Hsla color) = 0;
  /// Clips later drawing to the rectangle (intersected with the current clip).
  virtual void push_clip(RectF r) = 0;
  virtual void pop_clip() = 0;
  /// Draws the picture kept under `key` (what was drawn inside `r` between a
  /// begin and end with that key) and returns true; or returns false, and the
  /// caller draws it and calls end_picture. `key` must stand for everything
  /// drawn. A surface without pictures always returns false.
  virtual bool begin_picture(std::uint64_t key, RectF r) {
    (void)key;
    (void)r;
    return false;
  }
  /// Ends the picture begun by the last begin_picture that returned false.
  virtual void end_picture() {}
  /// Begins a layer for the window area `view`, kept under `key` (which must
  /// stand for everything drawn in it but the pan) while `keep` holds, the
  /// world's origin being at window (ox, oy): returns the rectangles the
  /// caller draws now (those of the area not kept yet, and perhaps some of a
  /// margin around it), each after layer_part(i), drawing what meets it.
  /// Then end_layer shows the area. A surface without layers returns `view`.
  virtual LayerParts begin_layer(std::uint64_t key, RectF view, double ox, double oy, bool keep) {
    (void)key;
    (void)ox;
    (void)oy;
    (void)keep;
    return {{view}, false};
  }
  /// Later drawing goes into the layer's rectangle `i`, clipped to it.
  virtual void layer_part(std::size_t i) { (void)i; }
  /// Draws the layer's first `n` rectangles: `draw(s, i)` draws rectangle i
  /// on `s`. A surface may draw several at once on other threads, each on a
  /// surface of its own that draws only into its rectangle, so `draw` must
  /// only read what the others share. While they draw, this thread runs
  /// `meanwhile`: work that only readies what is drawn next (it must not
  /// draw), left out when nothing draws at once. By default one after
  /// another on this surface, each after layer_part(i).
  virtual void draw_layer_parts(std::size_t n, const std::function<void(Surface&, std::size_t)>& draw,
                                const std::function<void()>& meanwhile) {
    (void)meanwhile;
    for (std::size_t i = 0; i < n; ++i) {
      layer_part(i);
      draw(*this, i);
    }
  }
  /// Shows the layer's view area, drawn or kept.
  virtual void end_layer() {}
};

/// Mixes a value into a picture key.
inline void mix_key(std::uint64_t& h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h *= 0xFF51AFD7ED558CCDULL;
}
inline void mix_key(std::uint64_t& h, float v) {
  std::uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  mix_key(h, static_cast<std::uint64_t>(b));
}
inline void mix_key(std::uint64_t& h, const Hsla& c) {
  for (float v : {c.h, c.s, c.l, c.a}) mix_key(h, v);
}

}  // namespace tavix::erd::canvas
