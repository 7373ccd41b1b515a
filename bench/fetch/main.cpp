// Reads 1,000,000 rows x 10 columns (integers, text, timestamps, numerics,
// NULLs) from a stored table on each test server into a ResultSet (then
// reads every cell of it), beside the client library's own loop on an open
// connection as a process of its own, once keeping every cell as a client
// must and then reading each kept cell (the peer), and once touching every
// cell but keeping none (its CPU is context: keeping the mixed table's
// cells adds 35-70 % to the loop's own), and the engine's command-line
// client as a whole process (connect, login and formatting included;
// context only): time, CPU and context switches per
// million rows, time to the first published batch (aim: under 50 ms) and
// resident memory per cell (aim: within 1.3x the raw cell bytes). Then the
// same at 4,000,000 rows (time and memory should grow linearly), the same
// over TLS as the app connects by default (the peers without), a mixed
// table (bigint, numeric, float, short and 512-byte text, timestamps, json,
// binary, NULLs), and the older server-computed query, where the server
// makes every cell. Beside each fetch, the CPU of storing its cells again
// into a fresh ResultSet without a server: the part of the gap to the raw
// loop that storing itself costs.

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "engines.hpp"
#include "measure.hpp"
#include "tavix/perf/resident.hpp"
#include "test_env.hpp"

extern char** environ;

namespace fetch_bench {

namespace {

const Engine kEngines[] = {
    {"mariadb", "TAVIX_TEST_MYSQL", "mysql_use_result loop", "mariadb --quick -B -e ... > /dev/null", kMysqlComputed,
     "mysql", &ensure_stored_mysql, &ensure_mixed_mysql, &fetch_mysql, &raw_mysql, &cli_mariadb},
    {"postgres", "TAVIX_TEST_PG", "libpq single-row loop", "psql -At -o /dev/null -c ...", kPostgresComputed,
     "postgres", &ensure_stored_postgres, &ensure_mixed_postgres, &fetch_postgres, &raw_postgres, &cli_psql},
};

const int kRuns = bench_short::pick(3, 1);
constexpr double kFirstBatchAimMs = 50;
constexpr double kMemoryAim = 1.3;

double wall_now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

std::optional<std::string> server_url(const char* var) { return tavix_test::test_server_env(var); }

void keep_best(std::optional<Cost>& best, const Cost& c) {
  if (!best || c.seconds < best->seconds) best = c;
}

double per_million(double v, std::size_t rows) { return v * 1e6 / static_cast<double>(rows); }

// The raw loop as a process of its own (this program run again with
// --raw, or --raw-keep to keep every cell): in this process, beside the
// runtime's threads and the kept result, the same loop is measured slower.
// The loop alone is timed, from the statement to its last row, and then a
// read of every kept cell (`read_cost`); rows read, none when it failed.
std::optional<std::size_t> raw_alone(const Engine& e, const Work& w, bool keep, Cost& cost, Cost* read_cost = nullptr) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string self = "/proc/self/exe", mode = keep ? "--raw-keep" : "--raw", name = e.name, database = w.database,
              query = w.query;
  char* argv[] = {self.data(), mode.data(), name.data(), database.data(), query.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; rc == 0 && (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::size_t rows = 0;
  Cost kept_read;
  const int fields = std::sscanf(text.c_str(), "raw %zu %lf %lf %lf %lf %lf", &rows, &cost.seconds, &cost.cpu_seconds,
                                 &cost.switches, &kept_read.seconds, &kept_read.cpu_seconds);
  if (fields < 4 || (keep && fields != 6)) return std::nullopt;
  if (read_cost) *read_cost = kept_read;
  return rows;
}

// The best of the three sides, measured in turns so that they share the
// machine's load alike.
struct Sides {
  std::optional<Run> tavix;
  std::optional<Cost> raw;
  std::optional<Cost> raw_keep;       ///< the raw loop keeping every cell
  std::optional<Cost> raw_keep_read;  ///< then reading every kept cell
  std::optional<Cost> cli;
  Cost store;  ///< storing the last run's cells again (store_last_run)
  // Each side's least CPU over the runs, for the CPU ratios: the load of a
  // shared machine only ever adds to it, and more to one run than another.
  double tavix_cpu = 0, tavix_read_cpu = 0, raw_cpu = 0, keep_cpu = 0, keep_read_cpu = 0;
};

void keep_least(double& least, double cpu) {
  if (least == 0 || cpu < least) least = cpu;
}

Sides measure_sides(const Engine& e, const Work& w, const char* label) {
  Sides s;
  for (int i = 0; i < kRuns; ++i) {
    auto run = e.tavix(w, i == kRuns - 1);
    if (!run) {
      std::printf("%s: %s: tavix could not fetch\n", e.name, label);
      return {};
    }
    std::printf("%s: %s run %d: tavix %.3f s (%.2f s CPU, %.0f switches), first batch %.1f ms", e.name, label, i + 1,
                run->cost.seconds, run->cost.cpu_seconds, run->cost.switches, run->first_batch_ms);
    if (!s.tavix || run->cost.seconds < s.tavix->cost.seconds) {
      const double rss = s.tavix ? s.tavix->rss_delta_bytes : 0;
      s.tavix = run;
      if (rss > 0 && s.tavix->rss_delta_bytes == 0) s.tavix->rss_delta_bytes = rss;
    }
    if (run->rss_delta_bytes > 0) s.tavix->rss_delta_bytes = run->rss_delta_bytes;
    keep_least(s.tavix_cpu, run->cost.cpu_seconds);
    keep_least(s.tavix_read_cpu, run->read.cpu_seconds);
    Cost raw;
    if (auto rows = raw_alone(e, w, false, raw); rows && *rows == run->rows) {
      std::printf("; raw %.3f s (%.2f s CPU, %.0f switches)", raw.seconds, raw.cpu_seconds, raw.switches);
      keep_best(s.raw, raw);
      keep_least(s.raw_cpu, raw.cpu_seconds);
    }
    Cost kept, kept_read;
    if (auto rows = raw_alone(e, w, true, kept, &kept_read); rows && *rows == run->rows) {
      std::printf("; raw keeping %.3f s (%.2f s CPU)", kept.seconds, kept.cpu_seconds);
      if (!s.raw_keep || kept.seconds < s.raw_keep->seconds) s.raw_keep_read = kept_read;
      keep_best(s.raw_keep, kept);
      keep_least(s.keep_cpu, kept.cpu_seconds);
      keep_least(s.keep_read_cpu, kept_read.cpu_seconds);
    }
    if (auto cli = e.cli_run(w)) {
      std::printf("; cli %.3f s (%.2f s CPU)", cli->seconds, cli->cpu_seconds);
      keep_best(s.cli, *cli);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  if (s.tavix) s.store = store_last_run();
  release_last_run();
  return s;
}

void print_sides(const Engine& e, const Sides& s, const std::string& prefix) {
  const Run& t = *s.tavix;
  const char* n = prefix.c_str();
  std::printf("%s: tavix into a ResultSet: %zu rows x %zu columns in %.3f s (%.2f s CPU, %.0f switches)\n", n, t.rows,
              kCols, t.cost.seconds, t.cost.cpu_seconds, t.cost.switches);
  std::printf("figure %s_rows_per_s %.0f rows/s\n", n, static_cast<double>(t.rows) / t.cost.seconds);
  std::printf("figure %s_cpu_per_million_rows %.3f s\n", n, per_million(t.cost.cpu_seconds, t.rows));
  std::printf("figure %s_switches_per_million_rows %.0f\n", n, per_million(t.cost.switches, t.rows));
  if (s.raw) {
    std::printf("%s: %s as its own process on an open connection: %.3f s (%.2f s CPU, %.0f switches)\n", n, e.raw,
                s.raw->seconds, s.raw->cpu_seconds, s.raw->switches);
    std::printf("figure %s_raw_rows_per_s %.0f rows/s\n", n, static_cast<double>(t.rows) / s.raw->seconds);
    std::printf("figure %s_raw_cpu_per_million_rows %.3f s\n", n, per_million(s.raw->cpu_seconds, t.rows));
    std::printf("figure %s_raw_switches_per_million_rows %.0f\n", n, per_million(s.raw->switches, t.rows));
    std::printf("ratio %s_vs_raw %.2f\n", n, s.raw->seconds / t.cost.seconds);
    // The raw loop keeps no cell: against it the CPU of keeping them (the
    // copy and the fresh pages it lands in) is context; the loop that keeps
    // every cell is the peer.
    std::printf("figure context_%s_cpu_vs_raw %.2f\n", n, s.raw_cpu / s.tavix_cpu);
    if (t.read.seconds > 0) {
      // The raw loop touches every cell too; here the reading comes after the fetch.
      std::printf("%s: then reading every cell through rows()->cell(): %.3f s (%.2f s CPU)\n", n, t.read.seconds,
                  t.read.cpu_seconds);
      std::printf("figure context_%s_read_vs_raw %.2f\n", n, s.raw->seconds / (t.cost.seconds + t.read.seconds));
    }
    if (s.raw_keep) {
      std::printf("%s: %s keeping every cell (CellKeeper), as its own process: %.3f s (%.2f s CPU)\n", n, e.raw,
                  s.raw_keep->seconds, s.raw_keep->cpu_seconds);
      std::printf("figure %s_raw_keeping_cpu_per_million_rows %.3f s\n", n,
                  per_million(s.raw_keep->cpu_seconds, t.rows));
      // The most CPU ratio to the loop that keeps nothing which any client
      // that keeps the rows can reach.
      std::printf("figure %s_raw_cpu_share_of_keeping %.2f\n", n, s.raw_cpu / s.keep_cpu);
      std::printf("ratio %s_vs_raw_keeping %.2f\n", n, s.raw_keep->seconds / t.cost.seconds);
      std::printf("ratio %s_cpu_vs_raw_keeping %.2f\n", n, s.keep_cpu / s.tavix_cpu);
      if (t.read.seconds > 0 && s.raw_keep_read) {
        // Each side's fetch, then a read of every cell it kept.
        const Cost& r = *s.raw_keep_read;
        std::printf("%s: then reading every kept cell: %.3f s (%.2f s CPU)\n", n, r.seconds, r.cpu_seconds);
        std::printf("ratio %s_read_vs_raw_keeping %.2f\n", n,
                    (s.raw_keep->seconds + r.seconds) / (t.cost.seconds + t.read.seconds));
        std::printf("ratio %s_read_cpu_vs_raw_keeping %.2f\n", n,
                    (s.keep_cpu + s.keep_read_cpu) / (s.tavix_cpu + s.tavix_read_cpu));
      }
    }
    if (s.store.cpu_seconds > 0) {
      // What storing costs on its own (page faults, one copy, the index):
      // the raw loop plus this is the least CPU a fetch into a ResultSet takes.
      std::printf("%s: storing the same cells again into a fresh ResultSet, no server: %.2f s CPU\n", n,
                  s.store.cpu_seconds);
      std::printf("figure %s_store_cpu_per_million_rows %.3f s\n", n, per_million(s.store.cpu_seconds, t.rows));
      std::printf("figure %s_raw_plus_store_cpu_per_million_rows %.3f s\n", n,
                  per_million(s.raw->cpu_seconds + s.store.cpu_seconds, t.rows));
    }
  } else {
    std::printf("%s: %s not available\n", n, e.raw);
  }
  if (s.cli) {
    std::printf("%s: %s as a whole process (connect, login, formatting): %.3f s (%.2f s CPU)\n", n, e.cli,
                s.cli->seconds, s.cli->cpu_seconds);
    std::printf("figure %s_cli_whole_process_s %.3f s\n", n, s.cli->seconds);
    std::printf("figure %s_cli_cpu_per_million_rows %.3f s\n", n, per_million(s.cli->cpu_seconds, t.rows));
    // Process start, login and formatting beside a fetch on an open connection: context.
    std::printf("figure context_%s_vs_cli %.2f x\n", n, s.cli->seconds / t.cost.seconds);
  } else {
    std::printf("%s: %s not available\n", n, e.cli);
  }
}

// The one case to run ("stored", with its 4x rows, "painted", "tls",
// "mixed", "computed"); empty runs them all.
std::string_view g_case;
bool wanted(std::string_view name) { return g_case.empty() || g_case == name; }

void bench(const Engine& e) {
  const auto url = server_url(e.url_env);
  if (!url) {
    std::printf("%s: no test server (%s unset); skipped\n", e.name, e.url_env);
    return;
  }
  const auto table = e.ensure_stored(*url, kRows);
  if (!table) {
    std::printf("%s: could not load the stored table; skipped\n", e.name);
    return;
  }
  const std::string prefix = std::string("fetch_") + e.name;
  if (wanted("stored")) {
    const Sides stored = measure_sides(e, {*url, kStoredDatabase, "SELECT * FROM " + *table}, "stored");
    if (!stored.tavix) return;
    print_sides(e, stored, prefix);
    const Run& best = *stored.tavix;
    const double cells = static_cast<double>(best.cells);
    const double raw = best.raw_bytes / cells;
    const double rss = best.rss_delta_bytes / cells;
    std::printf("%s: first batch after %.1f ms (aim %.0f ms)\n", e.name, best.first_batch_ms, kFirstBatchAimMs);
    std::printf("%s: per cell: %.2f B raw, %.2f B stored, %.2f B resident (aim %.1fx raw)\n", e.name, raw,
                best.stored_bytes / cells, rss, kMemoryAim);
    std::printf("figure %s_first_batch_ms %.1f ms\n", prefix.c_str(), best.first_batch_ms);
    std::printf("figure %s_resident_per_cell %.2f B\n", prefix.c_str(), rss);
    std::printf("figure %s_stored_per_cell %.2f B\n", prefix.c_str(), best.stored_bytes / cells);
    std::printf("ratio %s_first_batch_vs_aim %.2f\n", prefix.c_str(), kFirstBatchAimMs / best.first_batch_ms);
    if (rss > 0) std::printf("ratio %s_memory_vs_aim %.2f\n", prefix.c_str(), kMemoryAim * raw / rss);

    // Four times the rows: time and memory should grow four times (1 = linear).
    if (const auto large = e.ensure_stored(*url, kLargeRows)) {
      auto run = e.tavix({*url, kStoredDatabase, "SELECT * FROM " + *large}, true);
      if (run && run->rows == kLargeRows) {
        std::printf("%s: %zu rows in %.3f s, %.0f MB resident\n", e.name, run->rows, run->cost.seconds,
                    run->rss_delta_bytes / 1e6);
        std::printf("figure %s_4m_rows_s %.3f s\n", prefix.c_str(), run->cost.seconds);
        std::printf("figure %s_4m_resident_mb %.0f MB\n", prefix.c_str(), run->rss_delta_bytes / 1e6);
        std::printf("ratio %s_4m_time_linearity %.2f\n", prefix.c_str(), 4 * best.cost.seconds / run->cost.seconds);
        if (rss > 0 && run->rss_delta_bytes > 0) {
          std::printf("ratio %s_4m_memory_linearity %.2f\n", prefix.c_str(),
                      4 * best.rss_delta_bytes / run->rss_delta_bytes);
        }
      }
      release_last_run();
    }
  }

  if (wanted("painted")) {
    // As in the app: a grid paints the rows while they arrive.
    paint_while_fetching(true);
    const Sides painted = measure_sides(e, {*url, kStoredDatabase, "SELECT * FROM " + *table}, "painted");
    paint_while_fetching(false);
    if (painted.tavix) print_sides(e, painted, prefix + "_painted");
  }

  if (wanted("tls")) {
    // As the app connects by default (TLS preferred); the peers run without.
    fetch_over_tls(true);
    const Sides tls = measure_sides(e, {*url, kStoredDatabase, "SELECT * FROM " + *table}, "tls");
    fetch_over_tls(false);
    if (tls.tavix) print_sides(e, tls, prefix + "_tls");
  }

  // Every kind of value a table holds, long text among them.
  if (const auto mixed = wanted("mixed") ? e.ensure_mixed(*url, kRows) : std::nullopt) {
    const Sides m = measure_sides(e, {*url, kStoredDatabase, "SELECT * FROM " + *mixed}, "mixed");
    if (m.tavix) print_sides(e, m, prefix + "_mixed");
  }

  // The server makes every cell: mostly the server's time.
  if (!wanted("computed")) return;
  std::string computed_query = e.computed_query;
  if (bench_short::on()) computed_query += " LIMIT 20000";
  const Sides computed = measure_sides(e, {*url, e.computed_database, computed_query}, "computed");
  if (computed.tavix) print_sides(e, computed, std::string("fetch_computed_") + e.name);
}

}  // namespace

double resident_bytes() {
  malloc_trim(0);
  return static_cast<double>(tavix_core::perf::resident_bytes());
}

namespace {
Cost self_cost() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {wall_now(), seconds_of(u.ru_utime) + seconds_of(u.ru_stime), static_cast<double>(u.ru_nvcsw + u.ru_nivcsw)};
}
}  // namespace

CostMeter::CostMeter() {
  const Cost c = self_cost();
  start_wall_ = c.seconds;
  start_cpu_ = c.cpu_seconds;
  start_switches_ = c.switches;
}

Cost CostMeter::finish() const {
  const Cost c = self_cost();
  return {c.seconds - start_wall_, c.cpu_seconds - start_cpu_, c.switches - start_switches_};
}

std::optional<Cost> time_command(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra) {
  std::vector<std::string> env_store(env_extra);
  for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
  std::vector<char*> envp;
  envp.reserve(env_store.size() + 1);
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  argp.reserve(args.size() + 1);
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const double start = wall_now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return Cost{wall_now() - start, seconds_of(u.ru_utime) + seconds_of(u.ru_stime),
              static_cast<double>(u.ru_nvcsw + u.ru_nivcsw)};
}

}  // namespace fetch_bench

// An engine's name as the argument measures that engine alone; a case
// name after it runs that case alone. "--raw ENGINE DATABASE QUERY" runs
// that engine's raw loop alone and prints "raw ROWS SECONDS CPU SWITCHES";
// "--raw-keep" the same loop keeping every cell, then the wall and CPU
// seconds of reading every kept cell.
int main(int argc, char** argv) {
  if (argc == 5 && (std::string_view(argv[1]) == "--raw" || std::string_view(argv[1]) == "--raw-keep")) {
    for (const auto& e : fetch_bench::kEngines) {
      if (std::string_view(argv[2]) != e.name) continue;
      const auto url = tavix_test::test_server_env(e.url_env);
      if (!url) return 1;
      fetch_bench::Cost cost;
      std::optional<fetch_bench::CellKeeper> kept;
      if (std::string_view(argv[1]) == "--raw-keep") kept.emplace();
      const auto rows = e.raw_loop({*url, argv[3], argv[4]}, kept ? &*kept : nullptr, cost);
      if (!rows) return 1;
      std::printf("raw %zu %.6f %.6f %.0f", *rows, cost.seconds, cost.cpu_seconds, cost.switches);
      if (kept) {
        const fetch_bench::CostMeter meter;
        const std::size_t touched = kept->read_all();
        const fetch_bench::Cost read = meter.finish();
        if (touched == 0) return 1;
        std::printf(" %.6f %.6f", read.seconds, read.cpu_seconds);
      }
      std::printf("\n");
      return 0;
    }
    return 1;
  }
  std::printf("load average at start:");
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf(" %.2f %.2f %.2f", load[0], load[1], load[2]);
  std::printf("\n");
  if (argc > 2) fetch_bench::g_case = argv[2];
  for (const auto& e : fetch_bench::kEngines) {
    if (argc < 2 || std::string_view(argv[1]) == e.name) fetch_bench::bench(e);
  }
  return 0;
}
