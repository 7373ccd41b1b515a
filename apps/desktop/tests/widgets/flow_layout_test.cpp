// The wrapping layout: items keep their size and move to a new line when
// the next one would pass the right edge.

#include <gtest/gtest.h>

#include <QWidget>

#include "widgets/flow_layout.hpp"

namespace tavix::widgets {
namespace {

class Fixed : public QWidget {
 public:
  Fixed(int w, int h) : size_(w, h) {}
  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 private:
  QSize size_;
};

TEST(FlowLayout, WrapsAtTheRightEdge) {
  QWidget host;
  auto* flow = new FlowLayout(4, &host);
  std::vector<Fixed*> items;
  for (int w : {60, 60, 60, 30}) {
    items.push_back(new Fixed(w, 26));
    flow->addWidget(items.back());
  }
  struct Case {
    int width;
    std::vector<QPoint> at;
    int height;
  };
  const Case cases[] = {
      {300, {{0, 0}, {64, 0}, {128, 0}, {192, 0}}, 26},  // one line
      {190, {{0, 0}, {64, 0}, {128, 0}, {0, 30}}, 56},   // the fourth wraps
      {124, {{0, 0}, {64, 0}, {0, 30}, {64, 30}}, 56},   // exactly two fit
      {50, {{0, 0}, {0, 30}, {0, 60}, {0, 90}}, 116},    // wider than the row: one per line
  };
  for (const auto& c : cases) {
    flow->setGeometry(QRect(0, 0, c.width, 200));
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(items[i]->geometry().topLeft(), c.at[i]) << c.width << " #" << i;
    EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.width;
  }
}

}  // namespace
}  // namespace tavix::widgets
