// Completion latency: complete_impl on a catalog of 5,000 tables × 30 columns
// and a 1 MB editor text with the cursor in the middle, against the 16 ms
// frame budget; a 1,000-table run shows how it grows with the catalog. Also
// typing into the text (it changes at every request) and the first request
// on a catalog just loaded, at 1,000, 5,000 and 20,000 tables (the plain
// figure and ratio at 20,000), and at 20,000 after five other catalogs were
// loaded.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tavix/complete/complete.hpp"
#include "tavix/sql/split.hpp"

#include "../support/catalog.hpp"

namespace {
using bench_catalog::make_catalog;
using tavix_core::Catalog;
using tavix_core::Driver;
namespace complete = tavix_core::complete;

constexpr double kFrameMs = 16.0;

// About 1 MB of statements, with `probe` in the middle; only `probe` when
// `alone`.
std::string make_text(const std::string& probe, std::size_t& probe_at, bool alone = false) {
  if (alone) {
    probe_at = 0;
    return probe;
  }
  std::string before;
  std::string after;
  for (int i = 0; before.size() < std::size_t{512} * 1024; ++i)
    before += "SELECT c.id, c.col_4_account, o.col_5_payment\nFROM customers_" + std::to_string(i % 5000) +
              " c\nJOIN orders_1 o ON o.customer_id = c.id\nWHERE c.col_6_shipment = 'x' AND o.id > " +
              std::to_string(i) + ";\n\n";
  after = before;
  probe_at = before.size();
  return before + probe + "\n\n" + after;
}

struct Probe {
  const char* name;
  const char* sql;  // "|" marks the cursor
};

constexpr Probe kProbes[] = {
    {"table after FROM", "SELECT * FROM cust|"},
    {"join clause after JOIN", "SELECT * FROM customers_0 c JOIN |"},
    {"columns of two tables", "SELECT c.id FROM customers_0 c JOIN orders_1 o ON o.customer_id = c.id WHERE co|"},
    {"qualified column", "SELECT c.| FROM customers_0 c"},
    {"every column by prefix", "SELECT col_1|"},
    {"ON condition", "SELECT * FROM customers_0 c JOIN orders_1 o ON |"},
};

struct Stats {
  double p50 = 0;
  double p99 = 0;
  std::size_t results = 0;
};

Stats summary(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], 0};
}

Stats measure(const Catalog& cat, const Probe& probe, int runs, bool alone = false) {
  std::string marked = probe.sql;
  auto bar = marked.find('|');
  marked.erase(bar, 1);
  std::size_t at = 0;
  const std::string text = make_text(marked, at, alone);
  const std::size_t cursor = at + bar;
  const std::vector<std::string> dbs = {"bench", "mysql", "information_schema"};
  complete::DialectGuard guard(Driver::Mysql);

  std::vector<double> ms;
  std::size_t results = 0;
  for (int i = 0; i < runs + 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = complete::complete_impl(text, cursor, &cat, dbs);
    auto t1 = std::chrono::steady_clock::now();
    results = r.completions.size();
    if (i >= 5) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  Stats s = summary(std::move(ms));
  s.results = results;
  return s;
}

// The statement lookup alone, which every request does once on the whole text.
Stats measure_split(int runs) {
  std::size_t at = 0;
  const std::string text = make_text("SELECT 1", at);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto st = tavix_core::sql::statement_at_for(text, at, Driver::Mysql);
    auto t1 = std::chrono::steady_clock::now();
    if (!st) std::abort();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return summary(std::move(ms));
}

// Typing a word into the 1 MB text, one request per keystroke: the text
// changes at the cursor each time.
Stats measure_typing(const Catalog& cat, int runs) {
  const std::string word = "col_4_account";
  std::size_t at = 0;
  std::string text = make_text("SELECT * FROM customers_0 c WHERE ", at);
  at += std::string_view("SELECT * FROM customers_0 c WHERE ").size();
  const std::vector<std::string> dbs = {"bench"};
  complete::DialectGuard guard(Driver::Mysql);
  std::vector<double> ms;
  std::size_t typed = 0;
  for (int i = 0; i < runs + 5; ++i) {
    if (typed == word.size()) {
      text.erase(at, typed);
      typed = 0;
    }
    text.insert(at + typed, 1, word[typed]);
    ++typed;
    auto t0 = std::chrono::steady_clock::now();
    complete::complete_impl(text, at + typed, &cat, dbs);
    auto t1 = std::chrono::steady_clock::now();
    if (i >= 5) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return summary(std::move(ms));
}

// The first requests on a catalog just loaded (a new value): the slowest of
// a join clause, an ON condition and a column prefix without FROM. Unless
// `prepared`, each builds its lookup tables; else they were built as the
// catalog loaded (as catalog::load does on the runtime), and `build_ms`
// gets the slowest of those builds. With `other`, five copies of it are
// loaded (and prepared) after `loaded` and before the request.
double first_request_ms(const Catalog& loaded, bool prepared, double* build_ms = nullptr,
                        const Catalog* other = nullptr) {
  double worst = 0;
  for (const char* sql :
       {"SELECT * FROM customers_0 c JOIN ", "SELECT * FROM customers_0 c JOIN orders_1 o ON ", "SELECT col_1"}) {
    const Catalog fresh = loaded;
    if (prepared) {
      auto b0 = std::chrono::steady_clock::now();
      complete::prepare_catalog(fresh);
      auto b1 = std::chrono::steady_clock::now();
      if (build_ms) *build_ms = std::max(*build_ms, std::chrono::duration<double, std::milli>(b1 - b0).count());
    }
    const std::vector<Catalog> others(other ? 5 : 0, other ? *other : Catalog());
    for (const Catalog& cat : others) complete::prepare_catalog(cat);
    const std::string text = sql;
    complete::DialectGuard guard(Driver::Mysql);
    auto t0 = std::chrono::steady_clock::now();
    complete::complete_impl(text, text.size(), &fresh, {});
    auto t1 = std::chrono::steady_clock::now();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return worst;
}

}  // namespace

int main() {
  const Catalog small = make_catalog(1000);
  const Catalog big = make_catalog(5000);
  std::printf("complete_impl on a 1 MB editor text, cursor in the middle; frame budget %.0f ms\n", kFrameMs);

  const Stats split = measure_split(200);
  std::printf("  statement lookup alone on the 1 MB text: p50 %.3f ms  p99 %.3f ms\n", split.p50, split.p99);

  std::vector<double> all;
  double worst_p99_big = 0;
  double worst_p99_small = 0;
  double worst_engine_big = 0;
  double worst_engine_small = 0;
  for (const auto& probe : kProbes) {
    Stats s1 = measure(small, probe, 100);
    Stats s5 = measure(big, probe, 200);
    Stats e1 = measure(small, probe, 100, true);
    Stats e5 = measure(big, probe, 200, true);
    worst_p99_big = std::max(worst_p99_big, s5.p99);
    worst_p99_small = std::max(worst_p99_small, s1.p99);
    worst_engine_big = std::max(worst_engine_big, e5.p99);
    worst_engine_small = std::max(worst_engine_small, e1.p99);
    all.push_back(s5.p50);
    std::printf(
        "  %-24s 5000 tables: p50 %.3f ms  p99 %.3f ms  (%zu items); statement alone p99 %.3f ms"
        "   1000 tables: p99 %.3f ms, alone %.3f ms\n",
        probe.name, s5.p50, s5.p99, s5.results, e5.p99, s1.p99, e1.p99);
  }
  std::sort(all.begin(), all.end());
  const double p50 = all[all.size() / 2];
  std::printf("worst p99 %.3f ms with 5000 tables × 30 columns, %.3f ms with 1000 (×%.2f for ×5 tables)\n",
              worst_p99_big, worst_p99_small, worst_p99_big / worst_p99_small);
  std::printf("without the 1 MB text: worst p99 %.3f ms with 5000 tables, %.3f ms with 1000 (×%.2f)\n",
              worst_engine_big, worst_engine_small, worst_engine_big / worst_engine_small);
  const Stats typing = measure_typing(big, 200);
  std::printf("typing a word into the 1 MB text, 5000 tables: p50 %.3f ms  p99 %.3f ms\n", typing.p50, typing.p99);
  const double first = first_request_ms(big, false);
  std::printf("first request on a newly loaded catalog of 5000 tables, tables built by the request: %.3f ms\n", first);
  // With the lookup tables built as the catalog loads, off the editor's thread.
  double first_prepared = 0;
  double first_after_others = 0;
  for (const int tables : {1000, 5000, 20000}) {
    const Catalog cat = tables == 1000 ? small : tables == 5000 ? big : make_catalog(tables);
    if (tables == 20000) {
      for (int run = 0; run < 3; ++run) {
        const double ms = first_request_ms(cat, true, nullptr, &small);
        first_after_others = run == 0 ? ms : std::min(first_after_others, ms);
      }
      std::printf(
          "first request on a catalog of 20000 tables prepared as it loaded, five other catalogs loaded "
          "since: %.3f ms\n",
          first_after_others);
    }
    double build = 0;
    double best = 0;
    for (int run = 0; run < 3; ++run) {
      const double ms = first_request_ms(cat, true, &build);
      best = run == 0 ? ms : std::min(best, ms);
    }
    std::printf(
        "first request on a catalog of %d tables prepared as it loaded: %.3f ms (the build on the runtime: "
        "%.1f ms)\n",
        tables, best, build);
    std::printf("figure complete_first_request_ms_%d_tables %.3f ms\n", tables, best);
    std::printf("figure complete_index_build_ms_%d_tables %.1f ms\n", tables, build);
    std::printf("ratio complete_first_request_vs_frame_%d_tables %.2f\n", tables, kFrameMs / best);
    if (tables == 20000) first_prepared = best;
  }
  std::printf("figure complete_p50 %.3f ms\n", p50);
  std::printf("figure complete_p99 %.3f ms\n", worst_p99_big);
  std::printf("figure complete_p99_1000_tables %.3f ms\n", worst_p99_small);
  std::printf("figure complete_p99_statement_alone %.3f ms\n", worst_engine_big);
  std::printf("figure statement_lookup_1mb_p99 %.3f ms\n", split.p99);
  std::printf("figure complete_typing_p99 %.3f ms\n", typing.p99);
  std::printf("figure complete_first_request %.3f ms\n", first);
  std::printf("figure complete_first_request_ms %.3f ms\n", first_prepared);
  std::printf("ratio complete_first_request_vs_frame %.2f\n", kFrameMs / first_prepared);
  std::printf("figure complete_first_request_after_five_catalogs_ms %.3f ms\n", first_after_others);
  std::printf("ratio complete_first_request_after_five_catalogs_vs_frame %.2f\n", kFrameMs / first_after_others);
  std::printf("ratio complete_frame_budget %.2f\n", kFrameMs / worst_p99_big);
  return 0;
}
