// The PostgreSQL half of the fetch benchmark.

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "engines.hpp"
#include "measure.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace fetch_bench {

namespace {

using namespace tavix_core;
namespace pg = driver::postgres;

// Ten columns: integers, text, timestamps, numerics (and a few NULLs).
constexpr const char* kColumns =
    "g AS id, g * 7 % 1000 AS k, 'name-' || g AS name, md5(g::text) AS hash,"
    " TIMESTAMP '2024-01-01 00:00:00' + g * INTERVAL '1 second' AS ts,"
    " DATE '2024-01-01' + (g % 365) AS day,"
    " (g / 7.0)::numeric(14,4) AS amount, g * 1.5::float8 AS ratio, lpad(g::text, 8, '0') AS pad,"
    " CASE WHEN g % 10 = 0 THEN NULL ELSE g % 97 END AS sometimes";

// Lets unique_ptr end a connection on every return path. libpq wants PQfinish even for a
// connection that failed to open, which is why connect wraps the pointer before it looks at the
// status.
struct ConnCloser {
  void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;

// A blocking libpq connection without TLS, as every side of the bench runs.
Conn connect(const std::string& url, const std::string& database) {
  // A URL that does not parse gives an empty Conn without a message; a refused connection prints
  // the server's reason first.
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return nullptr;
  const auto& [profile, password] = *parsed;
  // The port needs a named string: values keeps bare pointers, which must stay valid until
  // PQconnectdbParams returns.
  const std::string port = std::to_string(profile.port);
  // The two arrays pair up by index and both end in nullptr, so a new key needs its value at the
  // same place in the other.
  const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", nullptr};
  const char* values[] = {
      profile.host.c_str(), port.c_str(), profile.user.c_str(), password.c_str(), database.c_str(), "disable", nullptr};
  Conn c(PQconnectdbParams(keys, values, 0));
  // A null pointer means libpq could not allocate; any other failure is a real object that carries
  // its message. libpq ends messages with a line feed, so only the literal brings its own.
  if (!c || PQstatus(c.get()) != CONNECTION_OK) {
    std::fprintf(stderr, "[fetch] postgres: %s", c ? PQerrorMessage(c.get()) : "out of memory\n");
    return nullptr;
  }
  return c;
}

// Runs one statement and drops its rows. Both statuses count as success, so it takes commands and
// queries alike. The message belongs to the result and has to be printed before PQclear.
bool run(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  const auto status = PQresultStatus(r);
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok) std::fprintf(stderr, "[fetch] postgres: %s", PQresultErrorMessage(r));
  PQclear(r);
  return ok;
}

// A failed query answers false just like an empty one, and prints nothing, so false means "not
// seen" rather than "surely absent".
bool has_rows(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  const bool yes = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
  PQclear(r);
  return yes;
}

}  // namespace

// The same ten expressions as kColumns, computed by the server for 1,000,000 rows without a stored
// table. For g = 10 the second column is 70 and the last is NULL.
const char* const kPostgresComputed =
    "SELECT g, g * 7 % 1000, 'name-' || g, md5(g::text),"
    " TIMESTAMP '2024-01-01 00:00:00' + g * INTERVAL '1 second',"
    " DATE '2024-01-01' + (g % 365),"
    " (g / 7.0)::numeric(14,4), g * 1.5::float8, lpad(g::text, 8, '0'),"
    " CASE WHEN g % 10 = 0 THEN NULL ELSE g % 97 END"
    " FROM (SELECT generate_series(1, 1000000) AS g) s";

namespace {

// The mixed table: bigint, numeric, float, short and 512-byte text,
// timestamps, json, bytea and NULLs.
constexpr const char* kMixedColumns =
    "g::bigint AS id, (g / 7.0)::numeric(14,4) AS amount, g * 1.5::float8 AS ratio, 'name-' || g AS name,"
    " repeat(md5(g::text), 16) AS body, TIMESTAMP '2024-01-01 00:00:00' + g * INTERVAL '1 second' AS ts,"
    " TIMESTAMPTZ '2024-01-01 00:00:00+00' + g * INTERVAL '1 minute' AS tstz,"
    " json_build_object('id', g, 'tag', 'tag-' || (g % 13), 'ok', g % 2 = 0) AS doc,"
    " decode(md5(g::text), 'hex') AS blob,"
    " CASE WHEN g % 5 = 0 THEN NULL ELSE 'maybe-' || g END AS sometimes";

// Creates `table` in the stored database from `columns` over
// generate_series(1, rows) unless it is there; its name, none on failure.
std::optional<std::string> ensure_table(const std::string& url, const std::string& table, const char* columns,
                                        std::size_t rows) {
  {
    // A connection belongs to one database, so the stored one is looked up and created from
    // "postgres". The block closes this connection before the next opens.
    Conn admin = connect(url, "postgres");
    if (!admin) return std::nullopt;
    // Look, create, look again: when another process creates the database between the first two
    // steps, CREATE fails here but the second look finds it and the load goes on.
    if (!has_rows(admin.get(), ::fmt::format("SELECT 1 FROM pg_database WHERE datname = '{}'", kStoredDatabase)) &&
        !run(admin.get(), ::fmt::format("CREATE DATABASE {}", kStoredDatabase)) &&
        !has_rows(admin.get(), ::fmt::format("SELECT 1 FROM pg_database WHERE datname = '{}'", kStoredDatabase))) {
      return std::nullopt;
    }
  }
  Conn c = connect(url, kStoredDatabase);
  if (!c) return std::nullopt;
  const std::string exists = ::fmt::format("SELECT 1 FROM pg_tables WHERE tablename = '{}'", table);
  if (has_rows(c.get(), exists)) return table;
  // Loaded under a name of this process, then renamed: a table under the
  // final name is always complete.
  std::printf("postgres: loading %s.%s once (kept for later runs)\n", kStoredDatabase, table.c_str());
  // The process id keeps two loaders apart, for example rows_1000_loading_4242.
  const std::string loading = ::fmt::format("{}_loading_{}", table, getpid());
  // VACUUM cannot run inside a transaction block, so it is sent as a statement of its own, and
  // before the rename so that the final name only appears on an analyzed table.
  if (!run(c.get(),
           ::fmt::format("CREATE TABLE {} AS SELECT {} FROM generate_series(1, {}) g", loading, columns, rows)) ||
      !run(c.get(), ::fmt::format("VACUUM ANALYZE {}", loading))) {
    return std::nullopt;
  }
  // The rename fails if another process got there first. This copy is then dropped and the other
  // table, complete by the same rule, is used.
  if (!run(c.get(), ::fmt::format("ALTER TABLE {} RENAME TO {}", loading, table))) {
    run(c.get(), ::fmt::format("DROP TABLE {}", loading));
    if (!has_rows(c.get(), exists)) return std::nullopt;
  }
  return table;
}

}  // namespace

// The row count is part of the name, so each size has its own table: 1000 rows live in rows_1000.
// Changing kColumns does not rebuild a table that already exists.
std::optional<std::string> ensure_stored_postgres(const std::string& url, std::size_t rows) {
  return ensure_table(url, ::fmt::format("rows_{}", rows), kColumns, rows);
}

std::optional<std::string> ensure_mixed_postgres(const std::string& url, std::size_t rows) {
  return ensure_table(url, ::fmt::format("mixed_{}", rows), kMixedColumns, rows);
}

// Opens the connection before measure starts, so the login is not in the figure; only
// run_statement is.
std::optional<Run> fetch_postgres(const Work& w, bool measure_memory) {
  auto parsed = config::ConnectionConfig::from_url(w.url);
  if (!parsed.ok()) return std::nullopt;
  auto [profile, password] = std::move(*parsed);
  if (!over_tls()) profile.ssl_mode = config::SslMode::Disable;  // as the peers run it
  auto pools = pg::Pools::create(pg::settings_for(profile, password), nullptr, false, profile.ssl_mode);
  auto opened = block_on(pools->open(w.database));
  if (!succeeded(opened)) return std::nullopt;
  pg::PgConn conn = std::move(**opened);

  // C++17 does not let a lambda capture a structured binding, hence the named reference to
  // profile.
  return measure(measure_memory, [&, &profile = profile](const std::shared_ptr<Execution>& exec) {
    return block_on(pg::run_statement(profile, nullptr, conn, exec, RunOptions{}, w.query));
  });
}

// Reads the query row by row with bare libpq and returns the row count. kept may be null, in which
// case values are touched but not stored. The meter starts after the login.
std::optional<std::size_t> raw_postgres(const Work& w, CellKeeper* kept, Cost& cost) {
  Conn c = connect(w.url, w.database);
  if (!c) return std::nullopt;
  const CostMeter meter;
  // Single-row mode has to be set right after the send, before the first PQgetResult.
  if (!PQsendQuery(c.get(), w.query.c_str()) || !PQsetSingleRowMode(c.get())) return std::nullopt;
  std::size_t rows = 0;
  std::size_t touched = 0;
  bool ok = true;
  // Each row comes as its own result, then an empty PGRES_TUPLES_OK closes the set. An error can
  // arrive after good rows, so the loop reads on to null and ok remembers it.
  while (PGresult* r = PQgetResult(c.get())) {
    const auto status = PQresultStatus(r);
    if (status == PGRES_SINGLE_TUPLE) {
      ++rows;
      const int n = PQnfields(r);
      for (int i = 0; i < n; ++i) {
        if (PQgetisnull(r, 0, i)) {
          if (kept) kept->add_null();
          continue;
        }
        const auto length = static_cast<std::size_t>(PQgetlength(r, 0, i));
        const char* value = PQgetvalue(r, 0, i);
        // Uses the length and the first byte so that the value is really read: "name-1" adds 6 +
        // 110. An empty value is still terminated by a zero byte and adds 0.
        touched += length + static_cast<unsigned char>(*value);
        if (kept) kept->add(value, length);
      }
    } else if (status != PGRES_TUPLES_OK) {
      std::fprintf(stderr, "[fetch] postgres: %s", PQresultErrorMessage(r));
      ok = false;
    }
    PQclear(r);
  }
  cost = meter.finish();
  // A result of nothing but NULLs and empty values also counts as failed. cost is already written
  // by then.
  if (!ok || touched == 0) return std::nullopt;
  return rows;
}

std::optional<Cost> cli_psql(const Work& w) {
  auto parsed = config::ConnectionConfig::from_url(w.url);
  if (!parsed.ok()) return std::nullopt;
  const auto& [profile, password] = *parsed;
  // -X skips the user's psqlrc and -At prints bare rows. The password goes through the
  // environment, which keeps it out of the argument list.
  return time_command({"psql", "-X", "-At", "-o", "/dev/null", "-h", profile.host, "-p", std::to_string(profile.port),
                       "-U", profile.user, "-d", w.database, "-c", w.query},
                      {"PGPASSWORD=" + password, "PGSSLMODE=disable"});
}

}  // namespace fetch_bench
