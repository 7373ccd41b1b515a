// Catalog load of a generated schema (5,000 tables × 30 columns, a foreign
// key on every tenth table) on PostgreSQL and MariaDB, against psql and
// mariadb running the same two catalog statements in the same run.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "tavix/catalog/load.hpp"
#include "tavix/catalog/statements.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/session.hpp"

namespace {

using namespace tavix_core;
using Clock = std::chrono::steady_clock;

constexpr int kTables = 5000;
constexpr int kColumns = 30;
constexpr int kRuns = 3;

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The schema as one script: every table in one statement of its own.
std::string schema_script(bool mysql) {
  std::string out;
  for (int t = 0; t < kTables; ++t) {
    out += fmt::format("CREATE TABLE t{} (id {} PRIMARY KEY", t, mysql ? "INT" : "int");
    for (int c = 1; c < kColumns; ++c) out += fmt::format(", c{} {}", c, c % 3 ? "varchar(40)" : "int");
    if (t % 10 == 9) out += fmt::format(", FOREIGN KEY (c3) REFERENCES t{} (id)", t - 1);
    out += ");\n";
  }
  return out;
}

bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool pipe_script(const std::string& command, const std::string& script) {
  FILE* p = popen(command.c_str(), "w");
  if (!p) return false;
  fwrite(script.data(), 1, script.size(), p);
  return pclose(p) == 0;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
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

double best_peer(const std::string& command) {
  double best = 1e18;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    if (!run_shell(command)) return -1;
    best = std::min(best, ms_since(start));
  }
  return best;
}

void report(const char* engine, double ours, double peer, std::size_t tables) {
  std::printf("%s: catalog of %zu tables x %d columns in %.1f ms (peer client %.1f ms)\n", engine, tables, kColumns,
              ours, peer);
  std::printf("figure catalog_%s_load %.1f ms\n", engine, ours);
  std::printf("ratio catalog_%s_vs_limit %.3f\n", engine, 1000.0 / ours);
  if (peer > 0) std::printf("ratio catalog_%s_vs_client %.3f\n", engine, peer / ours);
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
      const double ours = best_load(**session, db, tables);
      const double peer = best_peer(fmt::format("psql -At {} -c {} -c {} > /dev/null", shell_quote(db_url),
                                                shell_quote(catalog::postgres_columns_sql()),
                                                shell_quote(catalog::postgres_foreign_keys_sql())));
      if (ours > 0) report("postgres", ours, peer, tables);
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
  const std::string client = fmt::format("mariadb -h{} -P{} -u{} -p{}", profile.host, profile.port, profile.user,
                                         shell_quote(password));
  if (!run_shell(fmt::format("{} -e 'CREATE DATABASE {}'", client, db))) return;
  const auto made = Clock::now();
  const bool loaded = pipe_script(fmt::format("{} {}", client, db), schema_script(true));
  std::printf("mariadb: schema created in %.0f ms\n", ms_since(made));
  if (loaded) {
    auto session = block_on(Session::connect(profile, password));
    if (session.ok() && session->ok()) {
      std::size_t tables = 0;
      const double ours = best_load(**session, db, tables);
      auto with_db = [&](std::string_view sql) {
        std::string s(sql);
        s.replace(s.find('?'), 1, "'" + db + "'");
        return s;
      };
      const double peer = best_peer(fmt::format("{} -B -e {} > /dev/null", client,
                                                shell_quote(with_db(catalog::mysql_sql::kColumns) + "; " +
                                                            with_db(catalog::mysql_sql::kForeignKeys))));
      if (ours > 0) report("mariadb", ours, peer, tables);
      (void)block_on((**session)->disconnect());
    }
  }
  run_shell(fmt::format("{} -e 'DROP DATABASE {}'", client, db));
}

}  // namespace

int main() {
  bench_postgres(env_or("TAVIX_TEST_PG", "postgres://tavix:tavix@127.0.0.1:55432/postgres"));
  bench_mariadb(env_or("TAVIX_TEST_MYSQL", "mysql://tavix:tavix@127.0.0.1:53306/"));
  return 0;
}
