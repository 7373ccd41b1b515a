#include "widgets/flow_layout.hpp"

#include <algorithm>

namespace tavix::widgets {

FlowLayout::FlowLayout(int gap, QWidget* parent) : FlowLayout(gap, gap, parent) {}

FlowLayout::FlowLayout(int h_gap, int v_gap, QWidget* parent) : QLayout(parent), gap_(h_gap), line_gap_(v_gap) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  return size;
}

int FlowLayout::place(const QRect& rect, bool apply) const {
  int x = rect.x();
  int y = rect.y();
  int line = 0;
  for (QLayoutItem* item : items_) {
    QSize hint = item->sizeHint();
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      x = rect.x();
      y += line + line_gap_;
      line = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap_;
    line = std::max(line, hint.height());
  }
  return y + line - rect.y();
}

}  // namespace tavix::widgets
