#pragma once
// The application style: Fusion, with check box indicators drawn in the
// theme's input colours (Fusion frames them in a darkened window colour,
// which a dark theme hides).

#include <QProxyStyle>

namespace tavix::theme {

class CheckStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace tavix::theme
