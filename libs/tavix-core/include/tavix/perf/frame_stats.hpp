#pragma once
// Frame-interval statistics for the frame-time overlay and the grid benchmark.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

/// Collects the time between drawn frames in a ring of fixed capacity, so
/// recording a frame allocates nothing. UI thread only; plain value.
class FrameStats {
 public:
  using Clock = std::chrono::steady_clock;

  /// The previous frame; none before the first.
  std::optional<Clock::time_point> last;
  /// Recorded intervals above 20 ms since creation.
  std::uint64_t dropped = 0;
  /// Recorded intervals since creation.
  std::uint64_t frames = 0;

  /// Keeps the last `capacity` intervals; allocates them here, once.
  explicit FrameStats(std::size_t capacity) : ring_(capacity) {}

  /// Records a frame drawn at `now`. An interval of 250 ms or more is a pause
  /// and is not recorded; the first call only sets `last`. Constant work, no
  /// allocation.
  void frame_at(Clock::time_point now);

  /// The most intervals kept.
  std::size_t capacity() const { return ring_.size(); }
  /// The intervals kept now, at most `capacity`.
  std::size_t size() const { return count_; }
  /// The kept intervals in milliseconds, oldest first; a copy.
  std::vector<double> samples() const;

  /// The summary of the current content; copies and sorts the samples.
  FrameSummary summary() const;

 private:
  std::vector<double> ring_;
  std::size_t oldest_ = 0;
  std::size_t count_ = 0;
};

}  // namespace tavix_core::perf
