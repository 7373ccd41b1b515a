/*
 * Runs repeating callbacks until they return false or their owner dies, either on a QTimer or when
 * tick_all is called.
 */
#include "widgets/ticks.hpp"

#include <QPointer>
#include <QTimer>

namespace tavix::widgets {

void TimerTicks::every(QObject* owner, int ms, std::function<bool()> tick) {
  auto* timer = new QTimer(owner);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tick = std::move(tick)] {
    // Deferred, because the timer is still emitting its own signal here.
    if (!tick()) timer->deleteLater();
  });
  timer->start();
}

struct ManualTicks::Loop {
  QPointer<QObject> owner;
  std::function<bool()> tick;
  bool live = true;
};

void ManualTicks::every(QObject* owner, int ms, std::function<bool()> tick) {
  periods.push_back(ms);
  loops_.push_back(std::make_shared<Loop>(Loop{owner, std::move(tick)}));
}

std::size_t ManualTicks::tick_all() {
  // A tick may call every and grow loops_, so a copy is walked; loops added meanwhile first run on
  // the next call.
  auto loops = loops_;
  for (auto& loop : loops) {
    if (!loop->live) continue;
    if (!loop->owner || !loop->tick()) loop->live = false;
  }
  std::erase_if(loops_, [](const auto& l) { return !l->live; });
  return loops_.size();
}

Ticks& timer_ticks() {
  static TimerTicks ticks;
  return ticks;
}

}  // namespace tavix::widgets
