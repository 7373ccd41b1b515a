#pragma once
// The rounded, input-coloured panel behind a painted list (the log, the
// verification table). Its antialiased outline costs more than the rows
// drawn on it, so it is drawn once per size, colours and pixel ratio and
// then copied.

#include <QColor>
#include <QPixmap>

class QPainter;
class QRect;

namespace tavix::backup {

class PanelFrame {
 public:
  /// Draws the panel filling `rect` of a widget whose device pixel ratio is
  /// `ratio`; its corners show `backdrop` (transparent by default).
  void paint(QPainter& p, const QRect& rect, qreal ratio, QColor backdrop = Qt::transparent);

 private:
  QPixmap pixmap_;
  QColor fill_;
  QColor border_;
  QColor backdrop_;
};

}  // namespace tavix::backup
