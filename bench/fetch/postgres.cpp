// The PostgreSQL half of the fetch benchmark.

#include <cstdio>

#include "engines.hpp"
#include "measure.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace fetch_bench {

namespace {

using namespace tavix_core;
namespace pg = driver::postgres;

// Ten columns: integers, text, timestamps, numerics (and a few NULLs). The
// series is called in the select list, where the server streams it; in FROM
// it would first be collected whole (about 65 ms before the first row).
constexpr const char* kQuery =
    "SELECT g, g * 7 % 1000, 'name-' || g, md5(g::text),"
    " TIMESTAMP '2024-01-01 00:00:00' + g * INTERVAL '1 second',"
    " DATE '2024-01-01' + (g % 365),"
    " (g / 7.0)::numeric(14,4), g * 1.5::float8, lpad(g::text, 8, '0'),"
    " CASE WHEN g % 10 = 0 THEN NULL ELSE g % 97 END"
    " FROM (SELECT generate_series(1, 1000000) AS g) s";

}  // namespace

std::optional<Run> fetch_postgres(const std::string& url, bool measure_memory) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return std::nullopt;
  auto [profile, password] = std::move(*parsed);
  profile.ssl_mode = config::SslMode::Disable;  // as the peer runs it
  auto pools = pg::Pools::create(pg::settings_for(profile, password), nullptr, false, profile.ssl_mode);
  auto opened = block_on(pools->open(profile.database.empty() ? "postgres" : profile.database));
  if (!succeeded(opened)) return std::nullopt;
  pg::PgConn conn = std::move(**opened);

  return measure(measure_memory, [&](const std::shared_ptr<Execution>& exec) {
    return block_on(pg::run_statement(profile, nullptr, conn, exec, RunOptions{}, kQuery));
  });
}

std::optional<double> peer_psql(const std::string& url) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return std::nullopt;
  const auto& [profile, password] = *parsed;
  return time_command(
      {"psql", "-X", "-At", "-o", "/dev/null", "-h", profile.host, "-p", std::to_string(profile.port), "-U",
       profile.user, "-d", profile.database.empty() ? "postgres" : profile.database, "-c", kQuery},
      {"PGPASSWORD=" + password, "PGSSLMODE=disable"});
}

}  // namespace fetch_bench
