#include "erd/canvas/kept_layer.hpp"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace tavix::erd::canvas {

std::optional<std::vector<QRect>> KeptLayer::begin(QPainter& frame, std::uint64_t key, RectF view, double ox, double oy,
                                                   bool prefetch) {
  const qreal dpr = frame.device()->devicePixelRatioF();
  const QRect v(static_cast<int>(view.x), static_cast<int>(view.y), static_cast<int>(view.w), static_cast<int>(view.h));
  if (dpr != std::round(dpr) || frame.worldTransform().type() > QTransform::TxTranslate ||
      QRectF(v) != QRectF(view.x, view.y, view.w, view.h) || v.isEmpty())
    return std::nullopt;
  // The whole window pixels the world moved by since the layer's phase.
  const double fx = ox - std::floor(ox), fy = oy - std::floor(oy);
  auto off = [](double a, double b) { return std::abs(a - b - std::round(a - b)); };
  const QSize size(v.width() + 2 * kMargin, v.height() + 2 * kMargin);
  const bool fits = !image_.isNull() && image_.size() == size * dpr && image_.devicePixelRatio() == dpr;
  const bool same = key == key_ && fits && off(fx, phase_x_) < kPhase && off(fy, phase_y_) < kPhase;
  if (!same) {
    if (!fits) {
      image_ = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
      image_.setDevicePixelRatio(dpr);
    }
    // Each part is cleared as it is drawn.
    key_ = key;
    phase_x_ = fx, phase_y_ = fy;
    drawn_ = QRegion();
  }
  const QPoint shift(static_cast<int>(std::lround(ox - phase_x_)), static_cast<int>(std::lround(oy - phase_y_)));
  if (!same) at_ = v.topLeft() - QPoint(kMargin, kMargin) - shift;
  QRect layer(at_ + shift, image_.size() / dpr);
  if (!layer.contains(v)) {
    // Centred on the view again; what was drawn moves along.
    const QPoint moved = v.topLeft() - QPoint(kMargin, kMargin) - layer.topLeft();
    scroll(image_, -moved * static_cast<int>(dpr));
    drawn_ = drawn_.translated(-moved) & QRect(QPoint(0, 0), layer.size());
    at_ += moved;
    layer.translate(moved);
  }
  origin_ = layer.topLeft();
  view_ = v.translated(-origin_);
  // The view's missing parts now; then, within the frame's budget, one
  // piece of the margin, nearest the view.
  std::vector<QRect> parts;
  int area = 0;
  for (const QRect& r : QRegion(view_) - drawn_) parts.push_back(r), area += r.width() * r.height();
  const int budget = prefetch ? v.width() * v.height() / 4 - area : 0;
  const QRegion rest = QRegion(QRect(QPoint(0, 0), layer.size())) - drawn_ - QRegion(view_);
  if (budget > 0 && !rest.isEmpty()) {
    auto gap = [&](const QRect& r) {
      const QRect u = r.united(view_);
      return std::max(u.width() - r.width() - view_.width(), 0) + std::max(u.height() - r.height() - view_.height(), 0);
    };
    QRect pick;
    for (const QRect& r : rest)
      if (pick.isNull() || gap(r) < gap(pick)) pick = r;
    if (pick.width() * pick.height() > budget) {
      // The end nearest the view's centre, of the budget's size.
      const QPoint c = view_.center();
      if (pick.width() >= pick.height()) {
        const int w = std::max(1, budget / pick.height());
        if (pick.center().x() < c.x())
          pick.setLeft(pick.right() - w + 1);
        else
          pick.setWidth(w);
      } else {
        const int h = std::max(1, budget / pick.width());
        if (pick.center().y() < c.y())
          pick.setTop(pick.bottom() - h + 1);
        else
          pick.setHeight(h);
      }
    }
    parts.push_back(pick);
  }
  for (const QRect& r : parts) drawn_ += r;
  // Large parts in bands of rows, which painters on other threads can
  // draw at once. The bands' edges keep to rows of the world (a layer row
  // plus at_): a frame drawn afresh cuts its lines where the kept one did.
  std::vector<QRect> out;
  for (const QRect& r : parts) {
    int top = r.top();
    if (r.width() * r.height() >= kBandArea)
      for (int next; (next = top + kBandRows - ((top + at_.y()) % kBandRows + kBandRows) % kBandRows) <= r.bottom();
           top = next)
        out.emplace_back(QPoint(r.left(), top) + origin_, QPoint(r.right(), next - 1) + origin_);
    out.emplace_back(QPoint(r.left(), top) + origin_, r.bottomRight() + origin_);
  }
  hints_ = frame.renderHints();
  if (!out.empty()) {
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHints(hints_);
  }
  return out;
}

void KeptLayer::scroll(QImage& image, QPoint by) {
  const int w = image.width(), h = image.height();
  const int dx = by.x(), dy = by.y();
  auto* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int cols = std::max(w - std::abs(dx), 0);
  auto row = [&](int y) { return bits + static_cast<qsizetype>(y) * stride; };
  auto move_row = [&](int to) {
    std::uint8_t* dst = row(to);
    const int from = to - dy;
    if (from < 0 || from >= h || cols == 0) {
      std::memset(dst, 0, static_cast<std::size_t>(w) * 4);
      return;
    }
    const std::uint8_t* src = row(from);
    std::memmove(dst + std::ptrdiff_t{std::max(dx, 0)} * 4, src + std::ptrdiff_t{std::max(-dx, 0)} * 4,
                 static_cast<std::size_t>(cols) * 4);
    // The columns uncovered on the left (dx > 0) or the right (dx < 0).
    if (dx > 0) std::memset(dst, 0, static_cast<std::size_t>(std::min(dx, w)) * 4);
    if (dx < 0) std::memset(dst + std::ptrdiff_t{cols} * 4, 0, static_cast<std::size_t>(w - cols) * 4);
  };
  // Rows are moved away from the side they move to, so none is read after it is written.
  if (dy > 0)
    for (int y = h - 1; y >= 0; --y) move_row(y);
  else
    for (int y = 0; y < h; ++y) move_row(y);
}

QPainter* KeptLayer::part(const QRect& r) {
  if (!painter_) return nullptr;
  painter_->resetTransform();
  place(*painter_, r);
  return painter_.get();
}

void KeptLayer::draw_at_once(QPainter& frame, const std::vector<QRect>& rects,
                             const std::function<void(QPainter&, std::size_t)>& draw,
                             const std::function<void()>& meanwhile) {
  // Painters of other images over the same pixels: a device takes one
  // painter at a time, and the parts do not overlap.
  auto over = [](QImage& image) {
    QImage other(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    other.setDevicePixelRatio(image.devicePixelRatio());
    return other;
  };
  QImage* screen = frame.device()->devType() == QInternal::Image ? static_cast<QImage*>(frame.device()) : nullptr;
  // A shared image would leave its painter's pixels on the next write.
  if (!screen || !screen->isDetached() || frame.hasClipping() || frame.opacity() != 1 ||
      frame.compositionMode() != QPainter::CompositionMode_SourceOver ||
      frame.worldTransform().type() > QTransform::TxTranslate)
    screen = nullptr;
  std::vector<QImage> layers, screens;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    layers.push_back(over(image_));
    if (screen) screens.push_back(over(*screen));
  }
  const QPainter::RenderHints frame_hints = frame.renderHints();
  const QTransform frame_transform = frame.worldTransform();
  std::vector<QRect> shown(rects.size());
  auto run = [&](std::size_t i) {
    {
      QPainter p(&layers[i]);
      p.setRenderHints(hints_);
      place(p, rects[i]);
      draw(p, i);
    }
    if (screen && !(shown[i] = rects[i].translated(-origin_) & view_).isEmpty()) {
      QPainter p(&screens[i]);
      p.setRenderHints(frame_hints);
      p.setTransform(frame_transform);
      show(p, layers[i], shown[i]);
    }
  };
  // Each thread draws the parts no other has taken yet; this one after
  // `meanwhile`, so that the parts are drawn even when the pool is slow.
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < rects.size();) run(i);
  };
  QSemaphore done;
  int helpers = 0;
  for (std::size_t k = 1; k < rects.size(); ++k, ++helpers)
    if (!QThreadPool::globalInstance()->tryStart([&] {
          take();
          done.release();
        }))
      break;
  if (helpers > 0) meanwhile();
  take();
  done.acquire(helpers);
  for (const QRect& r : shown) shown_ += r;
}

void KeptLayer::end(QPainter& frame) {
  painter_.reset();
  for (const QRect& r : QRegion(view_) - shown_) show(frame, image_, r);
  shown_ = QRegion();
}

void KeptLayer::show(QPainter& p, const QImage& layer, const QRect& r) const {
  const qreal dpr = layer.devicePixelRatio();
  p.drawImage(QPointF(r.topLeft() + origin_), layer,
              QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
}

void KeptLayer::place(QPainter& p, const QRect& r) const {
  // Through the painter's image: the parts' painters each have their own.
  auto* image = static_cast<QImage*>(p.device());
  const int dpr = static_cast<int>(image->devicePixelRatio());
  const QRect in = QRect((r.topLeft() - origin_) * dpr, r.size() * dpr) & image->rect();
  for (int y = in.top(); y <= in.bottom(); ++y)
    std::memset(image->scanLine(y) + static_cast<std::ptrdiff_t>(in.left()) * 4, 0,
                static_cast<std::size_t>(in.width()) * 4);
  p.setClipRect(r.translated(-origin_));
  // A world point x × zoom lies at x × zoom + the origin's window position
  // (shift + phase) - the layer's (at + shift): the shift drops out, so a
  // part drawn at a later pan meets the earlier ones exactly.
  p.translate(phase_x_ - at_.x(), phase_y_ - at_.y());
}

KeptLayer& kept_layer() {
  static KeptLayer layer;
  return layer;
}

}  // namespace tavix::erd::canvas
