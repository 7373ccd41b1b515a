/*
 * Avoids needless style work: an equal sheet is not set again, and a widget not yet polished is
 * left alone.
 */
#include "theme/restyle.hpp"

#include <QString>
#include <QStyle>
#include <QWidget>

namespace tavix::theme {

void set_style_sheet(QWidget& widget, const QString& sheet) {
  if (widget.styleSheet() != sheet) widget.setStyleSheet(sheet);
}

void repolish(QWidget& widget) {
  if (!widget.testAttribute(Qt::WA_WState_Polished)) return;
  QStyle* style = widget.style();
  style->unpolish(&widget);
  style->polish(&widget);
  widget.update();
}

}  // namespace tavix::theme
