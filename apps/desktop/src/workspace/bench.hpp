#pragma once
// The in-app grid benchmark: a fetch of the first N rows of a table, then a
// timed scroll of its grid top to bottom and left to right. The rules here
// are plain values; the workspace drives them once per frame.

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tavix/config/driver.hpp"
#include "tavix/perf/bench_record.hpp"
#include "tavix/perf/frame_stats.hpp"

namespace tavix::query {
class QueryTabView;
}

namespace tavix::app {

enum class BenchPhase : std::uint8_t { Fetching, ScrollV, ScrollH };

/// "Fetching", "ScrollV" or "ScrollH".
std::string bench_phase_name(BenchPhase phase);

/// The running benchmark.
struct Bench {
  using Clock = std::chrono::steady_clock;
  std::string label;
  QPointer<query::QueryTabView> tab;
  BenchPhase phase = BenchPhase::Fetching;
  Clock::time_point phase_start{};
  double first_row_ms = 0;
  double fetch_ms = 0;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
};

/// Rows per second of the vertical scroll and pixels per second of the horizontal one.
inline constexpr float kBenchRowsPerSecond = 6000;
inline constexpr float kBenchPixelsPerSecond = 2400;
/// How long a run without a result may take before the benchmark gives up.
inline constexpr std::chrono::seconds kBenchNoResultWait{5};

/// Database and table of a benchmark's table text, split at its first dot;
/// without one the database is `current`.
std::pair<std::string, std::string> bench_split(std::string_view text, std::string_view current);

/// The benchmark's statement: the first `rows` rows of the table, on one
/// line, without trailing semicolons.
std::string bench_statement(tavix_core::Driver engine, std::string_view database, std::string_view table,
                            std::uint64_t rows);

/// A scroll offset after `elapsed` seconds at `rate` per second, never past
/// `max`; `reached` once it is at `max`.
struct BenchOffset {
  float offset = 0;
  bool reached = false;
};
BenchOffset bench_offset(float elapsed, float rate, float max);

/// `value` rounded to `decimals` decimals, halves away from zero.
double bench_round(double value, int decimals);

/// The record of a finished benchmark: frame figures from `frames` (0
/// without), resident memory from `rss_bytes`, toolkit name `app`, time `at`.
tavix_core::perf::BenchRecord bench_record(const Bench& bench,
                                           const std::optional<tavix_core::perf::FrameSummary>& frames,
                                           std::uint64_t rss_bytes, std::string app, std::string at);

/// The standard error line of a record.
std::string bench_line(const tavix_core::perf::BenchRecord& record);

}  // namespace tavix::app
