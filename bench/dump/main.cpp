// Dumps a keyed table of 1,000,000 rows on each test server with the SQL
// dump (INSERTs of 500 rows, restarting every 50,000) beside the engine's
// own dump tool writing INSERTs of the same table: rows/s, MB/s, peak
// memory, and the times of the first and the last 50,000 rows (aim: the
// last within 1.2x the first: nothing slows down with the position). Each
// side runs as a process of its own (connect, catalog, rows, file), so the
// ratio compares whole processes writing the whole file, and peak memory is
// each side's own. On MariaDB two reads on a raw Connector/C connection,
// rows read and dropped, show what the server costs: the page queries the
// dump once ran (each page's last key starting the next), and the single
// streamed read that mariadb-dump and the dump make; they write nothing,
// so they are context, not peers. The sides take turns for a few rounds
// and each side's median round is shown, so that one busy moment on a
// shared machine does not decide the ratio; the load average is printed
// beside. The data folder is a fresh one, not the user's (whose history
// other runs have filled).

#include <fmt/format.h>
#include <mysql.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../support/short.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/dump/dump.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/session.hpp"
#include "test_support.hpp"

using namespace tavix_core;
using Clock = std::chrono::steady_clock;

namespace {

// The short mode's table has a name of its own: each size is loaded once.
const std::uint64_t kRows = bench_short::pick<std::uint64_t>(1'000'000, 40'000);
const std::uint64_t kEdge = kRows / 20;
const int kRounds = bench_short::pick(5, 1);
constexpr const char* kDb = "tx_bench_dump";
const char* const kTable = bench_short::pick("tx_bench_dump_1m", "tx_bench_dump_short");

template <class T>
T run(asio::awaitable<T> work) {
  auto outcome = block_on(std::move(work));
  if (!outcome.ok()) {
    std::fprintf(stderr, "[dump] task failed: %s\n", outcome.error().text().c_str());
    std::exit(1);
  }
  return std::move(outcome).value();
}

struct Server {
  std::string name;
  config::ConnectionConfig profile;
  std::string password;
  std::shared_ptr<Session> session;
  bool mysql() const { return profile.driver == Driver::Mysql; }
};

Server connect(const std::string& which, bool to_bench_db) {
  const auto url = tavix_test::server_url(which);
  if (!url) std::exit(0);
  auto parsed = config::ConnectionConfig::from_url(*url);
  if (!parsed.ok()) std::exit(1);
  Server s;
  s.name = which == "pg" ? "postgres" : "mariadb";
  std::tie(s.profile, s.password) = std::move(*parsed);
  s.profile.ssl_mode = config::SslMode::Disable;
  s.profile.database = s.mysql() ? (to_bench_db ? kDb : "") : "postgres";
  auto session = run(Session::connect(s.profile, s.password));
  if (!session.ok()) {
    std::fprintf(stderr, "[dump] connect: %s\n", session.error().text().c_str());
    std::exit(1);
  }
  s.session = *session;
  return s;
}

std::string db_of(const Server& s) { return s.mysql() ? kDb : "postgres"; }

void ensure_table(Server& s) {
  if (s.mysql()) (void)run(s.session->query_text("", std::string("CREATE DATABASE IF NOT EXISTS ") + kDb));
  auto count = run(s.session->query_text(db_of(s), std::string("SELECT count(*) FROM ") + kTable));
  if (count.ok() && count->s(0, 0) == std::to_string(kRows)) return;
  (void)run(s.session->query_text(db_of(s), std::string("DROP TABLE IF EXISTS ") + kTable));
  const std::string table = kTable, rows = std::to_string(kRows);
  const std::string create =
      s.mysql()
          ? "CREATE TABLE " + table +
                " (id BIGINT PRIMARY KEY, n INT, label VARCHAR(64), at DATETIME, "
                "amount DECIMAL(12,3)) SELECT seq AS id, seq % 1000 AS n, CONCAT('row ', seq, ', \"q\"') AS label, "
                "'2020-01-01' + INTERVAL seq SECOND AS at, seq * 0.125 AS amount FROM seq_1_to_" +
                rows
          : "CREATE TABLE " + table +
                " AS SELECT i::bigint AS id, i % 1000 AS n, 'row ' || i || ', \"q\"' AS "
                "label, timestamp '2020-01-01' + i * interval '1 second' AS at, (i * 0.125)::numeric(12,3) AS "
                "amount FROM generate_series(1, " +
                rows + ") AS i; ALTER TABLE " + table + " ADD PRIMARY KEY (id)";
  auto made = run(s.session->query_text(db_of(s), create));
  if (!made.ok()) {
    std::fprintf(stderr, "[dump] create: %s\n", made.error().text().c_str());
    std::exit(1);
  }
}

double peak_rss_mb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Child: the SQL dump of the table, with the first and last 50,000 rows timed.
int ours(const std::string& which, const std::string& path) {
  Server s = connect(which, true);
  const double before = peak_rss_mb();
  auto progress = std::make_shared<dump::DumpProgress>();
  dump::DumpSettings settings;
  settings.structure = false;
  std::atomic<bool> finished{false};
  double first = 0, at_last_edge = 0, at_end = 0;
  const auto start = Clock::now();
  std::thread watcher([&] {
    while (!finished.load()) {
      const std::uint64_t rows = progress->rows.load();
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      if (first == 0 && rows >= kEdge) first = t;
      if (at_last_edge == 0 && rows >= kRows - kEdge) at_last_edge = t;
      if (at_end == 0 && rows >= kRows) at_end = t;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  auto summary = run(dump::dump(s.session, db_of(s), std::vector<std::string>{kTable}, settings, path, progress, {}));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  finished.store(true);
  watcher.join();
  if (!summary.ok()) {
    std::fprintf(stderr, "[dump] %s\n", summary.error().text().c_str());
    return 1;
  }
  // The last rows end when the counter reaches the total, before the file is synced.
  const double last = (at_end > 0 ? at_end : seconds) - at_last_edge;
  const std::string n = s.name;
  std::printf("figure dump_%s_seconds %.3f s\n", n.c_str(), seconds);
  std::printf("figure dump_%s_rows_per_s %.0f rows/s\n", n.c_str(), summary->rows / seconds);
  std::printf("figure dump_%s_mb_per_s %.1f MB/s\n", n.c_str(), summary->bytes / 1e6 / seconds);
  std::printf("figure dump_%s_first_50k %.3f s\n", n.c_str(), first);
  std::printf("figure dump_%s_last_50k %.3f s\n", n.c_str(), last);
  std::printf("ratio dump_%s_first_vs_last_50k %.2f\n", n.c_str(), first / last);
  // From the last row counted to the file synced, closed and published.
  std::printf("figure dump_%s_finish %.3f s\n", n.c_str(), at_end > 0 ? seconds - at_end : 0.0);
  std::printf("figure dump_%s_peak_rss %.1f MiB\n", n.c_str(), peak_rss_mb());
  std::printf("figure dump_%s_extra_rss %.1f MiB\n", n.c_str(), peak_rss_mb() - before);
  std::fflush(stdout);
  return 0;
}

// Child: on a raw Connector/C connection, every row read and dropped: the
// dump's former page queries (each page's last key starting the next), or
// (`stream`) the table in one streamed read in key order.
int raw_read(bool stream) {
  Server s = connect("mysql", false);
  MYSQL* m = mysql_init(nullptr);
  unsigned int ssl = 0;
  mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &ssl);
  if (!mysql_real_connect(m, s.profile.host.c_str(), s.profile.user.c_str(), s.password.c_str(), kDb, s.profile.port,
                          nullptr, 0)) {
    std::fprintf(stderr, "[dump] raw connect: %s\n", mysql_error(m));
    return 1;
  }
  const std::uint64_t page = stream ? kRows + 1 : dump::DumpSettings{}.page;
  std::string last;
  for (;;) {
    const std::string where = last.empty() ? std::string() : "WHERE `id` > " + last + "\n";
    const std::string query = std::string("SELECT *\nFROM `") + kTable + "`\n" + where + "ORDER BY `id`" +
                              (stream ? std::string() : "\nLIMIT " + std::to_string(page)) + ";";
    if (mysql_real_query(m, query.data(), query.size()) != 0) {
      std::fprintf(stderr, "[dump] raw query: %s\n", mysql_error(m));
      return 1;
    }
    MYSQL_RES* res = mysql_use_result(m);
    std::uint64_t n = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      ++n;
      if (n == page) last = row[0];
    }
    mysql_free_result(res);
    if (n < page) break;
  }
  mysql_close(m);
  return 0;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Timed {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system
  double peak_mb = 0;
  bool ok = false;
};

Timed timed_child(const std::vector<std::string>& argv, const std::string& out_path, const std::string& env) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!env.empty()) putenv(const_cast<char*>(env.c_str()));
    if (!out_path.empty()) {
      FILE* f = std::freopen(out_path.c_str(), "w", stdout);
      (void)f;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Timed t;
  t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  t.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.peak_mb = usage.ru_maxrss / 1024.0;
  t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return t;
}

// The round of median time.
std::size_t median(const std::vector<Timed>& runs) {
  std::vector<std::size_t> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return runs[a].seconds < runs[b].seconds; });
  return order[order.size() / 2];
}

void bench(const std::string& which, const char* self, const std::string& dir) {
  if (!tavix_test::server_url(which)) {
    std::printf("%s: no test server; skipped\n", which.c_str());
    return;
  }
  {
    Server s = connect(which, false);
    ensure_table(s);
  }
  const std::string mine = dir + "/tavix.sql", theirs = dir + "/peer.sql";
  std::fflush(stdout);
  Server s = connect(which, false);
  std::printf("%s: load average before the rounds %s (%u CPUs)\n", s.name.c_str(), load_average().c_str(),
              std::thread::hardware_concurrency());
  std::fflush(stdout);  // before the children inherit the buffer
  std::vector<Timed> ours_runs, peer_runs, pages_runs, stream_runs;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove(mine);
    const Timed t = timed_child({self, "--ours", which, mine}, dir + "/ours-" + std::to_string(round) + ".txt", "");
    if (!t.ok) {
      std::printf("%s: the dump failed\n", s.name.c_str());
      return;
    }
    ours_runs.push_back(t);
    Timed peer;
    if (s.mysql()) {
      peer = timed_child({"mariadb-dump", "--skip-ssl", "-h", s.profile.host, "-P", std::to_string(s.profile.port),
                          "-u", s.profile.user, "--extended-insert", "--no-create-info", kDb, kTable},
                         theirs, "MYSQL_PWD=" + s.password);
    } else {
      peer = timed_child({"pg_dump", "-h", s.profile.host, "-p", std::to_string(s.profile.port), "-U", s.profile.user,
                          "--inserts", "--rows-per-insert=500", "--data-only", "-t", kTable, "postgres"},
                         theirs, "PGPASSWORD=" + s.password);
    }
    if (!peer.ok) {
      std::printf("%s: peer failed\n", s.name.c_str());
      return;
    }
    peer_runs.push_back(peer);
    if (s.mysql()) {
      const Timed pages = timed_child({self, "--raw-pages"}, "", "");
      if (pages.ok) pages_runs.push_back(pages);
      const Timed stream = timed_child({self, "--raw-stream"}, "", "");
      if (stream.ok) stream_runs.push_back(stream);
    }
  }
  std::printf("%s: load average after the rounds %s\n", s.name.c_str(), load_average().c_str());
  const std::size_t mid = median(ours_runs);
  {
    std::ifstream in(dir + "/ours-" + std::to_string(mid) + ".txt");
    std::cout << in.rdbuf();
    std::cout.flush();
  }
  const Timed& t = ours_runs[mid];
  const Timed& peer = peer_runs[median(peer_runs)];
  const double mine_mb = std::filesystem::file_size(mine) / 1e6, peer_mb = std::filesystem::file_size(theirs) / 1e6;
  std::printf(
      "%s: peer %s (INSERTs, data only) as a whole process (connect included); Tavix as a whole process too "
      "(connect, catalog, rows, the file synced to disk, which the peer's is not) for the ratio, its dump_%s_* "
      "figures timed in-process from after its connect; each side's median of %d alternating rounds\n",
      s.name.c_str(), s.mysql() ? "mariadb-dump --extended-insert" : "pg_dump --rows-per-insert=500", s.name.c_str(),
      kRounds);
  std::string rounds;
  for (std::size_t i = 0; i < ours_runs.size(); ++i)
    rounds += ::fmt::format(" {:.3f}/{:.3f}", ours_runs[i].seconds, peer_runs[i].seconds);
  std::printf("%s: rounds (Tavix/peer seconds):%s\n", s.name.c_str(), rounds.c_str());
  std::printf("figure dump_%s_whole_process_seconds %.3f s\n", s.name.c_str(), t.seconds);
  std::printf("figure dump_%s_peer_seconds %.3f s\n", s.name.c_str(), peer.seconds);
  std::printf("figure dump_%s_peer_rows_per_s %.0f rows/s\n", s.name.c_str(), kRows / peer.seconds);
  std::printf("figure dump_%s_peer_mb_per_s %.1f MB/s\n", s.name.c_str(), peer_mb / peer.seconds);
  std::printf("figure dump_%s_peer_peak_rss %.1f MiB\n", s.name.c_str(), peer.peak_mb);
  std::printf("figure dump_%s_cpu_seconds %.3f s (peer %.3f s)\n", s.name.c_str(), t.cpu_seconds, peer.cpu_seconds);
  std::printf("figure dump_%s_file %.1f MB (peer %.1f MB)\n", s.name.c_str(), mine_mb, peer_mb);
  std::printf("ratio dump_%s_vs_%s %.2f\n", s.name.c_str(), s.mysql() ? "mariadb_dump" : "pg_dump",
              peer.seconds / t.seconds);
  if (!pages_runs.empty() && !stream_runs.empty()) {
    const Timed& pages = pages_runs[median(pages_runs)];
    const Timed& stream = stream_runs[median(stream_runs)];
    std::printf(
        "%s: context, not peers (they write nothing): the table on a raw Connector/C connection, rows read and "
        "dropped, as whole processes (connect included), medians of %zu rounds: the former page queries of %llu "
        "rows, and one streamed read in key order\n",
        s.name.c_str(), pages_runs.size(), static_cast<unsigned long long>(dump::DumpSettings{}.page));
    std::printf("figure context_dump_%s_raw_pages_seconds %.3f s\n", s.name.c_str(), pages.seconds);
    std::printf("figure context_dump_%s_raw_stream_seconds %.3f s\n", s.name.c_str(), stream.seconds);
    std::printf("figure context_dump_%s_raw_pages_vs_stream %.2f\n", s.name.c_str(), stream.seconds / pages.seconds);
    std::printf("figure context_dump_%s_over_raw_stream %.2f\n", s.name.c_str(), t.seconds / stream.seconds);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--ours") return ours(argv[2], argv[3]);
  if (argc == 2 && std::string(argv[1]) == "--raw-pages") return raw_read(false);
  if (argc == 2 && std::string(argv[1]) == "--raw-stream") return raw_read(true);
  const std::string dir = "/tmp/tavix-bench-dump-" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/data");
  ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  bench("pg", argv[0], dir);
  bench("mysql", argv[0], dir);
  std::filesystem::remove_all(dir);
  return 0;
}
