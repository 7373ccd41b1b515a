// ddl::load of one table on MariaDB against the floor of its statements on a
// raw Connector/C connection, and the open of its console alone.
// TAVIX_BENCH_DDL_BIG=1 adds the 5,000-table schema (half a minute of DDL on
// the shared server).

#include <mysql.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "../support/shell.hpp"

#include "tavix/config/connection_config.hpp"
#include "tavix/ddl/load.hpp"
#include "tavix/ddl/mysql.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/session.hpp"

namespace {

using bench_shell::pipe_script;
using bench_shell::shell_quote;

using namespace tavix_core;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 30;

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of every thread of the process so far.
double cpu_ms() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

// The best wall time of the runs, and their mean CPU time (all threads).
struct Timing {
  double best = 1e18;
  double cpu = 0;
};

// Three parents and `t`: 30 columns, the primary key, four indexes, three
// foreign keys on indexed columns.
std::string table_script() {
  std::string out;
  for (int p = 1; p <= 3; ++p) out += fmt::format("CREATE TABLE p{} (id INT NOT NULL PRIMARY KEY);\n", p);
  out += "CREATE TABLE t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY";
  for (int c = 1; c < 30; ++c)
    out += fmt::format(", c{} {}", c, c % 3 ? "VARCHAR(40) COMMENT 'column'" : "INT DEFAULT 0");
  out += ", KEY i3 (c3), KEY i6 (c6), KEY i9 (c9), KEY i12 (c1, c2(10))";
  out += ", CONSTRAINT f1 FOREIGN KEY (c3) REFERENCES p1 (id), CONSTRAINT f2 FOREIGN KEY (c6) REFERENCES p2 (id)";
  out += ", CONSTRAINT f3 FOREIGN KEY (c9) REFERENCES p3 (id) ON DELETE CASCADE) COMMENT='bench';\n";
  return out;
}

std::string big_script() {
  std::string out;
  for (int t = 0; t < 5000; ++t) {
    out += fmt::format("CREATE TABLE b{} (id INT PRIMARY KEY", t);
    for (int c = 1; c < 30; ++c) out += fmt::format(", c{} {}", c, c % 3 ? "varchar(40)" : "int");
    out += ");\n";
  }
  return out;
}

// The designer keeps its console while it is open; the connection reset
// that follows dropping it runs on the pool, so it is waited for here,
// between timings, instead of running beside the next load.
void settle_pool(const std::shared_ptr<Session>& session, const std::weak_ptr<Console>& dropped) {
  const auto& pool = std::get<std::shared_ptr<driver::mysql::Pool>>(session->pool());
  const auto until = Clock::now() + std::chrono::seconds(5);
  while ((!dropped.expired() || pool->idle_count() < pool->open_count()) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

Timing best_load(const std::shared_ptr<Session>& session, const std::string& db, bool cold) {
  Timing t;
  std::weak_ptr<Console> dropped;
  for (int i = 0; i < kRuns; ++i) {
    if (cold) session->cache_catalog(db, nullptr);
    settle_pool(session, dropped);
    const double cpu = cpu_ms();
    const auto start = Clock::now();
    auto loaded = block_on(ddl::load(session, db, std::string("t")));
    const double took = ms_since(start);
    t.cpu += cpu_ms() - cpu;
    if (!loaded.ok() || !loaded->ok() || !(*loaded)->design) {
      std::fprintf(stderr, "[bench] load failed\n");
      return {-1, -1};
    }
    t.best = std::min(t.best, took);
    dropped = (*loaded)->console;
  }
  settle_pool(session, dropped);
  t.cpu /= kRuns;
  return t;
}

// Opening the designer's console alone (the first step of every load).
double best_open(const std::shared_ptr<Session>& session, const std::string& db) {
  double best = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    auto console = block_on(session->console(db));
    const double took = ms_since(start);
    if (!console.ok() || !console->ok()) {
      std::fprintf(stderr, "[bench] console open failed\n");
      return -1;
    }
    best = std::min(best, took);
  }
  return best;
}

// The metadata and design statements back to back on one connection.
Timing best_raw(const config::ConnectionConfig& profile, const std::string& password, const std::string& db) {
  MYSQL* conn = mysql_init(nullptr);
  unsigned int ssl = 0;
  mysql_optionsv(conn, MYSQL_OPT_SSL_ENFORCE, &ssl);
  if (!mysql_real_connect(conn, profile.host.c_str(), profile.user.c_str(), password.c_str(), db.c_str(), profile.port,
                          nullptr, 0)) {
    std::fprintf(stderr, "[bench] raw connect failed: %s\n", mysql_error(conn));
    mysql_close(conn);
    return {-1, -1};
  }
  const ddl::ServerInfo server = ddl::ServerInfo::parse(mysql_get_server_info(conn));
  std::vector<std::string> statements = ddl::mysql::metadata_statements(db, server);
  for (auto& s : ddl::mysql::design_statements(db, "t", server)) statements.push_back(std::move(s));
  Timing t;
  const double cpu = cpu_ms();
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    for (const auto& s : statements) {
      if (mysql_real_query(conn, s.data(), s.size()) != 0) {
        std::fprintf(stderr, "[bench] raw query failed: %s\n", mysql_error(conn));
        mysql_close(conn);
        return {-1, -1};
      }
      if (MYSQL_RES* res = mysql_store_result(conn)) {
        while (mysql_fetch_row(res)) {
        }
        mysql_free_result(res);
      }
    }
    t.best = std::min(t.best, ms_since(start));
  }
  t.cpu = (cpu_ms() - cpu) / kRuns;
  mysql_close(conn);
  return t;
}

}  // namespace

int main() {
  auto parsed = config::ConnectionConfig::from_url(env_or("TAVIX_TEST_MYSQL", "mysql://tavix:tavix@127.0.0.1:53306/"));
  if (!parsed.ok()) return 1;
  auto [profile, password] = std::move(parsed).value();
  const std::string db = fmt::format("tavix_bench_ddl_{}", getpid());
  const std::string client = fmt::format("mariadb -h{} -P{} -u{} -p{} --skip-ssl", profile.host, profile.port,
                                         profile.user, shell_quote(password));
  if (!pipe_script(client, "CREATE DATABASE " + db + ";\n")) return 1;
  if (pipe_script(fmt::format("{} {}", client, db), table_script())) {
    auto session = block_on(Session::connect(profile, password));
    if (session.ok() && session->ok()) {
      const auto& s = **session;
      const double cold = best_load(s, db, true).best;
      const Timing warm_run = best_load(s, db, false);
      const double warm = warm_run.best;
      const double open = best_open(s, db);
      const Timing raw_run = best_raw(profile, password, db);
      const double raw = raw_run.best;
      std::printf(
          "mariadb: peer: the same metadata and design statements back to back on a raw Connector/C connection, "
          "in-process (mysql_store_result, every row fetched; its connect not counted); Tavix's ddl::load "
          "in-process too (its console's open included; each load's console is dropped, and its connection's "
          "reset on the pool waited for, between timings, as the designer keeps its console)\n");
      std::printf("figure ddl_load_cold %.2f ms\nfigure ddl_load_warm %.2f ms\nfigure ddl_load_raw_floor %.2f ms\n",
                  cold, warm, raw);
      std::printf("figure ddl_load_console_open %.3f ms\n", open);
      // Client CPU per run, every thread of the process (the server's not counted).
      std::printf("figure ddl_load_warm_cpu %.3f ms\nfigure ddl_load_raw_cpu %.3f ms\n", warm_run.cpu, raw_run.cpu);
      if (warm > 0 && raw > 0) std::printf("ratio ddl_load_warm_vs_raw %.3f\n", raw / warm);
      if (env_or("TAVIX_BENCH_DDL_BIG", "0") != "0") {
        const auto made = Clock::now();
        if (pipe_script(fmt::format("{} {}", client, db), big_script())) {
          std::printf("mariadb: 5,000 tables created in %.0f ms\n", ms_since(made));
          const double big = best_load(s, db, false).best;
          std::printf("figure ddl_load_warm_big_schema %.2f ms\n", big);
          if (big > 0 && warm > 0) std::printf("ratio ddl_load_small_vs_big_schema %.3f\n", warm / big);
        }
      }
      (void)block_on(s->disconnect());
    }
  }
  pipe_script(client, "DROP DATABASE " + db + ";\n");
  return 0;
}
