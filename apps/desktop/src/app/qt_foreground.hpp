#pragma once
// The application's foreground: Qt's monotonic clock, QTimer loops and the
// event loop of the UI thread.

#include "app/foreground.hpp"

namespace tavix::ui {

class QtForeground final : public Foreground {
 public:
  Instant now() const override;
  std::unique_ptr<Loop> every(std::chrono::milliseconds period, std::function<bool()> tick) override;
  void post(std::function<void()> fn) override;
  void background(std::function<void()> job) override;
};

/// The UI thread's one QtForeground.
Foreground& foreground();

}  // namespace tavix::ui
