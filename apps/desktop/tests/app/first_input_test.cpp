// Work held for the user's first act runs once, at the first press, key or
// wheel, before that event reaches its widget; other events leave it waiting.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/first_input.hpp"

namespace tavix::app {
namespace {

// Records the order of the work and of the events the widget receives.
class Probe final : public QWidget {
 public:
  std::vector<QEvent::Type>* log = nullptr;

 protected:
  bool event(QEvent* e) override {
    if (log && e->type() != QEvent::DeferredDelete) log->push_back(e->type());
    return QWidget::event(e);
  }
};

TEST(FirstInput, RunsOnceAtTheFirstActBeforeItIsDelivered) {
  using Make = std::function<std::unique_ptr<QEvent>()>;
  const QPointF at(4, 4);
  const std::vector<std::pair<QEvent::Type, Make>> acts = {
      {QEvent::MouseButtonPress,
       [at] {
         return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                              Qt::NoModifier);
       }},
      {QEvent::KeyPress, [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"); }},
      {QEvent::Wheel,
       [at] {
         return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                              Qt::NoScrollPhase, false);
       }},
  };
  for (const auto& [type, make] : acts) {
    SCOPED_TRACE(static_cast<int>(type));
    std::vector<QEvent::Type> log;
    Probe widget;
    widget.resize(20, 20);
    int runs = 0;
    on_first_input([&] {
      ++runs;
      log.push_back(QEvent::None);
    });
    widget.log = &log;
    // Events that are no act leave the work waiting.
    QPaintEvent paint(QRect(0, 0, 20, 20));
    QApplication::sendEvent(&widget, &paint);
    QEvent hover(QEvent::Enter);
    QApplication::sendEvent(&widget, &hover);
    EXPECT_EQ(runs, 0);
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<QEvent> act = make();
      QApplication::sendEvent(&widget, act.get());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(runs, 1);
    const std::vector<QEvent::Type> want = {QEvent::Paint, QEvent::Enter, QEvent::None, type, type};
    std::vector<QEvent::Type> seen;
    for (QEvent::Type t : log)
      if (t == QEvent::Paint || t == QEvent::Enter || t == QEvent::None || t == type) seen.push_back(t);
    EXPECT_EQ(seen, want);
  }
}

}  // namespace
}  // namespace tavix::app
