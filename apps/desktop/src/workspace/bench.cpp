/*
 * Does the text handling and arithmetic of the grid benchmark in functions that keep no state.
 * BenchRunner calls bench_split and bench_statement when a run starts, bench_offset on each scroll
 * step, and bench_record followed by bench_line at the end.
 */
#include "workspace/bench.hpp"

#include <algorithm>
#include <cmath>

#include "tavix/sql/limit.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix::app {

std::string bench_phase_name(BenchPhase phase) {
  switch (phase) {
    case BenchPhase::Fetching:
      return "Fetching";
    case BenchPhase::ScrollV:
      return "ScrollV";
    case BenchPhase::ScrollH:
      return "ScrollH";
  }
  return {};
}

// Only the first dot splits: "shop.public.orders" gives "shop" and "public.orders". A leading dot
// gives an empty database, not `current`.
std::pair<std::string, std::string> bench_split(std::string_view text, std::string_view current) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return {std::string(current), std::string(text)};
  return {std::string(text.substr(0, dot)), std::string(text.substr(dot + 1))};
}

std::string bench_statement(tavix_core::Driver engine, std::string_view database, std::string_view table,
                            std::uint64_t rows) {
  std::string sql =
      tavix_core::sql::select_top(engine, "*", tavix_core::sql::qualified_for(engine, database, table), rows);
  while (!sql.empty() && sql.back() == ';') sql.pop_back();
  std::replace(sql.begin(), sql.end(), '\n', ' ');
  return sql;
}

BenchOffset bench_offset(float elapsed, float rate, float max) {
  // With 0.5 s at 2400 per second and a max of 1000, 1200 is cut to 1000 and counts as reached. A
  // max of 0 is reached at once, so content that cannot scroll ends its phase on the first step.
  const float offset = std::min(std::max(elapsed, 0.0F) * rate, max);
  return {offset, offset >= max};
}

// Scales, rounds and scales back: 16.667 with 1 decimal goes through 166.67 and 167 to 16.7.
double bench_round(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

tavix_core::perf::BenchRecord bench_record(const Bench& bench,
                                           const std::optional<tavix_core::perf::FrameSummary>& frames,
                                           std::uint64_t rss_bytes, std::string app, std::string at) {
  tavix_core::perf::BenchRecord r;
  r.app = std::move(app);
  r.at = std::move(at);
  r.table = bench.label;
  r.rows = bench.rows;
  r.cols = bench.cols;
  r.first_row_ms = bench_round(bench.first_row_ms, 1);
  r.fetch_ms = bench_round(bench.fetch_ms, 1);
  if (frames) {
    r.scroll_fps_avg = bench_round(frames->avg_fps, 1);
    r.frame_p50_ms = bench_round(frames->p50_ms, 2);
    r.frame_p95_ms = bench_round(frames->p95_ms, 2);
    r.dropped_frames = frames->dropped;
  }
  // Divides by 1024 × 1024, so 157286400 bytes are recorded as 150.0.
  r.rss_mb = bench_round(static_cast<double>(rss_bytes) / 1048576.0, 1);
  return r;
}

std::string bench_line(const tavix_core::perf::BenchRecord& record) {
  return "[tavix] bench: " + record.to_json() + "\n";
}

}  // namespace tavix::app
