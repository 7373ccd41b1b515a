#pragma once
// Toast notifications: a short text shown over the bottom of a window for a
// few seconds. A new toast replaces the one shown.

#include <QLabel>
#include <QTimer>

namespace tavix::widgets {

/// How long a toast stays.
inline constexpr int kToastMs = 4000;

class Toast : public QLabel {
  Q_OBJECT
 public:
  Toast(const QString& text, QWidget* host);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void place();
  QTimer timer_;
};

/// Shows `text` as a toast over `window` (objectName "toast"); returns it.
Toast* toast(QWidget* window, const QString& text);

/// The toast shown over `window`, or null.
Toast* current_toast(QWidget* window);

}  // namespace tavix::widgets
