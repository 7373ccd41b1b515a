// Catalog load of a generated schema (tables × 30 columns, a foreign key on
// every tenth table) on PostgreSQL and MariaDB, against psql and mariadb
// running the same catalog statements in the same run: as whole processes
// (connect, login, output; a context figure), and the statements alone as
// the client times them in its one session (the ratio). PostgreSQL at
// 1,000, 5,000, 10,000 and 100,000 tables (TAVIX_BENCH_CATALOG_TABLES, a
// comma list), also the CPU of the load against psql's CPU for the same
// statements (its whole process less a process that only connects), MariaDB
// at 5,000. Also the peak memory of this process while loading against the
// client's peak. TAVIX_BENCH_CATALOG_KEEP=1 keeps the PostgreSQL databases
// (tavix_bench_catalog_N) for the next run.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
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

// The schema as one script: every table in one statement of its own; on
// PostgreSQL a transaction per 1,000 tables (one for all runs out of locks).
std::string schema_script(bool mysql, int tables = kTables) {
  std::string out;
  for (int t = 0; t < tables; ++t) {
    if (!mysql && t % 1000 == 0) out += "BEGIN;\n";
    out += fmt::format("CREATE TABLE t{} (id {} PRIMARY KEY", t, mysql ? "INT" : "int");
    for (int c = 1; c < kColumns; ++c) out += fmt::format(", c{} {}", c, c % 3 ? "varchar(40)" : "int");
    if (t % 10 == 9) out += fmt::format(", FOREIGN KEY (c3) REFERENCES t{} (id)", t - 1);
    out += ");\n";
    if (!mysql && (t % 1000 == 999 || t == tables - 1)) out += "COMMIT;\n";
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

double cpu_ms(const rusage& u) {
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// The CPU time of this process so far (every thread), in ms.
double self_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpu_ms(u);
}

// The first and the best wall time of loading the catalog, and the CPU
// time of the first and the least of a load. Each load's catalog is
// forgotten and freed after its timing, outside the next one.
struct Loads {
  double first_ms = -1;
  double first_cpu_ms = -1;
  double cpu_ms = -1;
};

double best_load(const std::shared_ptr<Session>& session, const std::string& db, std::size_t& tables,
                 Loads* loads = nullptr) {
  double best = 1e18;
  double best_cpu = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    const double cpu_before = self_cpu_ms();
    const auto start = Clock::now();
    auto loaded = block_on(catalog::load(session, db, true));
    const double took = ms_since(start);
    best_cpu = std::min(best_cpu, self_cpu_ms() - cpu_before);
    if (!loaded.ok() || !loaded->ok()) {
      std::fprintf(stderr, "[bench] catalog load failed: %s\n",
                   loaded.ok() ? loaded->error().text().c_str() : loaded.error().text().c_str());
      return -1;
    }
    tables = (**loaded)->tables.size();
    best = std::min(best, took);
    if (loads && i == 0) {
      loads->first_ms = took;
      loads->first_cpu_ms = best_cpu;
    }
    session->cache_catalog(db, nullptr);
  }
  if (loads) loads->cpu_ms = best_cpu;
  malloc_trim(0);
  return best;
}

// The path of this program, for running it again as a fresh process.
std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Runs `command` under sh from this process and prints its wall time in ms,
// the peak resident size in kB and the CPU time (user and system) in ms of
// it and what it waited for. Run as a fresh process (--peak-of): a child
// forked from the loaded bench would count the bench's own pages in its
// peak.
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
  std::printf("%.3f %ld %.3f\n", ms_since(start), u.ru_maxrss, cpu_ms(u));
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
    double cpu = 0;
    long kb = 0;
    const int got = std::fscanf(p, "%lf %ld %lf", &ms, &kb, &cpu);
    if (pclose(p) != 0 || got != 3) return -1;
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

// One run of a client as a fresh process: its wall time, peak resident
// memory, CPU time and the sum of the statement times it printed.
struct ClientRun {
  double wall_ms = -1;
  double peak_mb = 0;
  double cpu_ms = 0;
  double statements_ms = 0;
};

std::optional<ClientRun> run_client(const std::string& command, const std::regex& timing) {
  const std::string measure = fmt::format("{} --peak-of {}", shell_quote(self_path()), shell_quote(command));
  FILE* p = popen(measure.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (pclose(p) != 0) return std::nullopt;
  ClientRun run;
  for (std::sregex_iterator it(out.begin(), out.end(), timing), end; it != end; ++it)
    run.statements_ms += std::stod((*it)[1].str());
  // The measuring process's line comes last.
  const auto last = out.find_last_of('\n', out.size() >= 2 ? out.size() - 2 : 0);
  long kb = 0;
  if (std::sscanf(out.c_str() + (last == std::string::npos ? 0 : last + 1), "%lf %ld %lf", &run.wall_ms, &kb,
                  &run.cpu_ms) != 3)
    return std::nullopt;
  run.peak_mb = static_cast<double>(kb) / 1024.0;
  return run;
}

// The catalog of `tables` tables: tavix's load beside psql running the
// load's statements in one session, one after another.
void bench_postgres_size(const std::string& url, const config::ConnectionConfig& base_profile,
                         const std::string& password, int tables_wanted) {
  const bool keep = env_or("TAVIX_BENCH_CATALOG_KEEP", "") == "1";
  const std::string db = keep ? fmt::format("tavix_bench_catalog_{}", tables_wanted)
                              : fmt::format("tavix_bench_catalog_{}_{}", getpid(), tables_wanted);
  const std::string base = url.substr(0, url.rfind('/'));
  const std::string db_url = base + "/" + db;
  const bool exists = keep && run_shell(fmt::format("psql -At {} -c 'SELECT 1 FROM t{}' > /dev/null 2>&1",
                                                    shell_quote(db_url), tables_wanted - 1));
  if (!exists) {
    if (keep) run_shell(fmt::format("psql -q {} -c 'DROP DATABASE IF EXISTS {}'", shell_quote(url), db));
    if (!run_shell(fmt::format("psql -q {} -c 'CREATE DATABASE {}'", shell_quote(url), db))) return;
    const auto made = Clock::now();
    if (!pipe_script(fmt::format("psql -q -v ON_ERROR_STOP=1 {} > /dev/null", shell_quote(db_url)),
                     schema_script(false, tables_wanted)))
      return;
    std::printf("postgres %d: schema created in %.0f ms\n", tables_wanted, ms_since(made));
  }
  auto profile = base_profile;
  profile.database = db;
  auto session = block_on(Session::connect(profile, password));
  if (session.ok() && session->ok()) {
    std::size_t tables = 0;
    const double base_rss = reset_peak();
    Loads loads;
    const double ours = best_load(**session, db, tables, &loads);
    const double our_cpu = loads.cpu_ms;
    const double our_peak = peak_over(base_rss);
    // The texts the load sends, each as one -c (one query string, as the load sends it).
    const auto texts = catalog::postgres_catalog_texts();
    std::string statements;
    for (const auto& text : texts.columns) statements += " -c " + shell_quote(text);
    statements += " -c " + shell_quote(texts.foreign_keys);
    const std::regex timing(R"(Time: ([0-9.]+) ms)");
    const std::string client = fmt::format("psql -At -o /dev/null {}", shell_quote(db_url));
    // The same catalog as one columns statement, as psql would read it.
    const std::string one_statement = fmt::format(
        "{} -c '\\timing on' -c {} -c {}", client,
        shell_quote("SET LOCAL jit = off; " + catalog::postgres_columns_sql()), shell_quote(texts.foreign_keys));
    double whole = 1e18, session_ms = 1e18, one_ms = 1e18, cpu = 1e18, connect_cpu = 1e18, peak = 0, one_peak = 0;
    bool ran = true;
    for (int i = 0; i < kRuns && ran; ++i) {
      const auto run = run_client(fmt::format("{} -c '\\timing on'{}", client, statements), timing);
      const auto bare = run_client(client + " -c 'SELECT 1'", timing);
      const auto one = run_client(one_statement, timing);
      ran = run && bare && one && run->statements_ms > 0;
      if (!ran) break;
      one_ms = std::min(one_ms, one->statements_ms);
      one_peak = std::max(one_peak, one->peak_mb);
      whole = std::min(whole, run->wall_ms);
      session_ms = std::min(session_ms, run->statements_ms);
      cpu = std::min(cpu, run->cpu_ms);
      connect_cpu = std::min(connect_cpu, bare->cpu_ms);
      peak = std::max(peak, run->peak_mb);
    }
    if (ours > 0 && ran) {
      const int n = tables_wanted;
      const double client_cpu = cpu - connect_cpu;
      // psql runs the shares one after another, each without the parallel
      // workers the server gives the one statement: its peer figure is the
      // faster of the two ways.
      const double peer_ms = std::min(session_ms, one_ms);
      // Its memory is that of the same, faster way.
      const double peer_peak = one_ms < session_ms ? one_peak : peak;
      std::printf(
          "postgres %d: catalog of %zu tables x %d columns in %.1f ms, %.1f ms CPU; psql on its open connection: "
          "%.1f ms for the load's %zu texts one after another (tavix sends them at once, a connection each), %.1f "
          "ms for the one columns statement and the keys; %.1f ms CPU for the load's texts (%.1f ms for the "
          "process, %.1f ms for one that only connects), %.1f ms as a whole process\n",
          n, tables, kColumns, ours, our_cpu, session_ms, texts.columns.size() + 1, one_ms, client_cpu, cpu,
          connect_cpu, whole);
      std::printf("figure catalog_postgres_%d_load %.1f ms\n", n, ours);
      std::printf("figure catalog_postgres_%d_client_statements %.1f ms\n", n, peer_ms);
      std::printf("figure catalog_postgres_%d_client_load_texts %.1f ms\n", n, session_ms);
      std::printf("figure catalog_postgres_%d_client_one_statement %.1f ms\n", n, one_ms);
      std::printf("ratio catalog_postgres_%d_vs_client_statements %.3f\n", n, peer_ms / ours);
      std::printf("figure catalog_postgres_%d_cpu %.1f ms\n", n, our_cpu);
      // The session's first load also opens the connections it reads on.
      std::printf("figure catalog_postgres_%d_first_load %.1f ms\n", n, loads.first_ms);
      std::printf("figure catalog_postgres_%d_first_load_cpu %.1f ms\n", n, loads.first_cpu_ms);
      std::printf("figure catalog_postgres_%d_client_cpu %.1f ms\n", n, client_cpu);
      // The aim: at most 1.5 times psql's CPU, a ratio of 1 or more.
      std::printf("ratio catalog_postgres_%d_cpu_vs_1_5x_client %.3f\n", n, 1.5 * client_cpu / our_cpu);
      // The client's process start and login against a load on an open session: context, not a ratio.
      std::printf("figure context_catalog_postgres_%d_vs_client %.3f x\n", n, whole / ours);
      std::printf("figure catalog_postgres_%d_peak_rss_added %.1f MB\n", n, our_peak);
      std::printf("figure catalog_postgres_%d_client_peak_rss %.1f MB\n", n, peer_peak);
      std::printf("figure catalog_postgres_%d_client_load_texts_peak_rss %.1f MB\n", n, peak);
      std::printf("ratio catalog_postgres_%d_peak_memory_vs_client %.3f\n", n, peer_peak / our_peak);
      if (n == 5000) std::printf("ratio catalog_postgres_vs_limit %.3f\n", 1000.0 / ours);
    }
    (void)block_on((**session)->disconnect());
  }
  if (!keep) run_shell(fmt::format("psql -q {} -c 'DROP DATABASE {} WITH (FORCE)'", shell_quote(url), db));
}

void bench_postgres(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return;
  auto [profile, password] = std::move(parsed).value();
  std::printf(
      "postgres: peer psql: its statements as it times them on its open connection, its CPU for them, and as a "
      "whole process (its peak memory measured from a fresh process); tavix in this process\n");
  const std::string sizes = env_or("TAVIX_BENCH_CATALOG_TABLES", bench_short::pick("1000,5000,10000,100000", "200"));
  for (std::size_t at = 0; at < sizes.size();) {
    const std::size_t comma = std::min(sizes.find(',', at), sizes.size());
    const int n = std::atoi(sizes.substr(at, comma - at).c_str());
    if (n > 0) bench_postgres_size(url, profile, password, n);
    at = comma + 1;
  }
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
