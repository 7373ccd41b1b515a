// Copying out of a grid of 1,000,000 rows x 10 columns: select-all as
// tab-separated text, Copy As CSV and Copy all (the text table), each in
// MB/s beside the ceiling, a bare concatenation of the same cell bytes, and
// beside `psql --csv` and `mariadb -B` writing the same shape of rows from
// the test servers (whole processes: context figures); and the selection summary over 3,000,000 numeric cells:
// what it blocks the UI thread for beside a frame (8 ms), and its
// background read. The copies and the ceiling run in turn, five rounds, and
// each reports its fastest.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/shell.hpp"
#include "../support/short.hpp"
#include "grid/model/data_grid.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/export/text_table.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::shared_ptr<tavix_core::ResultSet> build(std::uint64_t rows) {
  std::vector<tavix_core::ColumnMeta> cols(10);
  for (int c = 0; c < 10; ++c) {
    cols[c].name = fmt::format("c{}", c);
    cols[c].kind = c < 3 ? tavix_core::kKindInteger : tavix_core::kKindText;
  }
  auto r = tavix_core::ResultSet::create("SELECT", cols);
  tavix_core::RowBatch b(10, 2048);
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (int c = 0; c < 10; ++c) b.add(c < 3 ? std::to_string(i * 7 + c) : fmt::format("text {} {}", i, c));
    if ((i + 1) % 2048 == 0) r->append(b);
  }
  r->append(b);
  r->complete(tavix_core::kStatusDone);
  return r;
}

const int kRounds = bench_short::pick(5, 1);
const std::uint64_t kRows = bench_short::pick<std::uint64_t>(1'000'000, 50'000);

double mb_per_s(std::size_t bytes, double ms) { return static_cast<double>(bytes) / (1 << 20) / (ms / 1000); }

double line(const char* name, std::size_t bytes, double ms, double ceiling_mbs) {
  const double mbs = mb_per_s(bytes, ms);
  std::printf("figure %s %.4g MB/s\n", name, mbs);
  std::printf("ratio %s_vs_ceiling %.4g\n", name, mbs / ceiling_mbs);
  return mbs;
}

// A peer's whole run (connect, the server making the rows, writing them) in
// MB/s of what it wrote, read and dropped here; 0 when it failed.
double peer_mbs(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return 0;
  const auto t = Clock::now();
  std::size_t bytes = 0;
  static char buf[1 << 16];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) bytes += n;
  const double ms = ms_since(t);
  if (pclose(p) != 0 || bytes == 0) return 0;
  return mb_per_s(bytes, ms);
}

// The grid's rows as SQL: three integers, then "text {row} {col}".
std::string peer_query(const char* row, const char* concat_open, const char* sep, const char* concat_close,
                       const std::string& from) {
  std::string q = "SELECT ";
  for (int c = 0; c < 10; ++c) {
    if (c) q += ", ";
    if (c < 3) {
      q += fmt::format("{0}*7+{1} AS c{1}", row, c);
    } else {
      q += fmt::format("{0}'text '{1}{2}{1}' {3}'{4} AS c{3}", concat_open, sep, row, c, concat_close);
    }
  }
  return q + " FROM " + from;
}

void peers(const std::vector<std::pair<const char*, double>>& ours) {
  using bench_shell::shell_quote;
  std::vector<std::pair<const char*, double>> found;
  if (const char* url = std::getenv("TAVIX_TEST_PG")) {
    const std::string q = peer_query("g", "", " || ", "", fmt::format("generate_series(0, {}) g", kRows - 1));
    found.emplace_back("psql", peer_mbs(fmt::format("psql -X --csv {} -c {}", shell_quote(url), shell_quote(q))));
  }
  if (const char* url = std::getenv("TAVIX_TEST_MYSQL")) {
    if (auto parsed = tavix_core::config::ConnectionConfig::from_url(url)) {
      const auto& [profile, password] = *parsed;
      const std::string q = peer_query("seq", "CONCAT(", ", ", ")", fmt::format("seq_0_to_{}", kRows - 1));
      found.emplace_back(
          "mariadb", peer_mbs(fmt::format("MYSQL_PWD={} mariadb -B -h{} -P{} -u{} -e {} mysql", shell_quote(password),
                                          profile.host, profile.port, profile.user, shell_quote(q))));
    }
  }
  for (const auto& [peer, mbs] : found) {
    if (mbs <= 0) {
      std::printf("%s: did not run\n", peer);
      continue;
    }
    std::printf("figure %s_1m_x_10 %.4g MB/s\n", peer, mbs);
    // A whole client process (start, login, the server making the rows) against a copy from memory.
    for (const auto& [name, value] : ours) std::printf("figure context_%s_vs_%s %.4g x\n", name, peer, value / mbs);
  }
}

}  // namespace

int main() {
  auto result = build(kRows);
  tavix::ui::ManualForeground fg;
  std::string clip;
  tavix::grid::GridServices services;
  services.clipboard = [&](const std::string& t) { clip = t; };
  auto grid = tavix::grid::DataGrid::create(tavix::grid::OwnerKind::Query, fg, std::move(services));
  grid->set_result(result);

  grid->select_all();
  std::string bare, table;
  struct Path {
    const char* name;
    std::function<std::size_t()> run;  // the bytes it wrote
    double best_ms = 0;
    std::size_t bytes = 0;
  };
  Path paths[] = {
      // The ceiling: every cell's bytes joined with tabs and line feeds, into
      // a string of the exact size.
      {"copy_ceiling",
       [&] {
         bare.clear();
         bare.shrink_to_fit();
         auto rows = result->rows();
         std::size_t size = 0;
         for (const auto& col : rows->cols()) size += col.byte_count() + col.rows();
         bare.reserve(size);
         for (std::uint64_t r = 0; r < rows->count(); ++r)
           for (std::size_t c = 0; c < 10; ++c) {
             bare.append(rows->cell(r, c).bytes());
             bare += c == 9 ? '\n' : '\t';
           }
         return bare.size();
       }},
      {"copy_tsv_select_all",
       [&] {
         grid->copy_tsv(false);
         return clip.size();
       }},
      {"copy_as_csv",
       [&] {
         grid->copy_as(0);
         return clip.size();
       }},
      {"copy_all_text",
       [&] {
         table = tavix_core::export_::text_copy(*result, std::nullopt).text;
         return table.size();
       }},
  };
  // Rounds of all four in turn, so that other work on the machine falls on
  // each alike; each keeps its fastest run.
  for (int round = 0; round < kRounds; ++round)
    for (auto& path : paths) {
      const auto t = Clock::now();
      path.bytes = path.run();
      const double ms = ms_since(t);
      if (round == 0 || ms < path.best_ms) path.best_ms = ms;
    }
  const double ceiling = mb_per_s(paths[0].bytes, paths[0].best_ms);
  std::printf("figure copy_ceiling %.4g MB/s\n", ceiling);
  const double tsv = line(paths[1].name, paths[1].bytes, paths[1].best_ms, ceiling);
  const double csv = line(paths[2].name, paths[2].bytes, paths[2].best_ms, ceiling);
  const double text = line(paths[3].name, paths[3].bytes, paths[3].best_ms, ceiling);
  peers({{"copy_tsv_select_all", tsv}, {"copy_as_csv", csv}, {"copy_all_text", text}});

  // The summary over 3,000,000 numeric cells (three integer columns).
  grid->sel = tavix::grid::Sel{{}, {0, 0}, {999'999, 2}, true};
  auto t = Clock::now();
  const auto summary = grid->compute_summary();
  const double summary_ms = ms_since(t);
  std::printf("figure summary_3m_cells %.4g ms (count %llu)\n", summary_ms,
              static_cast<unsigned long long>(summary && summary->stats ? summary->stats->count : 0));
  std::printf("ratio summary_vs_8ms %.4g\n", 8.0 / std::max(summary_ms, 1e-6));

  // The same selection through the grid: the UI thread computes the counts
  // and hands the statistics to the background executor.
  grid->sel = tavix::grid::Sel{{}, {0, 0}, {999'999, 0}, true};
  grid->selection_changed();
  fg.run_background();
  fg.drain();
  grid->sel = tavix::grid::Sel{{}, {0, 0}, {999'999, 2}, true};
  t = Clock::now();
  grid->selection_changed();
  const double block_ms = ms_since(t);
  t = Clock::now();
  fg.run_background();
  fg.drain();
  const double background_ms = ms_since(t);
  const auto landed = grid->summary();
  std::printf("figure summary_3m_cells_ui_block %.4g ms\n", block_ms);
  std::printf("ratio summary_ui_block_vs_8ms %.4g\n", 8.0 / std::max(block_ms, 1e-6));
  std::printf("figure summary_3m_cells_background %.4g ms (count %llu)\n", background_ms,
              static_cast<unsigned long long>(landed && landed->stats ? landed->stats->count : 0));
  return 0;
}
