#include "app/qt_foreground.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace tavix::ui {

namespace {

class TimerLoop final : public Loop {
 public:
  TimerLoop(std::chrono::milliseconds period, std::function<bool()> tick) : timer_(new QTimer) {
    timer_->setInterval(period);
    QObject::connect(timer_, &QTimer::timeout, timer_, [timer = QPointer<QTimer>(timer_), tick = std::move(tick)] {
      // The tick may drop this loop; the timer then goes later.
      if (!tick() && timer) timer->stop();
    });
    timer_->start();
  }
  ~TimerLoop() override {
    if (timer_) {
      timer_->stop();
      timer_->deleteLater();
    }
  }

 private:
  QPointer<QTimer> timer_;
};

}  // namespace

Instant QtForeground::now() const { return std::chrono::steady_clock::now(); }

std::unique_ptr<Loop> QtForeground::every(std::chrono::milliseconds period, std::function<bool()> tick) {
  return std::make_unique<TimerLoop>(period, std::move(tick));
}

void QtForeground::post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

Foreground& foreground() {
  static QtForeground fg;
  return fg;
}

void QtForeground::background(std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); }

}  // namespace tavix::ui
