#pragma once
// Per-frame values shared by the painter's layers.

#include <cstddef>
#include <set>
#include <utility>

#include "erd/model/canvas/frame.hpp"

namespace tavix::erd::canvas {

/// Below this zoom cards are drawn simplified (rectangle, border and header
/// band at whole pixels) and relationships as hairlines.
constexpr float kFarZoom = 0.2f;

struct PaintCtx {
  const Frame& f;
  Surface& s;
  RectF bounds;
  float z = 1;
  bool dark = true;
  /// View rectangle in world units, widened by 40 / z.
  float l = 0, t = 0, r = 0, b = 0;
  /// (table, column) pairs highlighted on the cards.
  std::set<std::pair<std::size_t, std::size_t>> marked;

  float wx(float x) const { return bounds.x + (x - f.pan_x) * z; }
  float wy(float y) const { return bounds.y + (y - f.pan_y) * z; }
  bool in_view(float x, float y, float w, float h) const { return x < r && l < x + w && y < b && t < y + h; }
  const theme::Palette& p() const { return f.palette; }
  bool far() const { return z < kFarZoom; }
};

inline Hsla alpha(Hsla c, float a) {
  c.a = a;
  return c;
}
inline Hsla times(Hsla c, float k) {
  c.a *= k;
  return c;
}
inline Hsla status_color(const theme::Palette& p, St st) {
  switch (st) {
    case St::New:
      return p.success();
    case St::Changed:
      return p.warning();
    case St::Dropped:
      return p.danger();
    case St::None:
      break;
  }
  return p.text();
}

/// Step 6 of paint: the table cards.
void paint_cards(PaintCtx& c);
/// Measures the texts paint_cards draws on the cards in view, so that the
/// surface has them ready (it only reads the frame, and draws nothing).
void prepare_card_texts(PaintCtx& c);
/// Step 7: the notes.
void paint_notes(PaintCtx& c);
/// Steps 9 to 12: link preview, rubber band, name tooltip and minimap.
void paint_overlays(PaintCtx& c);

}  // namespace tavix::erd::canvas
