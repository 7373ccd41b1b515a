// The MariaDB half of the fetch benchmark.

#include <chrono>
#include <cstdio>

#include "engines.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"

namespace fetch_bench {

namespace {

using namespace tavix_core;

// Ten columns: integers, text, timestamps, numerics (and a few NULLs).
constexpr const char* kQuery =
    "SELECT seq, seq * 7 % 1000, CONCAT('name-', seq), MD5(seq),"
    " TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND,"
    " DATE '2024-01-01' + INTERVAL (seq % 365) DAY,"
    " CAST(seq / 7 AS DECIMAL(14,4)), seq * 1.5e0, LPAD(seq, 8, '0'),"
    " IF(seq % 10 = 0, NULL, seq % 97)"
    " FROM seq_1_to_1000000";

// The SEQUENCE engine's tables need a current database; any will do.
constexpr const char* kDatabase = "mysql";

// Kept between runs so the last run's memory is still resident when measured.
std::shared_ptr<Execution> g_last;

}  // namespace

std::optional<Run> fetch_mysql(const std::string& url, bool measure_memory) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return std::nullopt;
  auto [profile, password] = std::move(*parsed);
  auto pool = driver::mysql::Pool::create(profile, password);
  auto opened = block_on(driver::mysql::open_conn(pool, kDatabase));
  if (!opened.ok() || !opened->ok()) {
    std::fprintf(stderr, "[fetch] %s\n", opened.ok() ? opened->error().text().c_str() : opened.error().text().c_str());
    return std::nullopt;
  }
  driver::mysql::OpenedConn c = std::move(**opened);

  g_last.reset();
  const double rss_before = measure_memory ? resident_bytes() : 0;
  auto exec = Execution::create();
  const auto start = std::chrono::steady_clock::now();
  auto outcome =
      block_on(driver::mysql::run_statement(c.conn, kQuery, profile, nullptr, pool, exec, RunOptions{}, c.id));
  const auto end = std::chrono::steady_clock::now();
  if (!outcome.ok() || !outcome->ok() || exec->results().empty()) {
    std::fprintf(stderr, "[fetch] %s\n",
                 outcome.ok() ? (outcome->ok() ? "no result" : outcome->error().text().c_str())
                              : outcome.error().text().c_str());
    return std::nullopt;
  }

  const auto rs = exec->results()[0];
  Run run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  const auto first = rs->started() + std::chrono::microseconds(rs->first_row_us()) - start;
  run.first_batch_ms = std::chrono::duration<double, std::milli>(first).count();
  run.rows = rs->row_count();
  run.cells = run.rows * rs->columns().size();
  {
    auto rows = rs->rows();
    for (const auto& col : rows->cols()) run.raw_bytes += static_cast<double>(col.byte_count());
  }
  run.stored_bytes = static_cast<double>(rs->allocated_bytes());
  g_last = exec;
  if (measure_memory) run.rss_delta_bytes = resident_bytes() - rss_before;
  return run;
}

std::optional<double> peer_mariadb(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return std::nullopt;
  const auto& [profile, password] = *parsed;
  return time_command({"mariadb", "--no-defaults", "--skip-ssl", "--quick", "-B", "-h", profile.host, "-P",
                       std::to_string(profile.port), "-u", profile.user, "-D", kDatabase, "-e", kQuery},
                      {"MYSQL_PWD=" + password});
}

}  // namespace fetch_bench
