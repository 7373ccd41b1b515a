#pragma once
// The relationship lines of the diagram kept between frames as an image of
// the view and a margin around it. UI thread only; the parts it draws at
// once run on pool threads while the caller waits.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "erd/model/canvas/surface.hpp"

namespace tavix::erd::canvas {

// The relationship lines of the view and a margin around it, kept between
// frames of one look (the caller's key) and shifted by whole pixels while
// only the pan changes: a pan draws only the strip it uncovers. Parts not
// drawn yet are drawn when the view needs them, the margin a piece a frame.
class KeptLayer {
 public:
  /// Logical pixels kept past each side of the view.
  static constexpr int kMargin = 256;

  /// The window rectangles to draw now, or none when the layer cannot serve
  /// this painter (the caller then draws the view directly).
  std::optional<std::vector<QRect>> begin(QPainter& frame, std::uint64_t key, RectF view, double ox, double oy,
                                          bool prefetch);

  /// Moves the pixels of `image` by `by`, in place; those uncovered become clear.
  static void scroll(QImage& image, QPoint by);

  /// The painter of the window rectangle `r`, clipped to it, with the
  /// world's origin at (0, 0).
  QPainter* part(const QRect& r);

  /// Draws the parts `rects` at once, part i by `draw(painter, i)` with a
  /// painter of its own (as part() sets it), on free threads of Qt's global
  /// pool and this one, which first runs `meanwhile` (not when no pool
  /// thread is free); returns when all are drawn. Each part's share of the view
  /// is shown in `frame` on its thread when the frame's painter draws
  /// straight into an image; end() shows the rest.
  void draw_at_once(QPainter& frame, const std::vector<QRect>& rects,
                    const std::function<void(QPainter&, std::size_t)>& draw, const std::function<void()>& meanwhile);

  /// The clip of the painters of window rectangle `r`, in the layer's
  /// pixels (at a device pixel ratio of 1).
  QRect clip_of(const QRect& r) const { return r.translated(-origin_); }

  /// Ends the drawing and shows the view's area in `frame`.
  void end(QPainter& frame);

 private:
  /// A pan that moves the world by whole pixels within this much keeps the layer.
  static constexpr double kPhase = 0.02;
  /// Parts of kBandArea pixels or more are cut into bands of kBandRows rows.
  static constexpr int kBandRows = 256, kBandArea = 200000;

  /// Shows the layer rectangle `r` of `layer` (the layer's pixels) in the
  /// frame that `p` paints.
  void show(QPainter& p, const QImage& layer, const QRect& r) const;

  /// Clears the window rectangle `r` of the layer and sets `p` to draw it,
  /// clipped to it, with the world's origin at (0, 0).
  void place(QPainter& p, const QRect& r) const;

  std::uint64_t key_ = 0;
  QImage image_;
  QPainter::RenderHints hints_;
  /// The fractions of the world origin's window position the layer was drawn at.
  double phase_x_ = 0, phase_y_ = 0;
  /// The layer's window position at a whole shift of 0.
  QPoint at_;
  /// This frame: the layer's window position and the view within it.
  QPoint origin_;
  QRect view_;
  /// Layer pixels drawn.
  QRegion drawn_;
  /// This frame: the view's layer pixels already shown in the frame.
  QRegion shown_;
  std::unique_ptr<QPainter> painter_;
};

/// The layer all surfaces share (one look at a time).
KeptLayer& kept_layer();

}  // namespace tavix::erd::canvas
