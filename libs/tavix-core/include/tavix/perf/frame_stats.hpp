#pragma once
// Frame-interval statistics for the frame-time overlay and the grid benchmark.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace tavix_core::perf {

/// Six values summarising the kept frame intervals.
struct FrameSummary {
  double avg_fps = 0;  ///< 1000 / mean interval; 0 without samples
  double p50_ms = 0;   ///< the sorted sample at round((n-1) * 0.5)
  double p95_ms = 0;   ///< the sorted sample at round((n-1) * 0.95)
  double max_ms = 0;
  std::uint64_t dropped = 0;
  std::uint64_t frames = 0;
  friend bool operator==(const FrameSummary&, const FrameSummary&) = default;
};

/// Collects the time between drawn frames. UI thread only; plain value.
struct FrameStats {
  using Clock = std::chrono::steady_clock;

  /// Recorded frame intervals in milliseconds, oldest first.
  std::deque<double> samples;
  /// The instants of the frames of the last second.
  std::deque<Clock::time_point> recent;
  /// The previous frame; none before the first.
  std::optional<Clock::time_point> last;
  /// The most samples kept; set by the creator.
  std::size_t max_samples = 0;
  /// Recorded intervals above 20 ms since creation.
  std::uint64_t dropped = 0;
  /// Recorded intervals since creation.
  std::uint64_t frames = 0;

  explicit FrameStats(std::size_t max_samples) : max_samples(max_samples) {}

  /// Records a frame drawn at `now`. An interval of 250 ms or more is a pause
  /// and is not recorded; the first call only sets `last`. Constant work
  /// apart from dropping stale `recent` instants.
  void frame_at(Clock::time_point now);

  /// The summary of the current content; copies and sorts the samples.
  FrameSummary summary() const;
};

}  // namespace tavix_core::perf
