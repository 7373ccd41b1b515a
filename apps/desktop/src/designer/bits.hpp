#pragma once
// Small drawing pieces the designer's sections share: text, colours, plain
// labels and the detail panel's frame.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>

#include "theme/palette.hpp"

namespace tavix::designer {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

/// A palette entry of the theme in use, its alpha multiplied.
QColor color(theme::PaletteEntry entry, float alpha = 1);

/// A plain-text label at the pixel size in the palette colour; the
/// monospace family when `mono`.
QLabel* plain_label(const QString& text, float px, theme::PaletteEntry entry, QWidget* parent, bool mono = false);

/// Draws the widget at that opacity (1: as it is).
void set_opacity(QWidget* widget, float opacity);

/// A row's marker: its fill (the selection's when selected) and its border.
struct Marker {
  QColor fill;
  QColor edge;
};
Marker marker(bool is_new, bool changed, bool selected);

/// The frame of a detail panel under its row: "bg.panel" with a 2 px left
/// and a 1 px bottom border in "accent".
class DetailPanel : public QWidget {
  Q_OBJECT
 public:
  explicit DetailPanel(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavix::designer
