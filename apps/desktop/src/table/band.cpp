/*
 * Fills the whole widget with the panel colour and then paints the border line over it, at y 0 for
 * Top or height() - 1 for Bottom.
 */
#include "table/band.hpp"

#include <QPainter>

#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::table {

Band::Band(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {}

void Band::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = widgets::palette_now();
  p.fillRect(rect(), widgets::Paint(theme::PaletteEntry::BgPanel).resolve(palette));
  const int y = edge_ == Edge::Top ? 0 : height() - 1;
  p.fillRect(QRect(0, y, width(), 1), widgets::Paint(theme::PaletteEntry::Border).resolve(palette));
}

}  // namespace tavix::table
