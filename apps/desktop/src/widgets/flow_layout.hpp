#pragma once
// A layout that places its items left to right and wraps them onto new
// lines when the width runs out; the items of a line may grow to fill it.

#include <QLayout>
#include <QList>

namespace tavix::widgets {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(int gap, QWidget* parent = nullptr);
  /// Separate gaps between items on a line and between lines.
  FlowLayout(int h_gap, int v_gap, QWidget* parent);
  ~FlowLayout() override;
  /// The items of each line grow alike to share the width the line leaves
  /// (up to their maximum width); off by default.
  void set_grow(bool grow) { grow_ = grow; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;

 private:
  int place(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int gap_;
  int line_gap_;
  bool grow_ = false;
};

}  // namespace tavix::widgets
