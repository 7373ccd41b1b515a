#pragma once
// Small pieces the export and dump views share: a label in a palette colour.

#include <QLabel>

#include <cmath>

#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::grid::export_dialog {

inline void tint(QLabel* label, widgets::Paint color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color.resolve(widgets::palette_now()));
  label->setPalette(p);
}

/// A label of `px` pixels and `weight` in the palette colour.
inline QLabel* text_label(const QString& text, double px, widgets::Paint color, int weight = 400,
                          QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(static_cast<int>(std::lround(px)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(f);
  tint(label, color);
  return label;
}

/// A 1 px line in the border colour.
inline QWidget* hline(QWidget* parent = nullptr) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette p = line->palette();
  p.setColor(QPalette::Window, widgets::Paint(theme::PaletteEntry::Border).resolve(widgets::palette_now()));
  line->setPalette(p);
  return line;
}

}  // namespace tavix::grid::export_dialog
