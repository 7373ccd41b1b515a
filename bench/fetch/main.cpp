// Streams SELECT of 1,000,000 rows x 10 columns (integers, text, timestamps,
// numerics) into a ResultSet on each test server and compares with the
// engine's command-line client reading the same query to /dev/null: rows/s,
// time to the first published batch (aim: under 50 ms) and resident memory
// per cell (aim: within 1.3x the raw cell bytes).

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engines.hpp"
#include "tavix/perf/resident.hpp"

extern char** environ;

namespace fetch_bench {

namespace {

// The engines measured; the PostgreSQL half adds its entry here.
constexpr Engine kEngines[] = {
    {"mariadb", "TAVIX_TEST_MYSQL", "mariadb --quick -B -e ... > /dev/null", &fetch_mysql, &peer_mariadb},
    {"postgres", "TAVIX_TEST_PG", "psql -At -o /dev/null -c ...", &fetch_postgres, &peer_psql},
};

constexpr int kRuns = 3;
constexpr double kFirstBatchAimMs = 50;
constexpr double kMemoryAim = 1.3;

// The URL from the environment, else from the test servers' env file.
std::optional<std::string> server_url(const char* var) {
  if (const char* v = std::getenv(var)) return std::string(v);
  const char* dir = std::getenv("TAVIX_TEST_SERVERS_DIR");
  const std::string path = (dir ? std::string(dir) : "/tmp/tavix-test-servers-" + std::to_string(getuid())) + "/env";
  std::ifstream in(path);
  const std::string prefix = std::string("export ") + var + "='";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size()) {
      return line.substr(prefix.size(), line.size() - prefix.size() - 1);
    }
  }
  return std::nullopt;
}

void bench(const Engine& e) {
  const auto url = server_url(e.url_env);
  if (!url) {
    std::printf("%s: no test server (%s unset); skipped\n", e.name, e.url_env);
    return;
  }
  std::optional<Run> best;
  for (int i = 0; i < kRuns; ++i) {
    auto run = e.tavix(*url, i == kRuns - 1);
    if (!run) {
      std::printf("%s: could not fetch; skipped\n", e.name);
      return;
    }
    std::printf("%s: tavix run %d: %.3f s, first batch %.1f ms\n", e.name, i + 1, run->seconds, run->first_batch_ms);
    if (!best || run->seconds < best->seconds) {
      const double rss = best ? best->rss_delta_bytes : 0;
      best = run;
      if (rss > 0 && best->rss_delta_bytes == 0) best->rss_delta_bytes = rss;
    }
    if (run->rss_delta_bytes > 0) best->rss_delta_bytes = run->rss_delta_bytes;
  }
  std::optional<double> peer;
  for (int i = 0; i < kRuns; ++i) {
    const auto t = e.peer_run(*url);
    if (!t) break;
    std::printf("%s: peer run %d: %.3f s\n", e.name, i + 1, *t);
    peer = peer ? std::min(*peer, *t) : *t;
  }

  const double rows_per_s = static_cast<double>(best->rows) / best->seconds;
  const double cells = static_cast<double>(best->cells);
  const double raw = best->raw_bytes / cells;
  const double stored = best->stored_bytes / cells;
  const double rss = best->rss_delta_bytes / cells;
  std::printf("%s: %zu rows x %zu columns in %.3f s: %.0f rows/s\n", e.name, best->rows, kCols, best->seconds,
              rows_per_s);
  std::printf("%s: first batch after %.1f ms (aim %.0f ms)\n", e.name, best->first_batch_ms, kFirstBatchAimMs);
  std::printf("%s: per cell: %.2f B raw, %.2f B stored, %.2f B resident (aim %.1fx raw)\n", e.name, raw, stored, rss,
              kMemoryAim);
  if (peer) {
    std::printf("%s: peer %s: %.3f s, %.0f rows/s\n", e.name, e.peer, *peer, static_cast<double>(kRows) / *peer);
  } else {
    std::printf("%s: peer %s not available\n", e.name, e.peer);
  }
  std::printf("figure fetch_%s_rows_per_s %.0f rows/s\n", e.name, rows_per_s);
  std::printf("figure fetch_%s_first_batch_ms %.1f ms\n", e.name, best->first_batch_ms);
  std::printf("figure fetch_%s_resident_per_cell %.2f B\n", e.name, rss);
  std::printf("figure fetch_%s_stored_per_cell %.2f B\n", e.name, stored);
  if (peer) std::printf("ratio fetch_%s_vs_cli %.2f\n", e.name, *peer / best->seconds);
  std::printf("ratio fetch_%s_first_batch_vs_aim %.2f\n", e.name, kFirstBatchAimMs / best->first_batch_ms);
  if (rss > 0) std::printf("ratio fetch_%s_memory_vs_aim %.2f\n", e.name, kMemoryAim * raw / rss);
}

}  // namespace

double resident_bytes() {
  malloc_trim(0);
  return static_cast<double>(tavix_core::perf::resident_bytes());
}

std::optional<double> time_command(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra) {
  std::vector<std::string> env_store(env_extra);
  for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace fetch_bench

int main() {
  for (const auto& e : fetch_bench::kEngines) fetch_bench::bench(e);
  return 0;
}
