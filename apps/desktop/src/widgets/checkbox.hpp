#pragma once
// The 13 px checkbox of option rows and grids: a rounded box, filled with
// the accent colour and a check mark when checked. It draws only; the row
// that holds it takes the clicks.

#include <QWidget>

namespace tavix::widgets {

class Checkbox : public QWidget {
  Q_OBJECT
 public:
  explicit Checkbox(bool checked, QWidget* parent = nullptr);
  bool checked() const { return checked_; }
  void set_checked(bool checked);
  QSize sizeHint() const override { return {13, 13}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool checked_;
};

/// A clickable row: a checkbox, a label and an optional dim hint. A
/// disabled row is drawn at half opacity and ignores clicks.
class CheckRow : public QWidget {
  Q_OBJECT
 public:
  CheckRow(const QString& id, const QString& label, const QString& hint, bool checked, bool enabled,
           QWidget* parent = nullptr);
  Checkbox* box() const { return box_; }
  bool enabled_row() const { return enabled_; }

 Q_SIGNALS:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Checkbox* box_;
  bool enabled_;
};

}  // namespace tavix::widgets
