#pragma once
// Latency samples of a benchmark: milliseconds since a start, and their
// p50, p99 and maximum.

#include <time.h>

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

// The calling thread's CPU time in milliseconds: beside a wall time, it
// tells the thread's own work from waits and from other processes' turns.
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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
