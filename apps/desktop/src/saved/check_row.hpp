#pragma once
// The check-box row of the Save Query dialog and the assistant's settings:
// a 16 px box and a label on a 26 px row. It keeps no state: the caller
// flips its own flag on `clicked` and redraws.

#include <QWidget>

namespace tavix::saved {

class CheckRowView : public QWidget {
  Q_OBJECT
 public:
  CheckRowView(const QString& id, const QString& label, bool checked, bool dimmed, QWidget* parent = nullptr);
  bool checked() const { return checked_; }
  bool dimmed() const { return dimmed_; }
  const QString& label() const { return label_; }
  /// Redraws with new values.
  void set(const QString& label, bool checked, bool dimmed);
  QSize sizeHint() const override;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString label_;
  bool checked_;
  bool dimmed_;
};

/// A new check row carrying the element id.
CheckRowView* check_row(const QString& id, const QString& label, bool checked, bool dimmed, QWidget* parent = nullptr);

}  // namespace tavix::saved
