/*
 * One routine, place, breaks the lines for both measuring and placing: heightForWidth runs it
 * without applying, setGeometry runs it again and moves the items, so at one width both find the
 * same lines. It works from the items' size hints. The layout owns the items in its list, and the
 * destructor drains it.
 */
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
  // The null past the end is what stops the destructor's loop.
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
  int y = rect.y();
  int line = 0;
  // One line at a time: its items, then (growing) the width left over shared out.
  for (qsizetype first = 0; first < items_.size();) {
    qsizetype end = first;
    int used = 0;
    while (end < items_.size()) {
      const int w = items_.at(end)->sizeHint().width();
      // A line takes its first item even when that is too wide; otherwise the outer loop would
      // never advance. QRect::right() is x + width - 1, hence the + 1.
      if (end > first && rect.x() + used + w > rect.right() + 1) break;
      used += w + gap_;
      ++end;
    }
    const int count = static_cast<int>(end - first);
    const int spare = grow_ ? std::max(0, rect.width() - (used - gap_)) : 0;
    int x = rect.x();
    line = 0;
    for (qsizetype i = first; i < end; ++i) {
      QLayoutItem* item = items_.at(i);
      QSize size = item->sizeHint();
      if (spare > 0) {
        const int k = static_cast<int>(i - first);
        // Differences of running totals hand out each spare pixel once: 10 over 3 items gives 3, 3
        // and 4, before the cap below.
        const int extra = spare * (k + 1) / count - spare * k / count;
        size.setWidth(std::min(size.width() + extra, item->maximumSize().width()));
      }
      if (apply) item->setGeometry(QRect(QPoint(x, y), size));
      x += size.width() + gap_;
      line = std::max(line, size.height());
    }
    first = end;
    if (first < items_.size()) y += line + line_gap_;
  }
  return y + line - rect.y();
}

}  // namespace tavix::widgets
