#pragma once
// A row of toolbar buttons that a narrow view cuts at its right end instead
// of squeezing, with an overflow button that lists the buttons cut off.

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QMenu;
class QScrollArea;

namespace tavix::widgets {

class Button;

class OverflowRow : public QWidget {
  Q_OBJECT
 public:
  /// `more_id` names the overflow button (hidden while everything fits).
  explicit OverflowRow(const QString& more_id, QWidget* parent = nullptr);
  /// The strip holding the row; children of the row are parented to it.
  QWidget* strip() const { return strip_; }
  QHBoxLayout* row() const { return row_; }
  /// Offers `button` in the overflow menu while it is cut off.
  void track(Button* button);
  /// Forgets every tracked button (before the row is rebuilt).
  void untrack_all() { tracked_.clear(); }
  Button* more() const { return more_; }
  /// The tracked buttons cut off at the right end, in row order.
  std::vector<Button*> cut_off() const;
  /// The overflow menu under the overflow button: one entry per cut-off
  /// button (its label, else its tooltip), which clicks it.
  QMenu* open_more_menu();
  /// Where a menu of `button` opens: the overflow button while it is cut off.
  QWidget* anchor_for(QWidget* button) const;
  /// Shows the overflow button when the row is wider than the view, and
  /// hides a control the edge would cut.
  void update_overflow();
  /// Where the drawn part of the row ends in the strip: before the first
  /// control of the row that does not fit whole.
  int shown_edge() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollArea* clip_;
  QWidget* strip_;
  QHBoxLayout* row_;
  Button* more_;
  std::vector<Button*> tracked_;
};

}  // namespace tavix::widgets
