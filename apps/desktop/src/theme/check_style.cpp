#include "theme/check_style.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

#include "theme/registry.hpp"

namespace tavix::theme {

void CheckStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  const ThemeConfig* t = toolkit().active();
  if (element != PE_IndicatorCheckBox || !t) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const qreal side = std::min(option->rect.width(), option->rect.height()) - 1;
  const QRectF box(option->rect.x() + 0.5, option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (!(option->state & State_Enabled)) painter->setOpacity(0.5);
  const bool on = option->state & State_On;
  const bool partial = option->state & State_NoChange;
  if (on || partial) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(t->color("primary.background"));
    painter->drawRoundedRect(box, 3, 3);
    QPainterPath mark;
    const qreal s = side / 12.0;
    if (on) {
      mark.moveTo(box.x() + 2.7 * s, box.y() + 6.3 * s);
      mark.lineTo(box.x() + 5.1 * s, box.y() + 8.7 * s);
      mark.lineTo(box.x() + 9.3 * s, box.y() + 3.5 * s);
    } else {
      mark.moveTo(box.x() + 3 * s, box.center().y());
      mark.lineTo(box.right() - 3 * s, box.center().y());
    }
    painter->setPen(QPen(t->color("primary.foreground"), 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(mark);
  } else {
    painter->setPen(QPen(t->color("input.border"), 1));
    painter->setBrush(t->color("tab_bar.segmented.background"));
    painter->drawRoundedRect(box, 3, 3);
  }
  painter->restore();
}

}  // namespace tavix::theme
