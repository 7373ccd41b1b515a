// The schema text of a request: a 5,000-table × 30-column catalog (a
// foreign key on every tenth table, row estimates on every table) with a
// 200-word focus text, within the 24,000-byte budget. Its p99 is set beside
// the 16 ms frame the assistant panel must not miss.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tavix/ai/prompt.hpp"
#include "tavix/catalog/catalog.hpp"

namespace {

using namespace tavix_core;
using Clock = std::chrono::steady_clock;

constexpr int kTables = 5000;
constexpr int kColumns = 30;
constexpr int kRuns = 200;
constexpr double kFrameMs = 16.0;

Catalog make_catalog(ai::RowCounts& rows) {
  Catalog c;
  c.database = "bench";
  for (int t = 0; t < kTables; ++t) {
    std::string name = fmt::format("table_{:04}_orders", t);
    std::vector<ColumnInfo> cols;
    for (int k = 0; k < kColumns; ++k) {
      ColumnInfo col;
      col.name = k == 0 ? "id" : fmt::format("column_{}", k);
      col.column_type = k % 3 ? "varchar(40)" : "int";
      col.key = k == 0 ? "PRI" : "";
      col.nullable = k != 0;
      cols.push_back(std::move(col));
    }
    c.table_columns.emplace(name, std::move(cols));
    if (t % 10 == 9) {
      ForeignKey fk;
      fk.table = name;
      fk.columns = {"column_3"};
      fk.ref_table = fmt::format("table_{:04}_orders", t - 1);
      fk.ref_columns = {"id"};
      c.foreign_keys.push_back(std::move(fk));
    }
    rows[name] = static_cast<std::uint64_t>(t) * 17;
    c.tables.push_back(std::move(name));
  }
  return c;
}

std::string make_focus() {
  std::string focus;
  for (int w = 0; w < 200; ++w) {
    if (w) focus += ' ';
    focus += w % 20 == 0 ? fmt::format("table_{:04}_orders", w * 7) : fmt::format("word{}", w);
  }
  return focus;
}

double at(std::vector<double> sorted, double q) {
  return sorted[static_cast<std::size_t>(std::lround(q * static_cast<double>(sorted.size() - 1)))];
}

}  // namespace

int main() {
  ai::RowCounts rows;
  const Catalog catalog = make_catalog(rows);
  const std::string focus = make_focus();
  std::vector<double> ms;
  std::size_t chars = 0;
  double first = 0;
  for (int i = 0; i < kRuns + 5; ++i) {
    const auto t0 = Clock::now();
    auto [text, summary] = ai::schema_context(catalog, rows, focus, ai::kSchemaBudget);
    const auto t1 = Clock::now();
    chars = text.size();
    if (i == 0) first = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (i >= 5) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  const double p50 = at(ms, 0.5);
  const double p99 = at(ms, 0.99);
  std::printf("schema_context, %d tables x %d columns, 200-word focus: p50 %.3f ms  p99 %.3f ms (%zu bytes)\n", kTables,
              kColumns, p50, p99, chars);
  // The first call after a catalog load also builds what later calls reuse.
  std::printf("figure ai_context_first %.3f ms\n", first);
  std::printf("frame budget %.1f ms\n", kFrameMs);
  std::printf("figure ai_context_p50 %.3f ms\n", p50);
  std::printf("figure ai_context_p99 %.3f ms\n", p99);
  std::printf("ratio ai_context %.2f\n", kFrameMs / p99);
  return 0;
}
