/*
 * Derives frame timing from repaint requests: the event filter on the window passes each
 * UpdateRequest to one shared clock, which drops near-duplicates and feeds the statistics.
 * Accepted intervals also go to a histogram that prints to standard error when enabled.
 */
#include "perf/frame_clock.hpp"

#include <QEvent>

#include <cstdio>

#include <fmt/format.h>

#include "app/env.hpp"

namespace tavix::perf {

void FrameClock::record(Clock::time_point now) {
  if (last) {
    // A dropped repaint leaves `last` alone, so the gap is measured from the last accepted frame:
    // with repaints at 0, 1 and 2 ms, the second is dropped and the third counts as 2 ms.
    if (now < *last || now - *last < std::chrono::milliseconds(2)) return;
    log_interval(std::chrono::duration<double, std::milli>(now - *last).count());
  }
  last = now;
  stats.frame_at(now);
  if (bench_stats) bench_stats->frame_at(now);
}

FrameClock& frame_clock() {
  static FrameClock clock;
  return clock;
}

std::optional<std::string> IntervalHistogram::add(double ms) {
  if (ms > 250) return std::nullopt;
  static constexpr double kBounds[] = {6, 10, 14, 18, 26, 30, 40};
  // Bin 7 stands when no bound matches. Bounds are exclusive: 14 ms falls in the <18 bin.
  std::size_t bin = 7;
  for (std::size_t i = 0; i < 7; ++i) {
    if (ms < kBounds[i]) {
      bin = i;
      break;
    }
  }
  ++bins_[bin];
  std::uint32_t total = 0;
  for (auto b : bins_) total += b;
  if (total < 500) return std::nullopt;
  auto& b = bins_;
  std::string line = fmt::format("[tavix] intervals <6:{} <10:{} <14:{} <18:{} <26:{} <30:{} <40:{} >=40:{}\n", b[0],
                                 b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  bins_ = {};
  return line;
}

void log_interval(double ms) {
  // Read once, at the first call; later changes to the variable have no effect.
  static const bool on = app::dev_env("TAVIX_DEV_PROFILE") == "1";
  if (!on) return;
  thread_local IntervalHistogram hist;
  if (auto line = hist.add(ms)) std::fputs(line->c_str(), stderr);
}

void hold_latency_critical(bool) {}

bool FrameFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) frame_clock().record(Clock::now());
  return QObject::eventFilter(watched, event);
}

void install_frame_clock(QObject* window) {
  frame_clock();
  window->installEventFilter(new FrameFilter(window));
}

}  // namespace tavix::perf
