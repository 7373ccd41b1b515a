/*
 * Draws check box indicators in theme colours and puts off loading two standard icons until they
 * are needed. drawPrimitive works out a square from the style option and hands it, with the
 * colours, to paint_check_box, which needs no theme itself. For the extension buttons standardIcon
 * returns an icon whose engine calls back into the base style on first use. Other elements and
 * icons go straight to QProxyStyle.
 */
#include "theme/check_style.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOption>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "theme/registry.hpp"

namespace tavix::theme {

namespace {

// An icon made by `make` on its first use; until then it counts as present.
class DeferredIconEngine : public QIconEngine {
 public:
  explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  // Does not load the icon, so a null test keeps it deferred; once loaded, the real icon decides
  // the answer.
  bool isNull() override { return made_ && icon_.isNull(); }
  QString key() const override { return QStringLiteral("deferred"); }
  // The copy takes the present state along: made before the first use it loads its own icon later,
  // made afterwards it shares the loaded one.
  QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

 private:
  QIcon& icon() {
    if (!made_) {
      icon_ = make_();
      // Set for a null result too, so a failed load is not repeated at the next paint.
      made_ = true;
    }
    return icon_;
  }

  std::function<QIcon()> make_;
  QIcon icon_;
  bool made_ = false;
};

}  // namespace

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
  // Mark coordinates are laid out on a 12-unit box. With a side of 18, s is 1.5 and the tick
  // starts 4.05 from the left and 9.45 from the top.
  const qreal s = box.width() / 12.0;
  QPainterPath mark;
  // When both flags are set the tick wins; the dash needs `on` to be false.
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
  // Without an active theme there are no colours to read, so the base style draws the check box as
  // well.
  if (element != PE_IndicatorCheckBox || !t) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // The side is one less than the shorter edge, which leaves room for the 1-wide frame inside the
  // rectangle. A 16 by 20 rectangle at the origin gives a side of 15 at x 0.5, y 2.5.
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

QIcon CheckStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(icon, option, widget);
  // The caller's option is gone by the first use: a copy of its common part.
  std::optional<QStyleOption> copy;
  if (option) copy = *option;
  // The icon can outlive both the widget and this style, so the closure holds guarded pointers: a
  // deleted widget is passed as null, and a deleted style gives an empty icon.
  QPointer<const QWidget> owner(widget);
  QPointer<const CheckStyle> self(this);
  return QIcon(new DeferredIconEngine([self, owner, copy, icon] {
    // The qualified call bypasses the override above, which would answer with another deferred
    // icon.
    return self ? self->QProxyStyle::standardIcon(icon, copy ? &*copy : nullptr, owner.data()) : QIcon();
  }));
}

}  // namespace tavix::theme
