#pragma once
// A widget that runs a callback on a left-button press and keeps the press
// from the widgets below (menu rows, swatches, type suggestions).

#include <QMouseEvent>
#include <QWidget>

#include <functional>

namespace tavix::erd {

class Pressable : public QWidget {
 public:
  Pressable(QWidget* parent, std::function<void()> pressed) : QWidget(parent), pressed_(std::move(pressed)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_StyledBackground);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (e->button() == Qt::LeftButton && pressed_) pressed_();
  }

 private:
  std::function<void()> pressed_;
};

}  // namespace tavix::erd
