// Copying out of a grid of 1,000,000 rows x 10 columns: select-all as
// tab-separated text, Copy As CSV and Copy all (the text table), each in
// MB/s beside the ceiling, a bare concatenation of the same cell bytes; and
// the selection summary over 3,000,000 numeric cells beside a frame (8 ms).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "grid/data_grid.hpp"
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

void line(const char* name, std::size_t bytes, double ms, double ceiling_mbs) {
  const double mbs = static_cast<double>(bytes) / (1 << 20) / (ms / 1000);
  std::printf("figure %s %.4g MB/s\n", name, mbs);
  std::printf("ratio %s_vs_ceiling %.4g\n", name, mbs / ceiling_mbs);
}

}  // namespace

int main() {
  auto result = build(1'000'000);
  tavix::grid::ManualForeground fg;
  auto grid = tavix::grid::DataGrid::create(tavix::grid::OwnerKind::Query, fg);
  grid->set_result(result);
  std::string clip;
  tavix::grid::DataGrid::clipboard_hook = [&](const std::string& t) { clip = t; };

  // The ceiling: every cell's bytes joined with tabs and line feeds.
  auto t = Clock::now();
  std::string bare;
  {
    auto rows = result->rows();
    for (std::uint64_t r = 0; r < rows->count(); ++r)
      for (std::size_t c = 0; c < 10; ++c) {
        bare.append(rows->cell(r, c).bytes());
        bare += c == 9 ? '\n' : '\t';
      }
  }
  const double bare_ms = ms_since(t);
  const double ceiling = static_cast<double>(bare.size()) / (1 << 20) / (bare_ms / 1000);
  std::printf("figure copy_ceiling %.4g MB/s\n", ceiling);

  grid->select_all();
  t = Clock::now();
  grid->copy_tsv(false);
  line("copy_tsv_select_all", clip.size(), ms_since(t), ceiling);

  t = Clock::now();
  grid->copy_as(0);
  line("copy_as_csv", clip.size(), ms_since(t), ceiling);

  t = Clock::now();
  std::string table;
  (void)tavix_core::export_::write_text(*result, std::nullopt, [&](std::string_view s) {
    table.append(s);
    return tavix_core::Status{};
  });
  line("copy_all_text", table.size(), ms_since(t), ceiling);

  // The summary over 3,000,000 numeric cells (three integer columns).
  grid->sel = tavix::grid::Sel{{}, {0, 0}, {999'999, 2}, true};
  t = Clock::now();
  const auto summary = grid->compute_summary();
  const double summary_ms = ms_since(t);
  std::printf("figure summary_3m_cells %.4g ms (count %llu)\n", summary_ms,
              static_cast<unsigned long long>(summary && summary->stats ? summary->stats->count : 0));
  std::printf("ratio summary_vs_8ms %.4g\n", 8.0 / std::max(summary_ms, 1e-6));
  return 0;
}
