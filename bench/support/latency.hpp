#pragma once
// Latency samples of a benchmark: milliseconds since a start, and their
// p50, p99 and maximum.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

namespace bench_latency {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Stats {
  double p50 = 0, p99 = 0, max = 0;
};

inline Stats stats(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(std::lround(static_cast<double>(v.size() - 1) * q))]; };
  return {at(0.5), at(0.99), v.back()};
}

}  // namespace bench_latency
