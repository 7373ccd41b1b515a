/*
 * Turns raw server answers into what the server tab shows, without touching a widget. Two
 * successive status answers become a `Sample`, the samples collect in a bounded queue, and
 * `dashboard_cards` joins that queue with the latest answer into texts and series that
 * `sparkline_bars` scales to pixels. The process list takes its own path into grid rows, from
 * which `kill_id` reads back the target of a kill. `Ticker` holds the only state that lasts
 * between calls here: how many fetches run and which answer was applied last.
 */
#include "server/model/server_model.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tavix/fmt/fmt.hpp"
#include "tavix/session/server_queries.hpp"

namespace tavix::server {

namespace {

// Counters restart from zero with the server, and unsigned subtraction would then wrap: going from
// 5 to 3 gives 0 here, not a number near 2^64.
double gain(std::uint64_t before, std::uint64_t after) {
  return after > before ? static_cast<double>(after - before) : 0.0;
}

std::optional<std::string> null_if_empty(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// NaN fails the first test and infinity the second, as converting either to an integer is
// undefined; fractions are cut off, so 1536.7 gives 1536.
std::uint64_t whole_bytes(double v) { return v > 0 && std::isfinite(v) ? static_cast<std::uint64_t>(v) : 0; }

}  // namespace

Sample sample_between(const ServerStatus& a, const ServerStatus& b) {
  // Both times become doubles before the subtraction, so a clock that stepped back gives a
  // negative difference, which the lower bound catches. With 1000 queries at 2000 ms and 1500 at
  // 4000 ms, the rate is 500 / 2 = 250 per second.
  double elapsed = std::max((static_cast<double>(b.at_ms) - static_cast<double>(a.at_ms)) / 1000.0, 0.001);
  Sample s;
  s.rate = gain(a.queries, b.queries) / elapsed;
  s.connected = static_cast<double>(b.connected);
  s.running = static_cast<double>(b.running);
  s.bytes_in_per_s = gain(a.bytes_in, b.bytes_in) / elapsed;
  s.bytes_out_per_s = gain(a.bytes_out, b.bytes_out) / elapsed;
  // Without new logical reads the ratio would divide by zero, so an idle interval counts as a full
  // hit rate. With 1000 logical and 10 physical reads in the interval the result is 99.
  if (b.logical_reads <= a.logical_reads)
    s.hit_pct = 100;
  else
    s.hit_pct = (1 - gain(a.physical_reads, b.physical_reads) / gain(a.logical_reads, b.logical_reads)) * 100;
  return s;
}

void push_sample(std::deque<Sample>& samples, Sample sample) {
  samples.push_back(sample);
  while (samples.size() > kMaxSamples) samples.pop_front();
}

// The order must match the cells built in `process_rows`, and the id has to stay first because
// `kill_id` reads the first cell.
std::vector<grid::StaticColumn> process_columns() {
  return {{"id", 0}, {"user", 3}, {"host", 3}, {"db", 3}, {"command", 3}, {"time", 0}, {"state", 3}, {"info", 3}};
}

std::vector<std::vector<std::optional<std::string>>> process_rows(const std::vector<ProcessInfo>& processes) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  rows.reserve(processes.size());
  for (const auto& p : processes)
    rows.push_back({std::to_string(p.id), p.user, p.host, null_if_empty(p.db), p.command, std::to_string(p.time),
                    null_if_empty(p.state), null_if_empty(p.info)});
  return rows;
}

std::optional<std::uint64_t> kill_id(const std::optional<grid::RowValues>& row) {
  if (!row || row->empty()) return std::nullopt;
  const auto& value = std::get<2>(row->front());
  if (!value) return std::nullopt;
  return tavix_core::parse_unsigned(*value);
}

// The body stays empty when the list no longer holds the id; the title still names it.
KillPrompt kill_prompt(std::uint64_t id, bool connection, const std::vector<ProcessInfo>& processes) {
  KillPrompt k;
  k.title = fmt::format("{} {}?", connection ? "Kill connection" : "Kill query on connection", id);
  k.button = connection ? "Kill Connection" : "Kill Query";
  auto it = std::find_if(processes.begin(), processes.end(), [&](const ProcessInfo& p) { return p.id == id; });
  if (it != processes.end()) k.body = fmt::format("{}@{} · {} · {}", it->user, it->host, it->command, it->info);
  return k;
}

std::optional<std::uint64_t> sleeping_process(const std::vector<ProcessInfo>& processes) {
  for (const auto& p : processes) {
    std::string upper = p.info;
    // Only ASCII letters change, so the bytes of UTF-8 text stay as they are; "select sleep(5)"
    // matches.
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper.find("SLEEP(") != std::string::npos) return p.id;
  }
  return std::nullopt;
}

std::string uptime_text(std::uint64_t s) {
  // Each unit is taken from what the larger one leaves, and seconds are dropped: 93784 gives "1d
  // 2h 3m".
  return fmt::format("{}d {}h {}m", s / 86400, (s % 86400) / 3600, (s % 3600) / 60);
}

// Number and order of the cards and their labels depend on the engine alone;
// `ServerTab::update_dashboard` relies on this to refill existing cards by position.
std::vector<Card> dashboard_cards(Driver engine, const std::optional<ServerStatus>& status,
                                  const std::deque<Sample>& samples) {
  using E = theme::PaletteEntry;
  namespace f = tavix_core::fmt;
  ServerStatus st = status.value_or(ServerStatus{});
  Sample last = samples.empty() ? Sample{} : samples.back();
  bool mysql = engine == Driver::Mysql;
  auto series = [&](double Sample::*field) {
    std::vector<double> v;
    v.reserve(samples.size());
    for (const auto& s : samples) v.push_back(s.*field);
    return v;
  };
  const char* rate_label = engine == Driver::Mysql   ? "Queries / s"
                           : engine == Driver::Mssql ? "Batches / s"
                                                     : "Transactions / s";
  std::vector<Card> cards;
  cards.push_back({rate_label, fmt::format("{:.0f}", last.rate), fmt::format("{} total", f::compact(st.queries)),
                   E::Accent, series(&Sample::rate)});
  cards.push_back({mysql ? "Threads connected" : "Sessions connected", fmt::format("{}", st.connected),
                   mysql ? fmt::format("max used {}", st.max_used) : std::string(), E::SqlKeyword,
                   series(&Sample::connected)});
  cards.push_back({mysql ? "Threads running" : "Active requests", fmt::format("{}", st.running),
                   mysql ? fmt::format("{} slow queries", st.slow_queries) : std::string(), E::Warning,
                   series(&Sample::running)});
  if (mysql) {
    cards.push_back({"Network in", fmt::format("{}/s", f::bytes(whole_bytes(last.bytes_in_per_s))),
                     fmt::format("{} total", f::bytes(st.bytes_in)), E::Success, series(&Sample::bytes_in_per_s)});
    cards.push_back({"Network out", fmt::format("{}/s", f::bytes(whole_bytes(last.bytes_out_per_s))),
                     fmt::format("{} total", f::bytes(st.bytes_out)), E::SqlFunction,
                     series(&Sample::bytes_out_per_s)});
  }
  cards.push_back({mysql ? "Buffer pool hit" : "Buffer cache hit", fmt::format("{:.2f}%", last.hit_pct),
                   fmt::format("uptime {}", uptime_text(st.uptime_s)), E::SqlString, series(&Sample::hit_pct)});
  return cards;
}

std::vector<Bar> sparkline_bars(const std::vector<double>& series) {
  std::vector<Bar> bars;
  std::size_t n = std::min(series.size(), kMaxSamples);
  bars.resize(kMaxSamples - n);
  // The tiny floor keeps a series of zeros from dividing by zero; its bars then get the minimum
  // height of 1. The series 5, 10 gives 58 placeholders and bars of 21 and 42.
  double max = 0.000000001;
  for (std::size_t i = series.size() - n; i < series.size(); ++i) max = std::max(max, series[i]);
  for (std::size_t i = series.size() - n; i < series.size(); ++i)
    bars.push_back({std::max(series[i] / max * 42.0, 1.0), false});
  return bars;
}

// The auto-refresh flag governs the process list only; a visible dashboard keeps polling with it
// off.
std::optional<Ticker::Kind> Ticker::tick() const {
  if (!visible) return std::nullopt;
  if (dashboard) return idle(Kind::Status) ? std::optional<Kind>(Kind::Status) : std::nullopt;
  if (auto_refresh && idle(Kind::List)) return Kind::List;
  return std::nullopt;
}

std::uint64_t Ticker::start(Kind kind) {
  ++running_[index(kind)];
  return ++next_[index(kind)];
}

bool Ticker::finish(Kind kind, std::uint64_t number) {
  std::size_t k = index(kind);
  // The count drops before the age test, because a late answer has ended its fetch too; otherwise
  // `idle` would stay false and ticks would stop fetching. If fetch 2 ends before fetch 1, 2 is
  // applied and 1 is then refused.
  if (running_[k] > 0) --running_[k];
  if (number < applied_[k]) return false;
  applied_[k] = number;
  return true;
}

}  // namespace tavix::server
