// The MariaDB half of the fetch benchmark.

#include <mysql.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "engines.hpp"
#include "measure.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace fetch_bench {

namespace {

using namespace tavix_core;

// Closes the handle on every early return of the functions below; unique_ptr doesn't call it for a
// null handle.
struct MysqlCloser {
  void operator()(MYSQL* m) const noexcept { mysql_close(m); }
};
using Conn = std::unique_ptr<MYSQL, MysqlCloser>;

// A Connector/C connection without TLS, as every side of the bench runs.
Conn connect(const std::string& url, const std::string& database) {
  auto parsed = config::ConnectionConfig::from_url(url);
  if (!parsed.ok()) return nullptr;
  // References into `parsed`, which therefore has to outlive their use.
  const auto& [profile, password] = *parsed;
  Conn m(mysql_init(nullptr));
  if (!m) return nullptr;
  my_bool no = 0;
  // Options count only when set before mysql_real_connect.
  mysql_optionsv(m.get(), MYSQL_OPT_SSL_ENFORCE, &no);
  mysql_optionsv(m.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &no);
  if (!mysql_real_connect(m.get(), profile.host.c_str(), profile.user.c_str(), password.c_str(), database.c_str(),
                          profile.port, nullptr, 0)) {
    // The message belongs to the handle, so it is printed before the return closes it.
    std::fprintf(stderr, "[fetch] mariadb: %s\n", mysql_error(m.get()));
    return nullptr;
  }
  return m;
}

bool run(MYSQL* m, const std::string& sql) {
  if (mysql_real_query(m, sql.data(), sql.size()) == 0) {
    // A pending result must be taken off the connection before the next statement can run on it;
    // statements without rows give null here.
    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
    return true;
  }
  std::fprintf(stderr, "[fetch] mariadb: %s\n", mysql_error(m));
  return false;
}

// Stores the whole result, because mysql_num_rows knows the full count only then. A failed query
// counts as no rows and prints nothing.
bool has_rows(MYSQL* m, const std::string& sql) {
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) return false;
  MYSQL_RES* r = mysql_store_result(m);
  const bool yes = r && mysql_num_rows(r) > 0;
  if (r) mysql_free_result(r);
  return yes;
}

}  // namespace

// The same ten expressions that fill the stored table, computed here during the fetch from
// MariaDB's sequence table. Row 10 gives 70, name-10, 15, 00000010 and a NULL in the last column.
// Short runs append a LIMIT clause to this text, so it must end where one may follow.
const char* const kMysqlComputed =
    "SELECT seq, seq * 7 % 1000, CONCAT('name-', seq), MD5(seq),"
    " TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND,"
    " DATE '2024-01-01' + INTERVAL (seq % 365) DAY,"
    " CAST(seq / 7 AS DECIMAL(14,4)), seq * 1.5e0, LPAD(seq, 8, '0'),"
    " IF(seq % 10 = 0, NULL, seq % 97)"
    " FROM seq_1_to_1000000";

namespace {

// A stored table: created by `create` (a format with the table's name) and
// filled by `fill` (the name, then the rows) unless it is there.
std::optional<std::string> ensure_table(const std::string& url, const std::string& table, const char* create,
                                        const char* fill, std::size_t rows) {
  Conn m = connect(url, "");
  // The database has to exist before it can be selected, and the unqualified table names below
  // rely on that selection.
  if (!m || !run(m.get(), ::fmt::format("CREATE DATABASE IF NOT EXISTS {}", kStoredDatabase)) ||
      mysql_select_db(m.get(), kStoredDatabase) != 0) {
    return std::nullopt;
  }
  const std::string exists =
      ::fmt::format("SELECT 1 FROM information_schema.tables WHERE table_schema = '{}' AND table_name = '{}'",
                    kStoredDatabase, table);
  // Only the name is checked. A table loaded earlier is used as it stands, so a change to `create`
  // or `fill` takes effect only once the old table is dropped.
  if (has_rows(m.get(), exists)) return table;
  // Loaded under a name of this process, then renamed: a table under the
  // final name is always complete.
  std::printf("mariadb: loading %s.%s once (kept for later runs)\n", kStoredDatabase, table.c_str());
  const std::string loading = ::fmt::format("{}_loading_{}", table, getpid());
  // The patterns arrive as parameters, so fmt parses them at run time: `create` takes the name,
  // `fill` the name and then the row count. A literal brace in either would have to be doubled.
  const bool loaded = run(m.get(), ::fmt::format(::fmt::runtime(create), loading)) &&
                      run(m.get(), ::fmt::format(::fmt::runtime(fill), loading, rows));
  if (!loaded) {
    run(m.get(), ::fmt::format("DROP TABLE IF EXISTS {}", loading));
    return std::nullopt;
  }
  if (!run(m.get(), ::fmt::format("RENAME TABLE {} TO {}", loading, table))) {
    run(m.get(), ::fmt::format("DROP TABLE IF EXISTS {}", loading));
    // The rename also fails when another process has put its own table under the final name
    // meanwhile. This one's copy is dropped and the other's used, if it is there.
    if (!has_rows(m.get(), exists)) return std::nullopt;
  }
  return table;
}

}  // namespace

std::optional<std::string> ensure_stored_mysql(const std::string& url, std::size_t rows) {
  // The row count is part of the name, so the tables of 1,000,000 and 4,000,000 rows stand side by
  // side. LPAD cuts numbers longer than 8 digits, which neither size reaches.
  return ensure_table(url, ::fmt::format("rows_{}", rows),
                      "CREATE TABLE {} (id BIGINT NOT NULL PRIMARY KEY, k INT NOT NULL, name VARCHAR(32) NOT NULL, "
                      "hash CHAR(32) NOT NULL, ts DATETIME NOT NULL, day DATE NOT NULL, amount DECIMAL(14,4) NOT "
                      "NULL, ratio DOUBLE NOT NULL, pad VARCHAR(8) NOT NULL, sometimes INT NULL) ENGINE=InnoDB",
                      "INSERT INTO {} SELECT seq, seq * 7 % 1000, CONCAT('name-', seq), MD5(seq), TIMESTAMP "
                      "'2024-01-01 00:00:00' + INTERVAL seq SECOND, DATE '2024-01-01' + INTERVAL (seq % 365) DAY, "
                      "CAST(seq / 7 AS DECIMAL(14,4)), seq * 1.5e0, LPAD(seq, 8, '0'), IF(seq % 10 = 0, NULL, seq % "
                      "97) FROM seq_1_to_{}",
                      rows);
}

// The mixed table: bigint, numeric, float, short and 512-byte text,
// timestamps, json, binary and NULLs.
std::optional<std::string> ensure_mixed_mysql(const std::string& url, std::size_t rows) {
  // MD5 gives 32 hex digits: repeated 16 times they fill the 512 characters of `body`, and unhexed
  // they are the 16 bytes of `blob_`. Every fifth row has a NULL in `sometimes`; row 15 gets
  // tag-2, ok false and NULL.
  return ensure_table(url, ::fmt::format("mixed_{}", rows),
                      "CREATE TABLE {} (id BIGINT NOT NULL PRIMARY KEY, amount DECIMAL(14,4) NOT NULL, ratio DOUBLE "
                      "NOT NULL, name VARCHAR(32) NOT NULL, body VARCHAR(512) NOT NULL, ts DATETIME NOT NULL, tstz "
                      "TIMESTAMP NOT NULL, doc JSON NOT NULL, blob_ VARBINARY(16) NOT NULL, sometimes VARCHAR(32) "
                      "NULL) ENGINE=InnoDB",
                      "INSERT INTO {} SELECT seq, CAST(seq / 7 AS DECIMAL(14,4)), seq * 1.5e0, CONCAT('name-', seq), "
                      "REPEAT(MD5(seq), 16), TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND, TIMESTAMP "
                      "'2024-01-01 00:00:00' + INTERVAL seq MINUTE, JSON_OBJECT('id', seq, 'tag', CONCAT('tag-', seq "
                      "% 13), 'ok', seq % 2 = 0), UNHEX(MD5(seq)), IF(seq % 5 = 0, NULL, CONCAT('maybe-', seq)) FROM "
                      "seq_1_to_{}",
                      rows);
}

std::optional<Run> fetch_mysql(const Work& w, bool measure_memory) {
  auto parsed = config::ConnectionConfig::from_url(w.url);
  if (!parsed.ok()) return std::nullopt;
  auto [profile, password] = std::move(*parsed);
  if (!over_tls()) profile.ssl_mode = config::SslMode::Disable;  // as the peers run it
  auto pool = driver::mysql::Pool::create(profile, password);
  // Opened before measure() starts its clock, so connecting and logging in are not part of the
  // cost.
  auto opened = block_on(driver::mysql::open_conn(pool, w.database));
  if (!succeeded(opened)) return std::nullopt;
  driver::mysql::OpenedConn c = std::move(**opened);

  // `profile` is a structured binding, hence the named capture by reference. The references stay
  // valid because measure() calls this before it returns.
  return measure(measure_memory, [&, &profile = profile](const std::shared_ptr<Execution>& exec) {
    return block_on(driver::mysql::run_statement(c.conn, w.query, profile, nullptr, pool, exec, RunOptions{}, c.id));
  });
}

std::optional<std::size_t> raw_mysql(const Work& w, CellKeeper* kept, Cost& cost) {
  Conn m = connect(w.url, w.database);
  if (!m) return std::nullopt;
  // Starts on the open connection; the cost covers the query, every row and freeing the result.
  const CostMeter meter;
  if (mysql_real_query(m.get(), w.query.data(), w.query.size()) != 0) return std::nullopt;
  // Streams rows from the server instead of buffering them all first, so the loop has to run to
  // the last row.
  MYSQL_RES* res = mysql_use_result(m.get());
  if (!res) return std::nullopt;
  const unsigned n = mysql_num_fields(res);
  std::size_t rows = 0;
  std::size_t touched = 0;
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    ++rows;
    // The lengths hold for the current row only, so they are fetched anew each time. They are
    // needed because binary values may contain zero bytes.
    const unsigned long* len = mysql_fetch_lengths(res);
    for (unsigned i = 0; i < n; ++i) {
      // A null pointer is SQL NULL, while an empty string has a pointer and length 0. Adding the
      // length and first byte makes the loop read each value.
      if (row[i]) touched += len[i] + static_cast<unsigned char>(*row[i]);
      if (!kept) continue;
      if (row[i]) {
        kept->add(row[i], len[i]);
      } else {
        kept->add_null();
      }
    }
  }
  // mysql_fetch_row returns null both at the end and on an error; only the error number tells them
  // apart.
  const bool ok = mysql_errno(m.get()) == 0;
  mysql_free_result(res);
  cost = meter.finish();
  // A result with no rows, or with nothing but NULLs and empty values, also counts as failed.
  if (!ok || touched == 0) return std::nullopt;
  return rows;
}

std::optional<Cost> cli_mariadb(const Work& w) {
  auto parsed = config::ConnectionConfig::from_url(w.url);
  if (!parsed.ok()) return std::nullopt;
  const auto& [profile, password] = *parsed;
  // --no-defaults must come first to be honoured, and keeps option files from changing the run.
  // --quick prints rows as they arrive instead of caching the result. The password goes through
  // the environment, which keeps it out of the argument list.
  return time_command({"mariadb", "--no-defaults", "--skip-ssl", "--quick", "-B", "-h", profile.host, "-P",
                       std::to_string(profile.port), "-u", profile.user, "-D", w.database, "-e", w.query},
                      {"MYSQL_PWD=" + password});
}

}  // namespace fetch_bench
