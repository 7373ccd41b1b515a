/*
 * Shows one toast at a time as a child label of the window, which deletes itself on a timeout or a
 * click. The event filter on the host keeps it in the bottom right corner as the host resizes.
 */
#include "widgets/toast.hpp"

#include <QEvent>

#include "theme/font_px.hpp"
#include "widgets/look.hpp"
#include "widgets/palette_now.hpp"

namespace tavix::widgets {

namespace {

QString css(const theme::Palette& p) {
  Paint elevated(theme::PaletteEntry::BgElevated), border(theme::PaletteEntry::BorderStrong),
      text(theme::PaletteEntry::Text);
  return QString(
             "QLabel#toast { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
             " padding: 8px 14px; }")
      .arg(elevated.resolve(p).name(QColor::HexArgb), text.resolve(p).name(QColor::HexArgb),
           border.resolve(p).name(QColor::HexArgb));
}

}  // namespace

Toast::Toast(const QString& text, QWidget* host) : QLabel(text, host) {
  setObjectName("toast");
  setWordWrap(true);
  setMaximumWidth(420);
  theme::set_font_px(*this, 12.5);
  setStyleSheet(css(palette_now()));
  // The host is used without a check, so it must not be null; toast returns early for a null
  // window.
  host->installEventFilter(this);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QObject::deleteLater);
  timer_.start(kToastMs);
  adjustSize();
  place();
  show();
  raise();
}

void Toast::place() {
  if (QWidget* host = parentWidget()) {
    adjustSize();
    // In an 800 × 600 host, a 200 × 40 toast goes to 584, 520.
    move(host->width() - width() - 16, host->height() - height() - 40);
  }
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}

void Toast::mousePressEvent(QMouseEvent*) { deleteLater(); }

Toast* current_toast(QWidget* window) {
  if (!window) return nullptr;
  for (auto* t : window->findChildren<Toast*>(QString(), Qt::FindDirectChildrenOnly))
    if (!t->property("replaced").toBool()) return t;
  return nullptr;
}

Toast* toast(QWidget* window, const QString& text) {
  if (!window) return nullptr;
  if (Toast* old = current_toast(window)) {
    old->setProperty("replaced", true);
    old->hide();
    old->deleteLater();
  }
  return new Toast(text, window);
}

}  // namespace tavix::widgets
