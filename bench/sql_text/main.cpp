// Throughput of split_for, mask_literals_for and format_impl on generated
// 50 MB dumps and 1 MB SQL Server scripts, beside a bare byte scan (the
// ceiling), libpg-query parsing the PostgreSQL dump and sql-formatter
// formatting the same samples, and the growth of the splitter's and the
// formatter's time as their input doubles.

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
#include <tuple>

#include "../support/short.hpp"
#include "inputs.hpp"
#include "tavix/sql/format.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/split.hpp"

namespace {

using tavix_core::Driver;
using Clock = std::chrono::steady_clock;

// Every MB figure here is therefore 1,048,576 bytes, not a million.
constexpr double kMB = 1024.0 * 1024.0;

// Best wall time of `runs` runs, in seconds.
double best_of(int runs, const std::function<void()>& f) {
  // Starts above any real time so the first run replaces it. The minimum is kept because other
  // activity on the machine can only add time to a run.
  double best = 1e100;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Results are added to this volatile so the compiler cannot discard the measured work as unused.
// It is written out as a plain assignment because C++20 deprecates compound assignment to
// volatiles.
volatile std::size_t g_sink = 0;

double mbps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / kMB / seconds; }

// Only the split is of interest, but the time also includes destroying the returned result, which
// is a temporary inside the timed lambda.
double time_split(const std::string& text, Driver d, int runs = 3) {
  return best_of(runs, [&] { g_sink = g_sink + tavix_core::sql::split_for(text, d).size(); });
}

// Looks at each byte once and adds 0 or 1 for it, the least a splitter that reads all its input
// would have to do.
double time_scan(const std::string& text) {
  return best_of(3, [&] {
    std::size_t n = 0;
    for (char c : text) n += c == ';';
    g_sink = g_sink + n;
  });
}

// The process id in the name keeps concurrent benchmark runs apart. The stream is a temporary, so
// it is flushed and closed before the path is returned and another process can read the whole
// file. The caller removes the file.
std::filesystem::path write_temp(const std::string& name, const std::string& text) {
  auto p = std::filesystem::temp_directory_path() / ::fmt::format("tavix-bench-{}-{}", ::getpid(), name);
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

struct PeerRun {
  double seconds;
  std::size_t count;  // statements parsed, or bytes of formatted text
};

// A node peer (bench/sql_text/peers.cjs) on `file`, timed inside its own
// process after loading and a warm-up run: none when node or the package
// (scripts/deps installs it under build/node) is missing or fails.
std::optional<PeerRun> run_peer(const char* mode, const std::filesystem::path& file, const char* language, int runs) {
  const std::filesystem::path src = TAVIX_SOURCE_DIR;
  // The peer's standard output goes to a file beside its input, since std::system gives back only
  // an exit status.
  const auto out = file.string() + ".t";
  const std::string cmd =
      ::fmt::format("NODE_PATH='{}' node '{}' {} '{}' {} {} > '{}'", (src / "build/node/node_modules").string(),
                    (src / "bench/sql_text/peers.cjs").string(), mode, file.string(), language, runs, out);
  const bool ran = std::system(cmd.c_str()) == 0;
  // Zero seconds stands for no result: a missing, empty or malformed output file leaves or sets it
  // to 0, and the test below turns that into nullopt.
  PeerRun r{0, 0};
  std::ifstream(out) >> r.seconds >> r.count;
  // Removed before the result is judged, because the shell creates the file through the
  // redirection even when node cannot be started.
  std::filesystem::remove(out);
  if (!ran || r.seconds <= 0) return std::nullopt;
  return r;
}

// One growth case: make is called with n and with 2 * n, and the two split times are compared.
struct Growth {
  const char* name;
  Driver d;
  std::function<std::string(std::size_t)> make;  // input of about n units
  std::size_t n;
};

}  // namespace

// Runs the stages in order: throughput per input, peers, split growth, then nested formatting.
// Lines starting with "figure" or "ratio" carry the named results, and the ratios are arranged so
// that larger is better. A missed aim shows only in those numbers; the exit status stays 0.
int main() {
  // The short mode: 5 MB dumps and smaller peer samples.
  const std::size_t dump_bytes = bench_short::pick<std::size_t>(50u << 20, 5u << 20);
  const std::string dump = bench_sql::mysql_dump(dump_bytes);
  const std::string pg_dump = bench_sql::postgres_dump(dump_bytes);
  const std::string proc = bench_sql::mssql_procedure(1u << 20);
  const std::string install = bench_sql::mssql_install_script(1u << 20);
  const std::string line_statements =
      bench_sql::mssql_line_statements(bench_short::pick<std::size_t>(16u << 20, 4u << 20));
  std::puts("SQL text services: split_for, mask_literals_for, format_impl");
  std::printf("inputs: MySQL dump %.1f MB, PostgreSQL dump %.1f MB, SQL Server procedure %.2f MB\n", dump.size() / kMB,
              pg_dump.size() / kMB, proc.size() / kMB);

  // Points at the strings above instead of copying them, as the dumps are tens of megabytes; the
  // strings must outlive the rows.
  struct Row {
    const char* name;
    const std::string* text;
    Driver d;
  };
  const Row rows[] = {{"mysql_dump", &dump, Driver::Mysql},
                      {"pg_dump", &pg_dump, Driver::Postgres},
                      {"mssql_proc", &proc, Driver::Mssql},
                      {"mssql_install", &install, Driver::Mssql},
                      {"line_statements", &line_statements, Driver::Mssql}};
  // The first is filled by the one MySQL row, the second by the slowest split of all rows; both
  // are set against 100 MB/s at the end.
  double split_dump_mbps = 0, split_min_mbps = 1e100;
  std::printf("\n%-12s %12s %12s %12s %12s\n", "input", "scan MB/s", "split MB/s", "mask MB/s", "format MB/s");
  for (const auto& r : rows) {
    const std::string& t = *r.text;
    const double scan = mbps(t.size(), time_scan(t));
    const double split = mbps(t.size(), time_split(t, r.d));
    const double mask =
        mbps(t.size(), best_of(3, [&] { g_sink = g_sink + tavix_core::sql::mask_literals_for(t, r.d).size(); }));
    // Two runs here, against three for the other columns.
    const double format =
        mbps(t.size(), best_of(2, [&] { g_sink = g_sink + tavix_core::sql::format_impl(t, r.d).size(); }));
    std::printf("%-12s %12.0f %12.1f %12.1f %12.1f\n", r.name, scan, split, mask, format);
    std::printf("figure split_%s %.1f MB/s\nfigure mask_%s %.1f MB/s\nfigure format_%s %.1f MB/s\n", r.name, split,
                r.name, mask, r.name, format);
    std::printf("figure split_%s_of_scan %.3f fraction\n", r.name, split / scan);
    if (r.d == Driver::Mysql) split_dump_mbps = split;
    // The aim for SQL Server install scripts: 100 MB/s.
    if (std::string_view(r.name) == "mssql_install") std::printf("ratio split_mssql_install_aim %.2f\n", split / 100);
    // Statements one per line without semicolons, with large 0x literals: 100 MB/s.
    if (std::string_view(r.name) == "line_statements")
      std::printf("ratio split_line_statements_vs_100MBps %.2f\n", split / 100);
    split_min_mbps = std::min(split_min_mbps, split);
  }

  // Peers on the same samples, in the same run: libpg-query (PostgreSQL's
  // own parser) splits by parsing; sql-formatter formats in each dialect.
  std::puts(
      "\npeers (same samples for both sides; each peer timed inside its node process, start-up and load "
      "excluded; Tavix in-process):");
  const std::string split_sample =
      bench_sql::prefix_lines(pg_dump, bench_short::pick<std::size_t>(1u << 20, 256u << 10));
  const std::size_t format_bytes = bench_short::pick<std::size_t>(100u << 10, 32u << 10);
  const int peer_runs = bench_short::pick(5, 2);
  const auto f_split = write_temp("split.sql", split_sample);
  // Five runs, matching the number the peer is given in the full mode.
  const double ours_split = time_split(split_sample, Driver::Postgres, 5);
  const std::size_t ours_count = tavix_core::sql::split_for(split_sample, Driver::Postgres).size();
  if (const auto peer = run_peer("parse", f_split, "postgresql", peer_runs)) {
    std::printf(
        "libpg-query 15.6.3 parse (node, in-process) %.2f MB of pg_dump in %.4f s (%.1f MB/s), %zu statements; "
        "Tavix split %.4f s (%.1f MB/s), %zu statements\n",
        split_sample.size() / kMB, peer->seconds, mbps(split_sample.size(), peer->seconds), peer->count, ours_split,
        mbps(split_sample.size(), ours_split), ours_count);
    // Peer time over Tavix time, so a value above 1 means Tavix was faster: 0.5 s against 0.1 s
    // prints 5.0. Without a peer the ratio line is left out, not printed as 0.
    std::printf("ratio split_vs_libpg_query %.1f\n", peer->seconds / ours_split);
  } else {
    std::puts("libpg-query: not available (node and build/node from scripts/deps)");
  }
  std::filesystem::remove(f_split);
  // These strings are named because the tuples below keep pointers to them.
  const std::string format_inputs[] = {bench_sql::prefix_lines(dump, format_bytes),
                                       bench_sql::prefix_lines(pg_dump, format_bytes),
                                       bench_sql::prefix_lines(proc, format_bytes)};
  const std::tuple<const char*, const std::string*, Driver, const char*> formats[] = {
      {"mysql_dump", &format_inputs[0], Driver::Mysql, "mariadb"},
      {"pg_dump", &format_inputs[1], Driver::Postgres, "postgresql"},
      {"mssql_proc", &format_inputs[2], Driver::Mssql, "transactsql"}};
  for (const auto& [name, text, d, language] : formats) {
    const auto file = write_temp(::fmt::format("format-{}.sql", name), *text);
    // The init captures copy the pointer and the driver into ordinary captures, since a lambda may
    // not capture structured bindings before C++20.
    const double ours =
        best_of(5, [&, text = text, d = d] { g_sink = g_sink + tavix_core::sql::format_impl(*text, d).size(); });
    if (const auto peer = run_peer("format", file, language, peer_runs)) {
      std::printf(
          "sql-formatter 15.10.0 (node, in-process, %s) %-10s %.0f KB in %.4f s (%.2f MB/s); Tavix %.5f s "
          "(%.1f MB/s)\n",
          language, name, text->size() / 1024.0, peer->seconds, mbps(text->size(), peer->seconds), ours,
          mbps(text->size(), ours));
      std::printf("ratio format_%s_vs_sql_formatter %.1f\n", name, peer->seconds / ours);
    } else {
      std::puts("sql-formatter: not available (node and build/node from scripts/deps)");
    }
    std::filesystem::remove(file);
  }

  // Growth: twice the input should take at most 2.2 times as long.
  std::puts("\ngrowth of split time when the input doubles:");
  // The two dump cases cut prefixes from text that already exists, while the others build theirs
  // at each size. The hand-written ones lack the usual statement ends, so the splitter has to
  // treat a long stretch of text as one unit or decide line by line.
  const Growth growth[] = {
      {"mysql_dump", Driver::Mysql, [&](std::size_t n) { return bench_sql::prefix_lines(dump, n); }, 25u << 20},
      {"pg_dump", Driver::Postgres, [&](std::size_t n) { return bench_sql::prefix_lines(pg_dump, n); }, 25u << 20},
      {"mssql_proc", Driver::Mssql, [](std::size_t n) { return bench_sql::mssql_procedure(n); }, 1u << 20},
      {"mssql_module_semicolons", Driver::Mssql,
       [](std::size_t n) {
         // A procedure body without BEGIN or GO: every line ends in a semicolon, yet all belong to
         // the one module.
         std::string s = "CREATE PROCEDURE p AS\n";
         while (s.size() < n) s += "  UPDATE t SET a = 1 WHERE b = 2;\n";
         return s;
       },
       4u << 20},
      {"mysql_routine_empty_lines", Driver::Mysql,
       [](std::size_t n) {
         // The reverse case: a BEGIN that is never closed and no semicolons, only line ends and
         // empty lines between the statements.
         std::string s = "CREATE PROCEDURE p()\nBEGIN\n";
         while (s.size() < n) s += "  SET @x = 1\n\nSELECT @x\n";
         return s;
       },
       4u << 20},
      {"adjacent_lines_one_statement", Driver::Postgres,
       [](std::size_t n) {
         // Each line starts with a statement keyword, but the line before it ends in WHERE or AND
         // and so is unfinished.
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
    // Linear work gives about 2.00 here, while a splitter that rescanned from the start at each
    // line would approach 4.
    const double r = t2 / t1;
    worst = std::max(worst, r);
    std::printf("%-30s %.2f MB: %.4f s, %.2f MB: %.4f s, x%.2f\n", g.name, one.size() / kMB, t1, two.size() / kMB, t2,
                r);
  }
  std::printf("figure split_growth_worst %.2f times\n", worst);

  // Subquery nesting: twice the depth should give about twice the output
  // and take at most 2.2 times as long.
  std::puts("\nformat of nested subqueries as the depth doubles:");
  double format_worst = 0, format_bytes_worst = 0;
  // Zero marks the first depth, which has no predecessor to be compared with.
  double last_time = 0, last_bytes = 0;
  for (int depth : {50, 100, 200, 400}) {
    std::string q;
    // Depth 2 gives "select a, b from (select a, b from (select a, b from t where a = 1) x0 where
    // a > 1) x1 where a > 1". The innermost subquery closes first and takes alias x0, and the
    // input grows in step with the depth.
    for (int i = 0; i < depth; ++i) q += "select a, b from (";
    q += "select a, b from t where a = 1";
    for (int i = 0; i < depth; ++i) q += ::fmt::format(") x{} where a > 1", i);
    std::size_t out_bytes = 0;
    // Many runs of each: one format of the shallowest takes well under a millisecond.
    const double t = best_of(20, [&] {
      double n = 0;
      for (int k = 0; k < 20; ++k) n += static_cast<double>(tavix_core::sql::format_impl(q, Driver::Postgres).size());
      // The sum of 20 sizes is divided back to the size of one output, which the lambda passes out
      // by reference.
      out_bytes = static_cast<std::size_t>(n / 20);
    });
    std::printf("depth %-4d %6zu bytes in, %8zu bytes out, %.5f s", depth, q.size(), out_bytes, t / 20);
    if (last_time > 0) {
      // Keeps the largest step between neighbouring depths, so one bad doubling is not averaged
      // away by the others.
      format_worst = std::max(format_worst, t / last_time);
      format_bytes_worst = std::max(format_bytes_worst, static_cast<double>(out_bytes) / last_bytes);
      std::printf(", x%.2f time, x%.2f output", t / last_time, static_cast<double>(out_bytes) / last_bytes);
    }
    std::puts("");
    last_time = t;
    last_bytes = static_cast<double>(out_bytes);
  }
  std::printf("figure format_nesting_growth_worst %.2f times\n", format_worst);
  std::printf("figure format_nesting_output_growth_worst %.2f times\n", format_bytes_worst);
  // Limit over measurement, so 1 or more means the limit was kept: a worst growth of 2.0 prints
  // 1.10 and one of 2.5 prints 0.88.
  std::printf("ratio format_nesting_growth_vs_limit %.2f\n", 2.2 / format_worst);
  std::printf("ratio split_growth_vs_limit %.2f\n", 2.2 / worst);
  std::printf("ratio split_dump_vs_100MBps %.2f\n", split_dump_mbps / 100.0);
  // Taken over all five inputs, so it can be lower than the MySQL dump's ratio above but not
  // higher.
  std::printf("ratio split_slowest_vs_100MBps %.2f\n", split_min_mbps / 100.0);
  return 0;
}
