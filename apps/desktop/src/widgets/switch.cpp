/*
 * Paints a checkable button as a pill and knob straight from its checked and enabled state,
 * leaving the toggling to QAbstractButton.
 */
#include "widgets/switch.hpp"

#include <QPainter>

#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

Switch::Switch(const QString& id, bool on, QWidget* parent) : QAbstractButton(parent) {
  setObjectName(id);
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

QColor Switch::track() const {
  return Paint(isChecked() ? theme::PaletteEntry::Accent : theme::PaletteEntry::BorderStrong).resolve(palette_now());
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.5);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(track());
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // The knob keeps 2 px from the pill's edge: at 30 × 18 it is 13 px wide and starts at x 14.5
  // when on, 2.5 when off.
  const qreal d = r.height() - 4;
  const qreal x = isChecked() ? r.right() - 2 - d : r.left() + 2;
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

}  // namespace tavix::widgets
