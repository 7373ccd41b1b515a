#include "theme/check_style.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

#include "theme/registry.hpp"

namespace tavix::theme {

void paint_check_box(QPainter& painter, const QRectF& box, bool on, bool partial, const CheckColours& colours) {
  if (!on && !partial) {
    painter.setPen(QPen(colours.border, 1));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(box, 3, 3);
    return;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.on);
  painter.drawRoundedRect(box, 3, 3);
  const qreal s = box.width() / 12.0;
  QPainterPath mark;
  if (on) {
    mark.moveTo(box.x() + 2.7 * s, box.y() + 6.3 * s);
    mark.lineTo(box.x() + 5.1 * s, box.y() + 8.7 * s);
    mark.lineTo(box.x() + 9.3 * s, box.y() + 3.5 * s);
  } else {
    mark.moveTo(box.x() + 3 * s, box.center().y());
    mark.lineTo(box.right() - 3 * s, box.center().y());
  }
  painter.setPen(QPen(colours.mark, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(mark);
}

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
  paint_check_box(*painter, box, option->state & State_On, option->state & State_NoChange,
                  {t->color("input.border"), t->color("tab_bar.segmented.background"), t->color("primary.background"),
                   t->color("primary.foreground")});
  painter->restore();
}

}  // namespace tavix::theme
