#pragma once
// The application's foreground: Qt's monotonic clock, QTimer loops and the
// event loop of the UI thread.

#include "grid/foreground.hpp"

namespace tavix::grid {

class QtForeground final : public Foreground {
 public:
  Instant now() const override;
  std::unique_ptr<Loop> every(std::chrono::milliseconds period, std::function<bool()> tick) override;
  void post(std::function<void()> fn) override;
  void background(std::function<void()> job) override;
};

/// The UI thread's one QtForeground.
Foreground& ui_foreground();

}  // namespace tavix::grid
