// The MariaDB half of the fetch benchmark.

#include <cstdio>

#include "engines.hpp"
#include "measure.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/runtime/join_handle.hpp"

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

}  // namespace

std::optional<Run> fetch_mysql(const std::string& url, bool measure_memory) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return std::nullopt;
  auto [profile, password] = std::move(*parsed);
  auto pool = driver::mysql::Pool::create(profile, password);
  auto opened = block_on(driver::mysql::open_conn(pool, kDatabase));
  if (!succeeded(opened)) return std::nullopt;
  driver::mysql::OpenedConn c = std::move(**opened);

  return measure(measure_memory, [&](const std::shared_ptr<Execution>& exec) {
    return block_on(driver::mysql::run_statement(c.conn, kQuery, profile, nullptr, pool, exec, RunOptions{}, c.id));
  });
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
