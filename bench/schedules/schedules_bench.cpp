// Loading a 2000-record run history and computing next run and missed slot
// for 100 hourly schedules anchored 40 days back (the look-back's worst case,
// with a clock change inside it), timed against a 16 ms frame.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/short.hpp"
#include "tavix/backup/history.hpp"
#include "tavix/backup/schedule/due.hpp"

namespace {

namespace fs = std::filesystem;
namespace history = tavix_core::backup::history;
namespace sch = tavix_core::backup::schedule;
namespace tf = tavix_core::timefmt;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 16.0;

template <class F>
std::vector<double> time_runs(int runs, F&& work) {
  runs = bench_short::pick(runs, std::max(5, runs / 10));
  for (int i = 0; i < 5; ++i) work();  // warm-up
  std::vector<double> ms;
  ms.reserve(runs);
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

double p50(const std::vector<double>& ms) { return ms[ms.size() / 2]; }
double p99(const std::vector<double>& ms) { return ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]; }

history::HistoryFile full_history() {
  history::HistoryFile f;
  const tf::Instant base = *tf::parse_rfc3339("2025-01-01T00:00:00Z");
  for (std::size_t i = 0; i < history::kMaxRecords; ++i) {
    history::RunRecord r;
    r.status = i % 7 == 0 ? tavix_core::backup::job::RunStatus::Running : tavix_core::backup::job::RunStatus::Succeeded;
    r.title = fmt::format("Scheduled: Nightly shop {} (app run)", i % 13);
    r.connection_id = fmt::format("conn-{}", i % 5);
    r.connection_name = "Production shop";
    r.server = "db.example.internal:3306";
    r.path = fmt::format("/Users/me/Documents/Tavix Backups/shop-20250101-{:06}", i);
    r.scope = "shop (12 tables)";
    r.started_at = tf::rfc3339_local(base + std::chrono::minutes(37 * i) + std::chrono::milliseconds(i % 3 * 250),
                                     tf::Fraction::AsNeeded);
    r.finished_at = tf::rfc3339_local(base + std::chrono::minutes(37 * i + 4), tf::Fraction::AsNeeded);
    r.duration_ms = 240000 + i;
    r.bytes = 1234567890ull + i;
    r.rows = 987654 + i;
    r.message = "Backup finished";
    r.log_path = fmt::format("/Users/me/Library/Application Support/Tavix-rs/backup-logs/{}.log", r.id);
    r.backend = "mysqlsh";
    if (i % 2) r.schedule_id = "6f1c2d3e-4b5a-4c6d-9e8f-7a6b5c4d3e2f";
    f.runs.push_back(std::move(r));
  }
  return f;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tavix-bench-schedules-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path file = fs::path(dir) / "backup-history.json";
  setenv("TAVIX_BACKUP_HISTORY", file.c_str(), 1);
  if (auto s = history::write(full_history()); !s.ok()) {
    std::fprintf(stderr, "%s\n", s.error().text().c_str());
    return 1;
  }
  std::size_t loaded = 0;
  auto load_ms = time_runs(200, [&] { loaded = history::load().size(); });
  std::printf("history::load of %zu records (%.0f KB): p50 %.3f ms  p99 %.3f ms  (aim: under 8 ms)\n", loaded,
              fs::file_size(file) / 1024.0, p50(load_ms), p99(load_ms));

  // Berlin, now a week after the spring-forward night, anchors 40 days back.
  const tf::Zone zone = tf::Zone::named("Europe/Berlin").value_or(tf::Zone::utc());
  const tf::ZonedTime now = zone.at(*tf::parse_rfc3339("2025-04-06T10:17:00+02:00"));
  std::vector<sch::Schedule> rows;
  for (int i = 0; i < 100; ++i) {
    sch::Schedule s = sch::Schedule::make_default(zone);
    s.repeat = sch::Repeat{sch::Repeat::Hourly{static_cast<std::uint32_t>(i % 60)}};
    s.anchor = zone.at(now.at - std::chrono::hours(40 * 24) - std::chrono::minutes(i));
    s.catch_up_hours = i % 3;  // 0 and 1 hour: some slots due, some missed
    rows.push_back(std::move(s));
  }
  std::size_t shown = 0;
  auto rows_ms = time_runs(200, [&] {
    shown = 0;
    for (const auto& s : rows) shown += sch::next_run(s, now, zone).has_value() + sch::missed(s, now, zone).has_value();
  });
  std::printf(
      "next_run + missed of 100 hourly schedules 40 days back (%s, %zu values): p50 %.3f ms  p99 %.3f ms"
      "  (aim: under 4 ms)\n",
      zone.name().c_str(), shown, p50(rows_ms), p99(rows_ms));

  std::printf("figure history_load_2000_p99 %.3f ms\n", p99(load_ms));
  std::printf("ratio history_load_2000_vs_frame %.2f\n", kFrameMs / p99(load_ms));
  std::printf("figure schedule_rows_100_hourly_p99 %.3f ms\n", p99(rows_ms));
  std::printf("ratio schedule_rows_100_hourly_vs_frame %.2f\n", kFrameMs / p99(rows_ms));
  fs::remove_all(dir);
  return 0;
}
