// Short-lived MySQL connections of the backup engine.

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <charconv>

#include "mariadb_calls.hpp"
#include "tavix/backup/db.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::db {

// Owns one MYSQL client object and closes it on destruction. A null m is allowed, so a handle
// whose mysql_init failed can be dropped like any other.
struct Connection::Handle {
  MYSQL* m = nullptr;
  ~Handle() {
    if (m) mysql_close(m);
  }
};

Connection::Connection(std::unique_ptr<Handle> h, sql::ValueQuoting quoting) : h_(std::move(h)), quoting_(quoting) {}
// Defined here, where Handle is a complete type, because destroying the unique_ptr needs the full
// definition.
Connection::~Connection() = default;

// The quoting rules were taken from this connection's sql_mode when it was opened, so a literal
// belongs in statements sent over the same connection.
std::string Connection::literal(std::string_view value) const {
  return sql::quote_value_for(Driver::Mysql, value, quoting_);
}

namespace {

using Clock = std::chrono::steady_clock;

// Reads the error kept in the client object, so it has to run before another call on m replaces
// it.
Error query_error(MYSQL* m) {
  return from_mysql_error(MysqlErrorShape::from_errno(mysql_errno(m), mysql_sqlstate(m), mysql_error(m)));
}

// Waits for what a non-blocking call asked for, at most until the deadline.
// Returns the events that happened, or 0 when time ran out.
int wait_for(MYSQL* m, int status, Clock::time_point deadline) {
  // The cast drops fractions, so 0.6 ms left becomes 0 and counts as time run out.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  pollfd p{mysql_get_socket(m), 0, 0};
  if (status & MYSQL_WAIT_READ) p.events |= POLLIN;
  if (status & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
  if (status & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
  int timeout = static_cast<int>(left);
  bool own_limit = false;  // the library's limit (0: none) comes first
  if (status & MYSQL_WAIT_TIMEOUT) {
    // The shorter limit wins, and own_limit remembers which one it was. With 1200 ms left, a
    // library limit of 500 polls for 500 ms, while one of 3000 leaves the timeout at 1200.
    if (const unsigned own = mysql_get_timeout_value_ms(m); own > 0 && static_cast<long long>(own) < left) {
      timeout = static_cast<int>(own);
      own_limit = true;
    }
  }
  const int n = ::poll(&p, 1, timeout);
  if (n < 0) return MYSQL_WAIT_TIMEOUT;  // let the library see its own error
  // Running into the library's own limit is reported back as an event, so the library can act on
  // it; running into the deadline gives 0, which makes the callers give up.
  if (n == 0) return own_limit ? MYSQL_WAIT_TIMEOUT : 0;
  int events = 0;
  // A hang-up or socket error counts as readable: the library then tries to read and meets the
  // error itself. Left out, events could be 0 and a broken connection would look like a time-out.
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) events |= MYSQL_WAIT_READ;
  if (p.revents & POLLOUT) events |= MYSQL_WAIT_WRITE;
  if (p.revents & POLLPRI) events |= MYSQL_WAIT_EXCEPT;
  return events;
}

// A statement within the deadline; none on time-out, else the query's status.
std::optional<int> query_until(MYSQL* m, std::string_view sql, Clock::time_point deadline) {
  // A non-zero status means the library is still waiting for the socket; err holds the query's
  // outcome only once status is 0. After a time-out the statement is left half done, so m must not
  // be used for another one. The callers in open return at that point, which closes it.
  int err = 0;
  int status = mysql_real_query_start(&err, m, sql.data(), sql.size());
  while (status) {
    const int events = wait_for(m, status, deadline);
    if (events == 0) return std::nullopt;
    status = mysql_real_query_cont(&err, m, events);
  }
  return err;
}

// What open hands to connect. sql_mode stays empty when the server's answer had no row or a NULL
// in it.
struct Opened {
  std::unique_ptr<Connection::Handle> handle;
  std::optional<std::string> sql_mode;
};

// Blocks the calling thread, so connect runs it through run_blocking. A single deadline covers the
// connection and both statements after it: with a limit of 10 s, a connection that took 7 s leaves
// 3 s for the rest. Statements sent later through run_strings are not bound by it.
Result<Opened> open(const types::Credentials& c, std::chrono::milliseconds limit) {
  if (!connector_loaded()) return Error::friendly(kConnectorMissingText);
  const auto deadline = Clock::now() + limit;
  const auto& p = c.profile;
  const std::string timed_out = fmt::format("Timed out connecting to {}:{}", p.host, p.port);
  // The handle owns the client object from the start, so each early return below closes it.
  auto h = std::make_unique<Connection::Handle>();
  h->m = mysql_init(nullptr);
  MYSQL* m = h->m;
  if (!m) return Error::io("Couldn't create a MySQL client (out of memory)");
  // The options must be set before mysql_real_connect_start, which is where they take effect.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Turns off LOAD DATA LOCAL, through which a server can ask the client for the contents of a
  // local file.
  unsigned local_infile = 0;
  mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &local_infile);
  // The option takes whole seconds, so the limit is rounded up and is at least 1: 1500 ms gives 2,
  // 0 ms gives 1. Rounding down would let the library give up before the deadline.
  const unsigned seconds = static_cast<unsigned>(std::max<long long>(1, (limit.count() + 999) / 1000));
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
  // Needed for the _start and _cont calls; the 0 asks for the default stack size.
  mysql_optionsv(m, MYSQL_OPT_NONBLOCK, 0);
  // With TLS on, the connection must be encrypted and the server's certificate must check out
  // against the system's CA file; otherwise connecting fails.
  if (p.tls) {
    my_bool on = 1;
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    const std::string ca = system_ca_file();
    mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.c_str());
  }
  MYSQL* ret = nullptr;
  int status = mysql_real_connect_start(&ret, m, p.host.c_str(), p.user.c_str(), c.password.c_str(), nullptr, p.port,
                                        nullptr, 0);
  while (status) {
    const int events = wait_for(m, status, deadline);
    if (events == 0) return Error::io(timed_out);
    status = mysql_real_connect_cont(&ret, m, events);
  }
  if (!ret) {
    // A failure that arrives once the deadline has passed is worded as a time-out, like the one in
    // the loop.
    if (Clock::now() >= deadline) return Error::io(timed_out);
    return Error::io(mysql_error(m));
  }
  // Keep-alive probes let a dead peer be noticed while the connection is idle. The results are
  // ignored because the connection works without them. The name of the idle-time option differs
  // between platforms, hence the two branches.
  const int fd = static_cast<int>(mysql_get_socket(m));
  int yes = 1, idle = kKeepAliveSeconds;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof yes);
#ifdef TCP_KEEPIDLE
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
#elif defined(TCP_KEEPALIVE)
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPALIVE, &idle, sizeof idle);
#endif
  // Sets the session's client, connection and result character sets in one statement.
  auto names = query_until(m, "SET NAMES utf8mb4", deadline);
  if (!names) return Error::io(timed_out);
  if (*names) return Error::io(mysql_error(m));
  // The literal rules follow the server's sql_mode (NO_BACKSLASH_ESCAPES).
  auto mode = query_until(m, "SELECT @@sql_mode", deadline);
  if (!mode) return Error::io(timed_out);
  if (*mode) return Error::io(mysql_error(m));
  Opened out;
  // The result has to be fetched before the connection can take its next statement. The row's
  // memory belongs to res, so the text is copied out before the result is freed.
  if (MYSQL_RES* res = mysql_store_result(m)) {
    if (MYSQL_ROW row = mysql_fetch_row(res); row && row[0]) out.sql_mode = row[0];
    mysql_free_result(res);
  }
  out.handle = std::move(h);
  return out;
}

// Runs one statement, blocking, and returns its rows as text cells. The whole result is held in
// memory.
Result<std::vector<Row>> run_strings(Connection& conn, const std::string& sql) {
  MYSQL* m = conn.handle().m;
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) return query_error(m);
  std::vector<Row> rows;
  MYSQL_RES* res = mysql_store_result(m);
  if (!res) {
    // No result set has two meanings: with a field count of 0 the statement yields no columns,
    // which is a success without rows; otherwise fetching the result failed.
    if (mysql_field_count(m) != 0) return query_error(m);
    return rows;
  }
  const unsigned columns = mysql_num_fields(res);
  while (MYSQL_ROW r = mysql_fetch_row(res)) {
    // The lengths hold for the current row only. They are needed because a cell may contain NUL
    // bytes, at which a plain C string would end.
    const unsigned long* lengths = mysql_fetch_lengths(res);
    Row row;
    row.reserve(columns);
    for (unsigned i = 0; i < columns; ++i) {
      // An SQL NULL becomes an empty optional, which keeps it distinct from an empty text.
      if (!r[i])
        row.emplace_back();
      else
        row.emplace_back(chars::utf8_lossy(std::string_view(r[i], lengths[i])));
    }
    rows.push_back(std::move(row));
  }
  mysql_free_result(res);
  return rows;
}

}  // namespace

// Opens a connection off the calling coroutine's thread. The credentials are moved into the
// closure, so the work does not depend on the caller's copy.
asio::awaitable<Result<std::shared_ptr<Connection>>> connect(types::Credentials credentials,
                                                             std::chrono::milliseconds limit) {
  auto call = [credentials = std::move(credentials), limit]() -> Result<std::shared_ptr<Connection>> {
    TAVIX_TRY_ASSIGN(opened, open(credentials, limit));
    // Without a known sql_mode the default quoting applies.
    const sql::ValueQuoting quoting =
        opened.sql_mode ? sql::value_quoting_from_sql_mode(*opened.sql_mode) : sql::ValueQuoting{};
    return std::make_shared<Connection>(std::move(opened.handle), quoting);
  };
  co_return co_await run_blocking(std::move(call));
}

// The closure holds its own reference to conn, so the connection stays open until the statement is
// done even if the caller lets go of it.
asio::awaitable<Result<std::vector<Row>>> strings(std::shared_ptr<Connection> conn, std::string sql) {
  auto call = [conn = std::move(conn), sql = std::move(sql)] { return run_strings(*conn, sql); };
  co_return co_await run_blocking(std::move(call));
}

// Fetches all rows and keeps the first. A result without rows is not an error but gives a Row
// without cells, so callers must check the size before indexing.
asio::awaitable<Result<Row>> one(std::shared_ptr<Connection> conn, std::string sql) {
  auto rows = co_await strings(std::move(conn), std::move(sql));
  if (!rows.ok()) co_return rows.error();
  if (rows->empty()) co_return Row{};
  co_return std::move(rows->front());
}

// Reads a count from a text cell, with 0 for whatever is not a plain decimal number. "+12" gives
// 12; NULL, "", "-3" and "1.5" give 0, and so does a number too large for 64 bits.
std::uint64_t parse_count(const std::optional<std::string>& cell) {
  if (!cell) return 0;
  std::string_view s = *cell;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() ? n : 0;
}

// Expects the column order of the query in schemas: name, tables, rows, bytes. Cells a row lacks
// become an empty name or 0.
std::vector<SchemaSize> sizes_of(const std::vector<Row>& rows) {
  std::vector<SchemaSize> out;
  out.reserve(rows.size());
  for (const Row& r : rows) {
    SchemaSize s;
    s.name = !r.empty() && r[0] ? *r[0] : std::string();
    s.is_system = is_system_schema(s.name);
    s.tables = r.size() > 1 ? parse_count(r[1]) : 0;
    s.rows = r.size() > 2 ? parse_count(r[2]) : 0;
    s.bytes = r.size() > 3 ? parse_count(r[3]) : 0;
    out.push_back(std::move(s));
  }
  return out;
}

asio::awaitable<Result<std::vector<SchemaSize>>> schemas(types::Credentials credentials) {
  auto conn = co_await connect(std::move(credentials));
  if (!conn.ok()) co_return conn.error();
  // The table type is tested in the join and not in a WHERE, which keeps schemas without base
  // tables in the result. COUNT(T.TABLE_NAME) skips the NULL such a schema gets from the join and
  // gives 0, where COUNT(*) would give 1.
  auto rows = co_await strings(*conn,
                               "SELECT S.SCHEMA_NAME, COUNT(T.TABLE_NAME), COALESCE(SUM(T.TABLE_ROWS),0), "
                               "COALESCE(SUM(T.DATA_LENGTH + T.INDEX_LENGTH),0) FROM information_schema.SCHEMATA S "
                               "LEFT JOIN information_schema.TABLES T ON T.TABLE_SCHEMA = S.SCHEMA_NAME AND "
                               "T.TABLE_TYPE = 'BASE TABLE' GROUP BY S.SCHEMA_NAME ORDER BY S.SCHEMA_NAME");
  if (!rows.ok()) co_return rows.error();
  // mysql_close sends the quit command; its outcome does not matter.
  auto close = [conn = std::move(conn).value()]() mutable { conn.reset(); };
  // Closing talks to the server and may block, so the last reference is dropped on the blocking
  // side.
  co_await run_blocking(std::move(close));
  co_return sizes_of(*rows);
}

asio::awaitable<Result<std::vector<TableSize>>> tables(types::Credentials credentials, std::string schema) {
  auto conn = co_await connect(std::move(credentials));
  if (!conn.ok()) co_return conn.error();
  // Built after connecting because the literal follows the server's sql_mode. Largest tables come
  // first, equal sizes by name.
  std::string sql = fmt::format(
      "SELECT TABLE_NAME, COALESCE(TABLE_ROWS,0), COALESCE(DATA_LENGTH + INDEX_LENGTH,0), COALESCE(ENGINE,'') FROM "
      "information_schema.TABLES WHERE TABLE_SCHEMA = {} AND TABLE_TYPE = 'BASE TABLE' ORDER BY DATA_LENGTH + "
      "INDEX_LENGTH DESC, TABLE_NAME",
      (*conn)->literal(schema));
  auto rows = co_await strings(*conn, std::move(sql));
  if (!rows.ok()) co_return rows.error();
  // The rows own their texts, so the connection can go before they are read.
  auto close = [conn = std::move(conn).value()]() mutable { conn.reset(); };
  co_await run_blocking(std::move(close));
  std::vector<TableSize> out;
  out.reserve(rows->size());
  for (auto& r : *rows) {
    TableSize t;
    if (r.size() > 0 && r[0]) t.name = std::move(*r[0]);
    if (r.size() > 1) t.rows = parse_count(r[1]);
    if (r.size() > 2) t.bytes = parse_count(r[2]);
    if (r.size() > 3 && r[3]) t.engine = std::move(*r[3]);
    out.push_back(std::move(t));
  }
  co_return out;
}

// Works on the caller's connection and leaves it open. The query has no ORDER BY, so the order of
// the names is up to the server.
asio::awaitable<Result<std::vector<std::string>>> base_tables(std::shared_ptr<Connection> conn, std::string schema) {
  // The literal must be made before conn is moved into strings below.
  std::string sql = fmt::format(
      "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = {} AND TABLE_TYPE = 'BASE TABLE'",
      conn->literal(schema));
  auto rows = co_await strings(std::move(conn), std::move(sql));
  if (!rows.ok()) co_return rows.error();
  std::vector<std::string> out;
  for (auto& r : *rows)
    if (!r.empty() && r[0]) out.push_back(std::move(*r[0]));
  co_return out;
}

}  // namespace tavix_core::backup::db
