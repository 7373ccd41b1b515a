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

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Runs per timing; TAVIX_BENCH_DDL_RUNS raises it for a profile.
const int kRuns = std::max(1, std::atoi(env_or("TAVIX_BENCH_DDL_RUNS", "30").c_str()));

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

// One load of `t`: its wall time (negative on a failure); its CPU time is
// added to `t`.
double load_once(const std::shared_ptr<Session>& session, const std::string& db, std::weak_ptr<Console>& dropped,
                 Timing& t) {
  settle_pool(session, dropped);
  const double cpu = cpu_ms();
  const auto start = Clock::now();
  auto loaded = block_on(ddl::load(session, db, std::string("t")));
  const double took = ms_since(start);
  t.cpu += cpu_ms() - cpu;
  if (!loaded.ok() || !loaded->ok() || !(*loaded)->design) {
    std::fprintf(stderr, "[bench] load failed\n");
    return -1;
  }
  dropped = (*loaded)->console;
  return took;
}

Timing best_load(const std::shared_ptr<Session>& session, const std::string& db, bool cold) {
  Timing t;
  std::weak_ptr<Console> dropped;
  for (int i = 0; i < kRuns; ++i) {
    if (cold) session->cache_catalog(db, nullptr);
    const double took = load_once(session, db, dropped, t);
    if (took < 0) return {-1, -1};
    t.best = std::min(t.best, took);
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

// A raw Connector/C connection set up as the driver sets up its own: TCP,
// utf8mb4, no LOCAL INFILE, multiple results, TLS exactly when the profile
// asks for it.
struct RawPeer {
  MYSQL* conn = nullptr;
  bool tls = false;
  std::vector<std::string> statements;
  RawPeer() = default;
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  ~RawPeer() {
    if (conn) mysql_close(conn);
  }
};

bool raw_connect(RawPeer& peer, const config::ConnectionConfig& profile, const std::string& password,
                 const std::string& db) {
  MYSQL* conn = peer.conn = mysql_init(nullptr);
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(conn, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(conn, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned local_infile = 0;
  mysql_optionsv(conn, MYSQL_OPT_LOCAL_INFILE, &local_infile);
  my_bool enforce = profile.tls ? 1 : 0;
  my_bool verify = 0;
  mysql_optionsv(conn, MYSQL_OPT_SSL_ENFORCE, &enforce);
  mysql_optionsv(conn, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  if (!mysql_real_connect(conn, profile.host.c_str(), profile.user.c_str(), password.c_str(), db.c_str(), profile.port,
                          nullptr, CLIENT_MULTI_RESULTS)) {
    std::fprintf(stderr, "[bench] raw connect failed: %s\n", mysql_error(conn));
    return false;
  }
  peer.tls = mysql_get_ssl_cipher(conn) != nullptr;
  if (peer.tls != profile.tls) {
    std::fprintf(stderr, "[bench] the raw connection's TLS is not the profile's\n");
    return false;
  }
  const ddl::ServerInfo server = ddl::ServerInfo::parse(mysql_get_server_info(conn));
  peer.statements = ddl::mysql::load_statements(db, std::string_view("t"), server);
  return true;
}

// The metadata and design statements back to back on the raw connection, in
// the load's order:
// their wall time (negative on a failure); their CPU time is added to `t`.
double raw_once(RawPeer& peer, Timing& t) {
  const double cpu = cpu_ms();
  const auto start = Clock::now();
  for (const auto& s : peer.statements) {
    if (mysql_real_query(peer.conn, s.data(), s.size()) != 0) {
      std::fprintf(stderr, "[bench] raw query failed: %s\n", mysql_error(peer.conn));
      return -1;
    }
    if (MYSQL_RES* res = mysql_store_result(peer.conn)) {
      while (mysql_fetch_row(res)) {
      }
      mysql_free_result(res);
    }
  }
  const double took = ms_since(start);
  t.cpu += cpu_ms() - cpu;
  return took;
}

// Raw runs and warm loads one after the other, so both meet the same load on
// the shared machine.
bool raw_and_warm(const std::shared_ptr<Session>& session, const std::string& db, RawPeer& peer, Timing& raw,
                  Timing& warm) {
  std::weak_ptr<Console> dropped;
  for (int i = 0; i < kRuns; ++i) {
    settle_pool(session, dropped);
    const double r = raw_once(peer, raw);
    const double w = r < 0 ? -1 : load_once(session, db, dropped, warm);
    if (w < 0) return false;
    raw.best = std::min(raw.best, r);
    warm.best = std::min(warm.best, w);
  }
  settle_pool(session, dropped);
  raw.cpu /= kRuns;
  warm.cpu /= kRuns;
  return true;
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
      const double open = best_open(s, db);
      RawPeer peer;
      Timing raw_run;
      Timing warm_run;
      if (!raw_connect(peer, profile, password, db) || !raw_and_warm(s, db, peer, raw_run, warm_run))
        raw_run = warm_run = {-1, -1};
      const double warm = warm_run.best;
      const double raw = raw_run.best;
      std::printf(
          "mariadb: peer: the same metadata and design statements back to back, in the same order, on a raw "
          "Connector/C connection, in-process (mysql_store_result, every row fetched; its connect not counted), set "
          "up as the driver sets up its own (TCP, utf8mb4, multiple results, no LOCAL INFILE; %s); Tavix's ddl::load "
          "in-process too "
          "(its console's open included; each load's console is dropped, and its connection's reset on the pool "
          "waited for, between timings, as the designer keeps its console); raw runs and warm loads alternate\n",
          peer.tls ? "TLS on both" : "no TLS on either, as the profile asks for none");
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
