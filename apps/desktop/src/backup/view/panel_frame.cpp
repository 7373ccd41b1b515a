/*
 * Draws the rounded panel into a cached pixmap and copies that on each paint, rebuilding it when
 * the size, pixel ratio or a colour differs from the last call.
 */
#include "backup/view/panel_frame.hpp"

#include <QPainter>

#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::backup {

namespace {

QColor colour(theme::PaletteEntry e) { return widgets::Paint(e).resolve(widgets::palette_now()); }

}  // namespace

void PanelFrame::paint(QPainter& p, const QRect& rect, qreal ratio, QColor backdrop) {
  const QColor fill = colour(theme::PaletteEntry::BgInput);
  const QColor border = colour(theme::PaletteEntry::Border);
  const QSize pixels = rect.size() * ratio;
  if (pixmap_.isNull() || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != ratio || fill != fill_ ||
      border != border_ || backdrop != backdrop_) {
    pixmap_ = QPixmap(pixels);
    pixmap_.setDevicePixelRatio(ratio);
    // A new QPixmap holds undefined pixels, and the corners outside the outline keep this colour.
    pixmap_.fill(backdrop);
    QPainter on(&pixmap_);
    on.setRenderHint(QPainter::Antialiasing);
    on.setPen(QPen(border, 1));
    on.setBrush(fill);
    // The half-pixel inset puts the 1 px pen on whole pixels at ratio 1.
    on.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(rect.size())).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    fill_ = fill;
    border_ = border;
    backdrop_ = backdrop;
  }
  p.drawPixmap(rect.topLeft(), pixmap_);
}

}  // namespace tavix::backup
