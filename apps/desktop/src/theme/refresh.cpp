#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <cmath>

#include "theme/editor_style.hpp"
#include "theme/font_px.hpp"
#include "theme/registry.hpp"
#include "theme/style_sheet.hpp"

namespace tavix::theme {

void refresh_windows() {
  if (const ThemeConfig* t = toolkit().active()) {
    QApplication::setPalette(qt_palette(*t));
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(std::lround(toolkit().font_size)));
    QApplication::setFont(font);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) app->setStyleSheet(app_style_sheet(*t, toolkit().ring, px_to_pt()));
  }
  // Setting the application's style sheet repolishes every widget already;
  // the editors take their styles from the theme, not from the sheet.
  const auto widgets = QApplication::allWidgets();
  for (QWidget* w : widgets) {
    if (auto* editor = qobject_cast<QsciScintilla*>(w)) style_editor(*editor);
    w->update();
  }
  Q_EMIT notifier().applied();
}

}  // namespace tavix::theme
