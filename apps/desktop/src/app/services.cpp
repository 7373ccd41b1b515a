#include "app/services.hpp"

#include <QApplication>
#include <QPalette>

namespace tavix::app {

QColor AppServices::default_color(std::string_view name) {
  QPalette palette = QApplication::palette();
  if (name == "text") return palette.color(QPalette::WindowText);
  if (name == "text.muted" || name == "text.dim") return palette.color(QPalette::PlaceholderText);
  if (name == "accent") return palette.color(QPalette::Link);
  if (name == "success") return QColor(0x3F, 0xB9, 0x50);
  return palette.color(QPalette::WindowText);
}

}  // namespace tavix::app
