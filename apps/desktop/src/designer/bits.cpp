/*
 * Turns palette entries into concrete colours at the moment of the call, and builds labels, row
 * markers and the panel frame from them. A label keeps the colour it was built with, while the
 * panel resolves its colours again on each paint.
 */
#include "designer/bits.hpp"

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include "widgets/elements.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::designer {

QColor color(theme::PaletteEntry entry, float alpha) {
  QColor c = widgets::Paint(entry).resolve(widgets::palette_now());
  // Multiplied, not replaced, so an entry at alpha 0.5 asked for at 0.5 comes out at about 0.25.
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

QLabel* plain_label(const QString& text, float px, theme::PaletteEntry entry, QWidget* parent, bool mono) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  widgets::Look look;
  look.font_px = px;
  QFont font = widgets::look_font(look, label);
  if (mono) font.setFamily("DejaVu Sans Mono");
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color(entry));
  label->setPalette(pal);
  return label;
}

void set_opacity(QWidget* w, float opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (opacity >= 1) {
    // Qt deletes the old effect here, so full opacity costs no offscreen drawing.
    if (effect) w->setGraphicsEffect(nullptr);
    return;
  }
  if (effect && effect->opacity() == opacity) return;
  if (!effect) {
    effect = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

Marker marker(bool is_new, bool changed, bool selected) {
  using E = theme::PaletteEntry;
  Marker m{Qt::transparent, Qt::transparent};
  if (is_new)
    m = {color(E::EditInserted), color(E::Success)};
  else if (changed)
    m = {color(E::EditModified), color(E::Warning)};
  // Selection replaces the fill only; the edge still shows new or changed, and new wins over
  // changed.
  if (selected) m.fill = color(E::Selection);
  return m;
}

void DetailPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color(theme::PaletteEntry::BgPanel));
  p.fillRect(QRect(0, 0, 2, height()), color(theme::PaletteEntry::Accent));
  p.fillRect(QRect(0, height() - 1, width(), 1), color(theme::PaletteEntry::Accent));
}

}  // namespace tavix::designer
