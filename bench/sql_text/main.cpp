// Throughput of split_for, mask_literals_for and format_impl on a generated
// 50 MB dump and a 1 MB SQL Server procedure, beside a bare byte scan (the
// ceiling), python3-sqlparse splitting and pgformatter formatting, and the
// growth of the splitter's time when its input doubles.

#include <fmt/format.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "../support/short.hpp"
#include "inputs.hpp"
#include "tavix/sql/format.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/split.hpp"

namespace {

using tavix_core::Driver;
using Clock = std::chrono::steady_clock;

constexpr double kMB = 1024.0 * 1024.0;

// Best wall time of `runs` runs, in seconds.
double best_of(int runs, const std::function<void()>& f) {
  double best = 1e100;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

volatile std::size_t g_sink = 0;

double mbps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / kMB / seconds; }

double time_split(const std::string& text, Driver d, int runs = 3) {
  return best_of(runs, [&] { g_sink = g_sink + tavix_core::sql::split_for(text, d).size(); });
}

double time_scan(const std::string& text) {
  return best_of(3, [&] {
    std::size_t n = 0;
    for (char c : text) n += c == ';';
    g_sink = g_sink + n;
  });
}

std::filesystem::path write_temp(const std::string& name, const std::string& text) {
  auto p = std::filesystem::temp_directory_path() / ::fmt::format("tavix-bench-{}-{}", ::getpid(), name);
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

// Seconds a shell command takes, or none when it fails.
std::optional<double> time_command(const std::string& cmd) {
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// sqlparse.split inside Python, timed there (no interpreter start-up).
std::optional<double> time_sqlparse(const std::filesystem::path& file) {
  const auto out = file.string() + ".t";
  const std::string cmd = ::fmt::format(
      "/usr/bin/python3 -c \"import sqlparse,sys,time; s=open(sys.argv[1]).read(); t=time.perf_counter(); "
      "sqlparse.split(s); open(sys.argv[2],'w').write(str(time.perf_counter()-t))\" '{}' '{}' 2>/dev/null",
      file.string(), out);
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  double t = 0;
  std::ifstream(out) >> t;
  std::filesystem::remove(out);
  return t > 0 ? std::optional<double>(t) : std::nullopt;
}

// pg_format's time less its start-up (the time for an empty file).
std::optional<double> time_pgformat(const std::filesystem::path& file, const std::filesystem::path& empty) {
  const auto base = time_command(::fmt::format("pg_format '{}' >/dev/null 2>&1", empty.string()));
  const auto full = time_command(::fmt::format("pg_format '{}' >/dev/null 2>&1", file.string()));
  if (!base || !full) return std::nullopt;
  return std::max(*full - *base, 1e-6);
}

struct Growth {
  const char* name;
  Driver d;
  std::function<std::string(std::size_t)> make;  // input of about n units
  std::size_t n;
};

}  // namespace

int main() {
  // The short mode: 5 MB dumps and smaller peer samples.
  const std::size_t dump_bytes = bench_short::pick<std::size_t>(50u << 20, 5u << 20);
  const std::string dump = bench_sql::mysql_dump(dump_bytes);
  const std::string pg_dump = bench_sql::postgres_dump(dump_bytes);
  const std::string proc = bench_sql::mssql_procedure(1u << 20);
  const std::string install = bench_sql::mssql_install_script(1u << 20);
  std::puts("SQL text services: split_for, mask_literals_for, format_impl");
  std::printf("inputs: MySQL dump %.1f MB, PostgreSQL dump %.1f MB, SQL Server procedure %.2f MB\n", dump.size() / kMB,
              pg_dump.size() / kMB, proc.size() / kMB);

  struct Row {
    const char* name;
    const std::string* text;
    Driver d;
  };
  const Row rows[] = {{"mysql_dump", &dump, Driver::Mysql},
                      {"pg_dump", &pg_dump, Driver::Postgres},
                      {"mssql_proc", &proc, Driver::Mssql},
                      {"mssql_install", &install, Driver::Mssql}};
  double split_dump_mbps = 0, split_min_mbps = 1e100;
  std::printf("\n%-12s %12s %12s %12s %12s\n", "input", "scan MB/s", "split MB/s", "mask MB/s", "format MB/s");
  for (const auto& r : rows) {
    const std::string& t = *r.text;
    const double scan = mbps(t.size(), time_scan(t));
    const double split = mbps(t.size(), time_split(t, r.d));
    const double mask =
        mbps(t.size(), best_of(3, [&] { g_sink = g_sink + tavix_core::sql::mask_literals_for(t, r.d).size(); }));
    const double format =
        mbps(t.size(), best_of(2, [&] { g_sink = g_sink + tavix_core::sql::format_impl(t, r.d).size(); }));
    std::printf("%-12s %12.0f %12.1f %12.1f %12.1f\n", r.name, scan, split, mask, format);
    std::printf("figure split_%s %.1f MB/s\nfigure mask_%s %.1f MB/s\nfigure format_%s %.1f MB/s\n", r.name, split,
                r.name, mask, r.name, format);
    std::printf("figure split_%s_of_scan %.3f fraction\n", r.name, split / scan);
    if (r.d == Driver::Mysql) split_dump_mbps = split;
    // The aim for SQL Server install scripts: 100 MB/s.
    if (std::string_view(r.name) == "mssql_install") std::printf("ratio split_mssql_install_aim %.2f\n", split / 100);
    split_min_mbps = std::min(split_min_mbps, split);
  }

  // Peers on samples: sqlparse on 1 MB, pgformatter (superlinear) on 100 KB.
  std::puts("\npeers (same samples for both sides):");
  const std::string split_sample = bench_sql::prefix_lines(dump, bench_short::pick<std::size_t>(1u << 20, 256u << 10));
  const std::size_t format_bytes = bench_short::pick<std::size_t>(100u << 10, 32u << 10);
  const std::string format_sample = bench_sql::prefix_lines(dump, format_bytes);
  const std::string proc_sample = bench_sql::prefix_lines(proc, format_bytes);
  const auto f_split = write_temp("split.sql", split_sample);
  const auto f_format = write_temp("format.sql", format_sample);
  const auto f_proc = write_temp("proc.sql", proc_sample);
  const auto f_empty = write_temp("empty.sql", "");
  const double ours_split = time_split(split_sample, Driver::Mysql, 5);
  if (const auto t = time_sqlparse(f_split)) {
    const double ratio = *t / ours_split;
    std::printf("sqlparse.split  %.2f MB in %.3f s (%.2f MB/s); Tavix %.4f s (%.1f MB/s)\n", split_sample.size() / kMB,
                *t, mbps(split_sample.size(), *t), ours_split, mbps(split_sample.size(), ours_split));
    std::printf("ratio split_vs_sqlparse %.1f\n", ratio);
  } else {
    std::puts("sqlparse: not available (python3-sqlparse)");
  }
  for (const auto& [name, file, text, d] : {std::tuple{"dump", f_format, &format_sample, Driver::Mysql},
                                            std::tuple{"mssql_proc", f_proc, &proc_sample, Driver::Mssql}}) {
    const double ours =
        best_of(5, [&, text = text, d = d] { g_sink = g_sink + tavix_core::sql::format_impl(*text, d).size(); });
    if (const auto t = time_pgformat(file, f_empty)) {
      std::printf("pg_format %-10s %.0f KB in %.3f s (%.3f MB/s); Tavix %.5f s (%.1f MB/s)\n", name,
                  text->size() / 1024.0, *t, mbps(text->size(), *t), ours, mbps(text->size(), ours));
      std::printf("ratio format_%s_vs_pgformatter %.1f\n", name, *t / ours);
    } else {
      std::puts("pg_format: not available (pgformatter)");
    }
  }
  for (const auto& f : {f_split, f_format, f_proc, f_empty}) std::filesystem::remove(f);

  // Growth: twice the input should take at most 2.2 times as long.
  std::puts("\ngrowth of split time when the input doubles:");
  const Growth growth[] = {
      {"mysql_dump", Driver::Mysql, [&](std::size_t n) { return bench_sql::prefix_lines(dump, n); }, 25u << 20},
      {"pg_dump", Driver::Postgres, [&](std::size_t n) { return bench_sql::prefix_lines(pg_dump, n); }, 25u << 20},
      {"mssql_proc", Driver::Mssql, [](std::size_t n) { return bench_sql::mssql_procedure(n); }, 1u << 20},
      {"mssql_module_semicolons", Driver::Mssql,
       [](std::size_t n) {
         std::string s = "CREATE PROCEDURE p AS\n";
         while (s.size() < n) s += "  UPDATE t SET a = 1 WHERE b = 2;\n";
         return s;
       },
       4u << 20},
      {"mysql_routine_empty_lines", Driver::Mysql,
       [](std::size_t n) {
         std::string s = "CREATE PROCEDURE p()\nBEGIN\n";
         while (s.size() < n) s += "  SET @x = 1\n\nSELECT @x\n";
         return s;
       },
       4u << 20},
      {"adjacent_lines_one_statement", Driver::Postgres,
       [](std::size_t n) {
         std::string s = "SELECT a FROM t WHERE\n";
         while (s.size() < n) s += "select x AND\n";
         return s;
       },
       4u << 20},
  };
  double worst = 0;
  for (const auto& g : growth) {
    const std::string one = g.make(g.n), two = g.make(2 * g.n);
    const double t1 = time_split(one, g.d), t2 = time_split(two, g.d);
    const double r = t2 / t1;
    worst = std::max(worst, r);
    std::printf("%-30s %.2f MB: %.4f s, %.2f MB: %.4f s, x%.2f\n", g.name, one.size() / kMB, t1, two.size() / kMB, t2,
                r);
  }
  std::printf("figure split_growth_worst %.2f times\n", worst);
  std::printf("ratio split_growth_vs_limit %.2f\n", 2.2 / worst);
  std::printf("ratio split_dump_vs_100MBps %.2f\n", split_dump_mbps / 100.0);
  std::printf("ratio split_slowest_vs_100MBps %.2f\n", split_min_mbps / 100.0);
  return 0;
}
