/*
 * Writes theme colours and font sizes as style-sheet text. The colours are resolved at the call,
 * so the text must be built again after a theme change.
 */
#include "workspace/chrome_style.hpp"

#include "theme/font_px.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::app {

namespace {
QString rgba(QColor c, float alpha) {
  // Opacities multiply: a colour at 0.5 with alpha 0.5 ends in "0.250".
  return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF() * alpha, 0, 'f', 3);
}
}  // namespace

QString css(theme::PaletteEntry entry, float alpha) {
  return rgba(widgets::Paint(entry).resolve(widgets::palette_now()), alpha);
}

QString css(const theme::Hsla& color, float alpha) {
  return rgba(widgets::Paint(color).resolve(widgets::palette_now()), alpha);
}

QString font_size(double px) {
  // 13 gives "13px", while 12.5 is converted to points.
  if (px == static_cast<int>(px)) return QString("font-size: %1px;").arg(static_cast<int>(px));
  return QString("font-size: %1pt;").arg(px * theme::px_to_pt());
}

}  // namespace tavix::app
