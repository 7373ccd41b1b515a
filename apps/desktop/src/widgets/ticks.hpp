#pragma once
// The timer seam of polling views: a QTimer in the application, manual
// ticks in tests.

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace tavix::widgets {

/// Calls `tick` every `ms` while it returns true and `owner` lives.
class Ticks {
 public:
  virtual ~Ticks() = default;
  virtual void every(QObject* owner, int ms, std::function<bool()> tick) = 0;
};

/// QTimer-driven.
class TimerTicks : public Ticks {
 public:
  void every(QObject* owner, int ms, std::function<bool()> tick) override;
};

/// Keeps the loops; `tick_all` runs each live one once.
class ManualTicks : public Ticks {
 public:
  void every(QObject* owner, int ms, std::function<bool()> tick) override;
  /// Runs every live loop once; returns how many remain.
  std::size_t tick_all();
  std::vector<int> periods;

 private:
  struct Loop;
  std::vector<std::shared_ptr<Loop>> loops_;
};

/// The process-wide TimerTicks.
Ticks& timer_ticks();

}  // namespace tavix::widgets
