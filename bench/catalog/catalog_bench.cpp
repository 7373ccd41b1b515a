// Catalog load of a generated schema (5,000 tables × 30 columns, a foreign
// key on every tenth table) on PostgreSQL and MariaDB, against psql and
// mariadb running the same two catalog statements in the same run: as whole
// processes (connect, login, output; a context figure), and the statements
// alone as the client times them in its one session (the ratio). Also the peak memory of this process while
// loading against the client's peak.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../support/shell.hpp"
#include "../support/short.hpp"

#include "tavix/catalog/load.hpp"
#include "tavix/catalog/statements.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/databases.hpp"
#include "tavix/session/session.hpp"

namespace {

using bench_shell::pipe_script;
using bench_shell::shell_quote;

using namespace tavix_core;
using Clock = std::chrono::steady_clock;

const int kTables = bench_short::pick(5000, 200);
constexpr int kColumns = 30;
const int kRuns = bench_short::pick(3, 1);

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The schema as one script: every table in one statement of its own.
std::string schema_script(bool mysql, int tables = kTables) {
  std::string out;
  for (int t = 0; t < tables; ++t) {
    out += fmt::format("CREATE TABLE t{} (id {} PRIMARY KEY", t, mysql ? "INT" : "int");
    for (int c = 1; c < kColumns; ++c) out += fmt::format(", c{} {}", c, c % 3 ? "varchar(40)" : "int");
    if (t % 10 == 9) out += fmt::format(", FOREIGN KEY (c3) REFERENCES t{} (id)", t - 1);
    out += ");\n";
  }
  return out;
}

bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A line "NAME: N kB" of /proc/self/status, in MB.
double status_mb(const std::string& name) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024.0;
  }
  return 0;
}

// Starts a peak measurement: the peak resident size is reset to the
// current one; gives the current one.
double reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_mb("VmRSS");
}

// The peak resident size since reset_peak, over `base`.
double peak_over(double base) { return status_mb("VmHWM") - base; }

// The client's own timings of its statements in one session: the sum of
// every match of `pattern` (a number of `unit_ms` milliseconds) in its
// output; the best of the runs, negative when it failed or printed none.
double best_timed_in_session(const std::string& command, const std::regex& pattern, double unit_ms) {
  double best = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) return -1;
    double sum = 0;
    int found = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), pattern), end; it != end; ++it, ++found)
      sum += std::stod((*it)[1].str()) * unit_ms;
    if (found == 0) return -1;
    best = std::min(best, sum);
  }
  return best;
}

double best_load(const std::shared_ptr<Session>& session, const std::string& db, std::size_t& tables) {
  double best = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    auto loaded = block_on(catalog::load(session, db, true));
    const double took = ms_since(start);
    if (!loaded.ok() || !loaded->ok()) {
      std::fprintf(stderr, "[bench] catalog load failed: %s\n",
                   loaded.ok() ? loaded->error().text().c_str() : loaded.error().text().c_str());
      return -1;
    }
    tables = (**loaded)->tables.size();
    best = std::min(best, took);
  }
  return best;
}

// The path of this program, for running it again as a fresh process.
std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Runs `command` under sh from this process and prints its wall time in ms
// and the peak resident size in kB of it and what it waited for. Run as a
// fresh process (--peak-of): a child forked from the loaded bench would
// count the bench's own pages in its peak.
int peak_of(const char* command) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  std::printf("%.3f %ld\n", ms_since(start), u.ru_maxrss);
  return 0;
}

// The best wall time of `command` as a whole process, and the largest
// peak resident memory (MB) of it and what it waited for, measured by a
// fresh process of this program.
double best_peer(const std::string& command, double& peak) {
  double best = 1e18;
  const std::string measure = fmt::format("{} --peak-of {}", shell_quote(self_path()), shell_quote(command));
  for (int i = 0; i < kRuns; ++i) {
    FILE* p = popen(measure.c_str(), "r");
    if (!p) return -1;
    double ms = -1;
    long kb = 0;
    const int got = std::fscanf(p, "%lf %ld", &ms, &kb);
    if (pclose(p) != 0 || got != 2) return -1;
    best = std::min(best, ms);
    peak = std::max(peak, static_cast<double>(kb) / 1024.0);
  }
  return best;
}

struct Peer {
  double whole_ms = -1;    // the client as a whole process
  double session_ms = -1;  // its statements as it times them
  double peak_mb = -1;     // its peak resident memory
};

void report(const char* engine, double ours, double our_peak_mb, const Peer& peer, std::size_t tables) {
  const char* peer_name = std::string_view(engine) == "postgres" ? "psql" : "mariadb";
  std::printf(
      "%s: peer %s: as a whole process (its peak memory measured from a fresh process) and its statements as it "
      "times them on its open connection; tavix in this process\n",
      engine, peer_name);
  std::printf(
      "%s: catalog of %zu tables x %d columns in %.1f ms (the client: %.1f ms as a whole process, %.1f ms "
      "for its statements on its open connection)\n",
      engine, tables, kColumns, ours, peer.whole_ms, peer.session_ms);
  std::printf("figure catalog_%s_load %.1f ms\n", engine, ours);
  std::printf("ratio catalog_%s_vs_limit %.3f\n", engine, 1000.0 / ours);
  // The client's process start and login against a load on an open session: context, not a ratio.
  if (peer.whole_ms > 0) std::printf("figure context_catalog_%s_vs_client %.3f x\n", engine, peer.whole_ms / ours);
  if (peer.session_ms > 0) {
    std::printf("figure catalog_%s_client_statements %.1f ms\n", engine, peer.session_ms);
    std::printf("ratio catalog_%s_vs_client_statements %.3f\n", engine, peer.session_ms / ours);
  }
  // The catalog loads add to a running process; the client's figure is its whole process.
  std::printf("figure catalog_%s_peak_rss_added %.1f MB\n", engine, our_peak_mb);
  if (peer.peak_mb > 0) {
    std::printf("figure catalog_%s_client_peak_rss %.1f MB\n", engine, peer.peak_mb);
    std::printf("ratio catalog_%s_peak_memory_vs_client %.3f\n", engine, peer.peak_mb / our_peak_mb);
  }
}

void bench_postgres(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  const std::string db = fmt::format("tavix_bench_catalog_{}", getpid());
  const std::string base = url.substr(0, url.rfind('/'));
  if (!run_shell(fmt::format("psql -q {} -c 'CREATE DATABASE {}'", shell_quote(url), db))) return;
  const std::string db_url = base + "/" + db;
  const auto made = Clock::now();
  const bool loaded = pipe_script(fmt::format("psql -q -v ON_ERROR_STOP=1 -1 {} > /dev/null", shell_quote(db_url)),
                                  schema_script(false));
  std::printf("postgres: schema created in %.0f ms\n", ms_since(made));
  if (loaded) {
    profile.database = db;
    auto session = block_on(Session::connect(profile, password));
    if (session.ok() && session->ok()) {
      std::size_t tables = 0;
      const double base = reset_peak();
      const double ours = best_load(**session, db, tables);
      const double our_peak = peak_over(base);
      const std::string statements = fmt::format("-c {} -c {}", shell_quote(catalog::postgres_columns_sql()),
                                                 shell_quote(catalog::postgres_foreign_keys_sql()));
      Peer peer;
      peer.whole_ms =
          best_peer(fmt::format("psql -At {} {} > /dev/null", shell_quote(db_url), statements), peer.peak_mb);
      peer.session_ms = best_timed_in_session(
          fmt::format("psql -At -o /dev/null {} -c '\\timing on' {}", shell_quote(db_url), statements),
          std::regex(R"(Time: ([0-9.]+) ms)"), 1.0);
      if (ours > 0) report("postgres", ours, our_peak, peer, tables);
      (void)block_on((**session)->disconnect());
    }
  }
  run_shell(fmt::format("psql -q {} -c 'DROP DATABASE {} WITH (FORCE)'", shell_quote(url), db));
}

void bench_mariadb(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  const std::string db = fmt::format("tavix_bench_catalog_{}", getpid());
  const std::string client =
      fmt::format("mariadb -h{} -P{} -u{} -p{}", profile.host, profile.port, profile.user, shell_quote(password));
  if (!run_shell(fmt::format("{} -e 'CREATE DATABASE {}'", client, db))) return;
  const auto made = Clock::now();
  const bool loaded = pipe_script(fmt::format("{} {}", client, db), schema_script(true));
  std::printf("mariadb: schema created in %.0f ms\n", ms_since(made));
  if (loaded) {
    auto session = block_on(Session::connect(profile, password));
    if (session.ok() && session->ok()) {
      std::size_t tables = 0;
      const double base = reset_peak();
      const double ours = best_load(**session, db, tables);
      const double our_peak = peak_over(base);
      auto with_db = [&](std::string_view sql) {
        std::string s(sql);
        s.replace(s.find('?'), 1, "'" + db + "'");
        return s;
      };
      const std::string statements =
          shell_quote(with_db(catalog::mysql_sql::kColumns) + "; " + with_db(catalog::mysql_sql::kForeignKeys) + "; " +
                      with_db(catalog::mysql_sql::kForeignKeyRules));
      Peer peer;
      peer.whole_ms = best_peer(fmt::format("{} -B -e {} > /dev/null", client, statements), peer.peak_mb);
      // With -vvv the client reports each statement's time ("... (0.012 sec)").
      peer.session_ms = best_timed_in_session(fmt::format("{} -vvv -e {} 2>&1 | grep 'sec)'", client, statements),
                                              std::regex(R"(\(([0-9.]+) sec\))"), 1000.0);
      if (ours > 0) report("mariadb", ours, our_peak, peer, tables);
      (void)block_on((**session)->disconnect());
    }
  }
  run_shell(fmt::format("{} -e 'DROP DATABASE {}'", client, db));
}

// Every listed database's size, one after another as the app reads them;
// the time since `start` when the last arrived, negative on a failure.
asio::awaitable<double> read_sizes(std::shared_ptr<Session> s, std::vector<std::string> names,
                                   Clock::time_point start) {
  for (const auto& name : names) {
    if (!(co_await database_size(s, name)).ok()) co_return -1.0;
  }
  co_return ms_since(start);
}

// The MariaDB connect as the app does it (session, database list, object
// lists and catalog of one database), then the list's sizes; `sizes_ms` is
// when the last size arrived.
double mariadb_connect_and_load(config::ConnectionConfig profile, const std::string& password, const std::string& db,
                                double& sizes_ms) {
  profile.database = db;
  const auto start = Clock::now();
  auto session = block_on(Session::connect(profile, password));
  if (!session.ok() || !session->ok()) return -1;
  std::shared_ptr<Session> s = **session;
  auto listed = block_on(list_databases(s));
  if (!listed.ok() || !listed->ok()) return -1;
  std::vector<std::string> names;
  for (const auto& info : **listed) names.push_back(info.name);
  auto objects = block_on(catalog::objects(s, db));
  auto loaded = block_on(catalog::load(s, db, false));
  const double took = ms_since(start);
  // As the workspace does: once the current database has loaded.
  auto sizes = spawn(read_sizes(s, std::move(names), start));
  auto sized = sizes.block_on();
  sizes_ms = sized.ok() ? *sized : -1;
  (void)block_on(s->disconnect());
  if (!objects.ok() || !objects->ok() || !loaded.ok() || !loaded->ok()) return -1;
  return took;
}

double best_connect_and_load(const config::ConnectionConfig& profile, const std::string& password,
                             const std::string& db, double& sizes_ms) {
  double best = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    const double took = mariadb_connect_and_load(profile, password, db, sizes_ms);
    if (took < 0) return -1;
    best = std::min(best, took);
  }
  return best;
}

// A script per client that creates `per_db` small tables in each of its
// databases: the tables of other users on a crowded server.
void run_parallel(const std::string& client, const std::vector<std::string>& scripts) {
  std::string command;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const std::string file = fmt::format("/tmp/tavix_bench_crowd_{}_{}.sql", getpid(), i);
    std::ofstream(file) << scripts[i];
    command += fmt::format("{} < {} > /dev/null & ", client, file);
  }
  run_shell(command + "wait");
  for (std::size_t i = 0; i < scripts.size(); ++i)
    std::remove(fmt::format("/tmp/tavix_bench_crowd_{}_{}.sql", getpid(), i).c_str());
}

// A 1,000-table database connected and loaded alone on the server, then
// with 100,000 tables in other databases: the app's statements name the
// database, so the second may take at most twice the first.
void bench_mariadb_crowded(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  const int tables = bench_short::pick(1000, 50);
  // TAVIX_BENCH_CROWD sets the tables elsewhere: while they exist, every
  // statement that scans all databases slows the whole server.
  const int elsewhere = std::atoi(env_or("TAVIX_BENCH_CROWD", bench_short::pick("100000", "2000")).c_str());
  constexpr int kPerDb = 1000;
  constexpr int kClients = 4;
  const std::string db = fmt::format("tavix_bench_crowd_{}", getpid());
  const std::string client =
      fmt::format("mariadb -h{} -P{} -u{} -p{}", profile.host, profile.port, profile.user, shell_quote(password));
  if (!run_shell(fmt::format("{} -e 'CREATE DATABASE {}'", client, db))) return;
  std::printf("mariadb crowded: peer is the same connect and load with nothing elsewhere, in-process\n");
  if (pipe_script(fmt::format("{} {}", client, db), schema_script(true, tables))) {
    double alone_sizes = -1;
    const double alone = best_connect_and_load(profile, password, db, alone_sizes);
    std::vector<std::string> scripts(kClients);
    const int dbs = (elsewhere + kPerDb - 1) / kPerDb;
    for (int d = 0; d < dbs; ++d) {
      std::string& out = scripts[static_cast<std::size_t>(d % kClients)];
      out += fmt::format("CREATE DATABASE {0}_{1};\nUSE {0}_{1};\n", db, d);
      for (int t = 0; t < std::min(kPerDb, elsewhere - d * kPerDb); ++t)
        out += fmt::format("CREATE TABLE f{} (id INT PRIMARY KEY, a VARCHAR(40), b INT) ENGINE=MEMORY;\n", t);
    }
    const auto made = Clock::now();
    run_parallel(client, scripts);
    std::printf("mariadb crowded: %d tables in %d other databases created in %.0f ms\n", elsewhere, dbs,
                ms_since(made));
    double crowded_sizes = -1;
    const double crowded = best_connect_and_load(profile, password, db, crowded_sizes);
    if (alone > 0 && crowded > 0) {
      std::printf(
          "mariadb crowded: connect and catalog of %d tables in %.1f ms alone, %.1f ms beside %d tables (sizes "
          "of every database after %.1f ms and %.1f ms)\n",
          tables, alone, crowded, elsewhere, alone_sizes, crowded_sizes);
      std::printf("figure catalog_mariadb_connect_alone %.1f ms\n", alone);
      std::printf("figure catalog_mariadb_connect_crowded %.1f ms\n", crowded);
      std::printf("figure catalog_mariadb_sizes_crowded %.1f ms\n", crowded_sizes);
      // The aim: at most twice the time alone, a ratio of 0.5 or more.
      std::printf("ratio catalog_mariadb_crowded_vs_alone %.3f\n", alone / crowded);
    }
    std::vector<std::string> drops(kClients);
    for (int d = 0; d < dbs; ++d)
      drops[static_cast<std::size_t>(d % kClients)] += fmt::format("DROP DATABASE {}_{};\n", db, d);
    run_parallel(client, drops);
  }
  run_shell(fmt::format("{} -e 'DROP DATABASE {}'", client, db));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--peak-of") return peak_of(argv[2]);
  bench_postgres(env_or("TAVIX_TEST_PG", "postgres://tavix:tavix@127.0.0.1:55432/postgres"));
  bench_mariadb(env_or("TAVIX_TEST_MYSQL", "mysql://tavix:tavix@127.0.0.1:53306/"));
  bench_mariadb_crowded(env_or("TAVIX_TEST_MYSQL", "mysql://tavix:tavix@127.0.0.1:53306/"));
  return 0;
}
