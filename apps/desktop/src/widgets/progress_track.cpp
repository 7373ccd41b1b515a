/*
 * Keeps a fraction and a colour, and repaints the whole bar from them whenever they are set.
 */
#include "widgets/progress_track.hpp"

#include <QPainter>

#include <algorithm>

#include "widgets/palette_now.hpp"

namespace tavix::widgets {

ProgressTrack::ProgressTrack(QWidget* parent) : QWidget(parent), fill_(theme::PaletteEntry::Accent) {
  setFixedHeight(4);
}

void ProgressTrack::set(double fraction, Paint fill) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  fill_ = fill;
  update();
}

void ProgressTrack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Paint(theme::PaletteEntry::BgHover).resolve(palette_now()));
  p.drawRoundedRect(rect(), 2, 2);
  // At zero only the empty track shows.
  if (fraction_ <= 0) return;
  p.setBrush(fill_.resolve(palette_now()));
  // The fill scales with the current width: 0.25 of 200 px is 50 px.
  p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 2, 2);
}

}  // namespace tavix::widgets
