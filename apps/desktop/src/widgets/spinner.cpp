/*
 * Derives the arc's angle from elapsed time rather than from a count of frames, so late or skipped
 * repaints do not slow the turn.
 */
#include "widgets/spinner.hpp"

#include <QPainter>
#include <QPen>

#include "widgets/palette_now.hpp"

namespace tavix::widgets {

double spinner_angle(qint64 elapsed_ms) {
  if (elapsed_ms < 0) elapsed_ms = 0;
  // 1000 ms is 200 ms into the second turn, which gives 90 degrees.
  return static_cast<double>(elapsed_ms % kSpinnerTurnMs) * 360.0 / kSpinnerTurnMs;
}

Spinner::Spinner(Paint color, int size, QWidget* parent) : QWidget(parent), color_(color) {
  setObjectName("spinner");
  setFixedSize(size, size);
  clock_.start();
  frames_.setInterval(33);
  connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color_.resolve(palette_now()));
  qreal w = std::max<qreal>(1.5, width() / 8.0);
  pen.setWidthF(w);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // The pen is centred on the arc, so the inset keeps the stroke inside the widget.
  QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
  // Qt angles run counter-clockwise in 1/16 degree; turn clockwise.
  int start = static_cast<int>(-angle() * 16);
  p.drawArc(r, start, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
  // Repaints are requested only while the spinner is shown; the clock keeps running when hidden.
  frames_.start();
  QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
  frames_.stop();
  QWidget::hideEvent(event);
}

}  // namespace tavix::widgets
