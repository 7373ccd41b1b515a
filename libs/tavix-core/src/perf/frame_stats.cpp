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
      ms = (static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9) * 1000;
    }
    if (ms < 250) {
      if (samples.size() >= max_samples && !samples.empty()) samples.pop_front();
      samples.push_back(ms);
      ++frames;
      if (ms > 20) ++dropped;
    }
  }
  last = now;
  recent.push_back(now);
  while (!recent.empty() && recent.front() < now - std::chrono::seconds(1)) recent.pop_front();
}

FrameSummary FrameStats::summary() const {
  FrameSummary s;
  s.dropped = dropped;
  s.frames = frames;
  if (samples.empty()) return s;
  std::vector<double> sorted(samples.begin(), samples.end());
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double v : sorted) sum += v;
  double mean = sum / static_cast<double>(sorted.size());
  s.avg_fps = mean > 0 ? 1000 / mean : 0;
  double last_index = static_cast<double>(sorted.size() - 1);
  s.p50_ms = sorted[static_cast<std::size_t>(std::round(last_index * 0.5))];
  s.p95_ms = sorted[static_cast<std::size_t>(std::round(last_index * 0.95))];
  s.max_ms = sorted.back();
  return s;
}

}  // namespace tavix_core::perf
