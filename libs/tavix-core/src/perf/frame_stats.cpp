/*
 * Measures the time between frames and keeps the latest samples in a ring, from which summary()
 * works out speed and percentiles. The frame and drop counters also cover samples the ring has
 * overwritten.
 */
#include "tavix/perf/frame_stats.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavix_core::perf {

void FrameStats::frame_at(Clock::time_point now) {
  if (last) {
    double ms = 0;
    if (now > *last) {
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *last).count();
      ms = static_cast<double>(ns) / 1e6;
    }
    // A gap of 250 ms or more is left out entirely, but `last` still moves on, so the next frame
    // is measured from here.
    if (ms < 250) {
      if (!ring_.empty()) {
        if (count_ < ring_.size()) {
          ring_[(oldest_ + count_++) % ring_.size()] = ms;
        } else {
          ring_[oldest_] = ms;
          // When full, the newest sample replaces the oldest.
          oldest_ = (oldest_ + 1) % ring_.size();
        }
      }
      ++frames;
      if (ms > 20) ++dropped;
    }
  }
  last = now;
}

std::vector<double> FrameStats::samples() const {
  std::vector<double> out;
  out.reserve(count_);
  for (std::size_t k = 0; k < count_; ++k) out.push_back(ring_[(oldest_ + k) % ring_.size()]);
  return out;
}

FrameSummary FrameStats::summary() const {
  FrameSummary s;
  s.dropped = dropped;
  s.frames = frames;
  if (count_ == 0) return s;
  std::vector<double> sorted = samples();
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double v : sorted) sum += v;
  double mean = sum / static_cast<double>(sorted.size());
  s.avg_fps = mean > 0 ? 1000 / mean : 0;
  double last_index = static_cast<double>(sorted.size() - 1);
  // The nearest index is used: 10 samples give index 5 here and 9 for p95.
  s.p50_ms = sorted[static_cast<std::size_t>(std::round(last_index * 0.5))];
  s.p95_ms = sorted[static_cast<std::size_t>(std::round(last_index * 0.95))];
  s.max_ms = sorted.back();
  return s;
}

}  // namespace tavix_core::perf
