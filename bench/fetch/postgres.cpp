// The PostgreSQL half of the fetch benchmark.

#include <chrono>
#include <cstdio>

#include "engines.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/join_handle.hpp"
#include "tavix/session/execution.hpp"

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

// Kept between runs so the last run's memory is still resident when measured.
std::shared_ptr<Execution> g_last;

}  // namespace

std::optional<Run> fetch_postgres(const std::string& url, bool measure_memory) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return std::nullopt;
  auto [profile, password] = std::move(*parsed);
  profile.ssl_mode = config::SslMode::Disable;  // as the peer runs it
  auto pools = pg::Pools::create(pg::settings_for(profile, password), nullptr, false, profile.ssl_mode);
  auto opened = block_on(pools->open(profile.database.empty() ? "postgres" : profile.database));
  if (!opened.ok() || !opened->ok()) {
    std::fprintf(stderr, "[fetch] %s\n", opened.ok() ? opened->error().text().c_str() : opened.error().text().c_str());
    return std::nullopt;
  }
  pg::PgConn conn = std::move(**opened);

  g_last.reset();
  const double rss_before = measure_memory ? resident_bytes() : 0;
  auto exec = Execution::create();
  const auto start = std::chrono::steady_clock::now();
  auto outcome = block_on(pg::run_statement(profile, nullptr, conn, exec, RunOptions{}, kQuery));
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
