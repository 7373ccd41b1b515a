#pragma once
// The application's frame clock: one frame per repaint of the main window,
// read by the performance HUD and the grid benchmark. UI thread.

#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tavix/perf/frame_stats.hpp"

namespace tavix::perf {

using Clock = std::chrono::steady_clock;

class FrameClock {
 public:
  FrameClock() : stats(120) {}

  /// Records a repaint at `now`: renders under 2 ms apart (or going back in
  /// time) are the same frame. Allocates nothing.
  void record(Clock::time_point now);

  tavix_core::perf::FrameStats stats;
  /// Present while a benchmark scrolls.
  std::optional<tavix_core::perf::FrameStats> bench_stats;
  std::optional<Clock::time_point> last;
};

/// The process's frame clock (created on first use, at start-up).
FrameClock& frame_clock();

/// The frame-interval histogram: eight bins below 6, 10, 14, 18, 26, 30 and
/// 40 ms and 40 or more; intervals above 250 ms are idle gaps.
class IntervalHistogram {
 public:
  /// Counts an interval; once 500 are counted, returns the line to print
  /// and starts again from zero.
  std::optional<std::string> add(double ms);

 private:
  std::array<std::uint32_t, 8> bins_{};
};

/// The developer histogram on standard error, on when TAVIX_DEV_PROFILE is "1".
void log_interval(double ms);

/// Begins or ends the latency-critical activity of a benchmark; the platform
/// here has none, so it does nothing.
void hold_latency_critical(bool on);

/// Counts one frame per update request of the window it is installed on.
class FrameFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

/// Installs the frame filter on a top-level window.
void install_frame_clock(QObject* window);

}  // namespace tavix::perf
