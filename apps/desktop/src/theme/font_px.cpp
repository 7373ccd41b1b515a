/*
 * Sets fractional sizes as points because QFont takes pixel sizes only as integers: at 96 DPI,
 * 12.5 px becomes 12.5 × 0.75 = 9.375 pt.
 */
#include "theme/font_px.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tavix::theme {

double px_to_pt() {
  double dpi = 96.0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
  return 72.0 / dpi;
}

void set_font_px(QWidget& widget, double px) {
  QFont font = widget.font();
  if (px == std::floor(px))
    font.setPixelSize(static_cast<int>(px));
  else
    font.setPointSizeF(px * px_to_pt());
  widget.setFont(font);
}

}  // namespace tavix::theme
