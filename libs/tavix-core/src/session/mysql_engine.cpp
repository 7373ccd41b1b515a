// MySQL and MariaDB sessions and consoles on driver/mysql.

#include <chrono>
#include <utility>

#include "engine.hpp"
#include "tavix/driver/mysql.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/server_queries.hpp"

namespace tavix_core::session_engine {
namespace {

namespace my = driver::mysql;

// std::get throws std::bad_variant_access when the session holds another engine's pool, so these
// functions may run on MySQL sessions only. The returned copy shares ownership, which keeps the
// pool alive while a caller is suspended.
std::shared_ptr<my::Pool> pool_of(Session& session) { return std::get<std::shared_ptr<my::Pool>>(session.pool()); }

// Shares ownership too: the connection lives through a suspended call even if the caller's variant
// is given another value meanwhile.
std::shared_ptr<my::Connection> conn_of(driver::Conn& conn) { return std::get<std::shared_ptr<my::Connection>>(conn); }

asio::awaitable<Result<Connected>> connect(const config::ConnectionConfig& profile, std::string password) {
  auto connected = co_await my::connect(profile, std::move(password));
  if (!connected.ok()) co_return std::move(connected).error();
  // The pool and version are moved out of the driver's answer, so `connected` must not be read
  // after this line.
  Connected out{driver::Pool(std::move(connected->pool)), std::move(connected->version), connected->quoting};
  co_return out;
}

asio::awaitable<Result<DedicatedConn>> open_conn(Session& session, std::optional<std::string> database) {
  // No database and an empty name both reach the driver as an empty string, so it can't tell the
  // two apart.
  auto opened = co_await my::open_conn(pool_of(session), database.value_or(std::string()));
  if (!opened.ok()) co_return std::move(opened).error();
  // The same id goes into the result and into the cancel handle. For connection 57 the handle
  // holds 57, and cancel() later passes that number to Session::kill.
  const std::uint32_t id = opened->id;
  DedicatedConn out{driver::Conn(std::move(opened->conn)), std::move(opened->database), id,
                    driver::CancelHandle(driver::MysqlCancel{id})};
  co_return out;
}

// Borrowing is part of the probe: when no connection can be had, that error is the ping's answer.
asio::awaitable<Status> ping(Session& session) {
  auto conn = co_await my::conn(pool_of(session));
  if (!conn.ok()) co_return std::move(conn).error();
  co_return co_await my::ping(std::move(conn).value());
}

// A connection never used goes back to the pool without a reset.
asio::awaitable<std::optional<std::string>> password(Session& session) {
  // The password is read off a borrowed connection. A failed borrow gives nullopt, just as an
  // empty password does, so the caller can't learn the reason from the result.
  auto conn = co_await my::conn(pool_of(session));
  if (!conn.ok()) co_return std::nullopt;
  std::string given = (*conn)->password();
  if (given.empty()) co_return std::nullopt;
  co_return given;
}

asio::awaitable<void> disconnect(Session& session) {
  // close() is a plain call and nothing here suspends. The co_return below is still needed, as it
  // is what makes this function a coroutine.
  pool_of(session)->close();
  co_return;
}

// The statement kind plays no part for MySQL and stays unnamed. The pool travels along with the
// connection the statement runs on, and `server_id` is that connection's number on the server.
asio::awaitable<Status> run_statement(Session& session, driver::Conn& conn, std::string text,
                                      std::shared_ptr<Execution> exec, RunOptions options, std::uint32_t server_id,
                                      sql::Kind) {
  co_return co_await my::run_statement(conn_of(conn), std::move(text), session.config(), session.history(),
                                       pool_of(session), std::move(exec), options, server_id);
}

// Takes the statements as a list that is already split, and hands `prepare` on to the driver. Only
// the MySQL table fills this entry; the PostgreSQL one leaves it at its default.
asio::awaitable<driver::StatementsRun> run_statements(Session& session, driver::Conn& conn,
                                                      std::vector<std::string> statements,
                                                      std::shared_ptr<Execution> exec, RunOptions options,
                                                      std::uint32_t server_id, driver::PrepareFn prepare) {
  co_return co_await my::run_statements(conn_of(conn), std::move(statements), session.config(), session.history(),
                                        pool_of(session), std::move(exec), options, server_id, std::move(prepare));
}

asio::awaitable<Result<std::optional<sql::ValueQuoting>>> guard(driver::Conn& conn, bool read_only) {
  // On success the driver answers with the connection's SQL mode. It decides how values must be
  // quoted, so the quoting belongs to this connection and not to the whole session.
  auto mode = co_await my::guard(conn_of(conn), read_only);
  if (!mode.ok()) co_return std::move(mode).error();
  // A success holds a quoting here in every case, while the PostgreSQL guard may succeed with an
  // empty optional.
  co_return std::optional<sql::ValueQuoting>(sql::value_quoting_from_sql_mode(*mode));
}

asio::awaitable<bool> alive(driver::Conn& conn) {
  // Costs a round trip to the server, and any error counts as dead. The PostgreSQL version only
  // looks at the state of its local link.
  auto pinged = co_await my::ping(conn_of(conn));
  co_return pinged.ok();
}

asio::awaitable<Result<std::optional<std::string>>> first_cell(driver::Conn& conn, std::string query) {
  auto rows = co_await my::query_text(conn_of(conn), std::move(query));
  if (!rows.ok()) co_return std::move(rows).error();
  // The size checks must come before the indexing below. No row, a row without cells and an SQL
  // NULL in the first cell all end as an empty optional, so a caller can't tell them apart.
  if (rows->rows.empty() || rows->rows[0].empty()) co_return std::optional<std::string>();
  co_return rows->rows[0][0];
}

asio::awaitable<Status> select_database(driver::Conn& conn, std::string name) {
  // USE changes the state of this one connection, so later statements on it resolve unqualified
  // names in the new database. The name is quoted by mysql_use_statement, so it must arrive
  // unquoted.
  co_return co_await my::exec(conn_of(conn), mysql_use_statement(name));
}

// On a connection of its own in the database; it goes back to the pool
// (reset there) when the rows are in or the query failed.
asio::awaitable<Result<driver::TextRows>> query_text(Session& session, std::string database, std::string query) {
  // The database is chosen while the connection is opened, so the query itself may use unqualified
  // table names.
  auto opened = co_await my::open_conn(pool_of(session), std::move(database));
  if (!opened.ok()) co_return std::move(opened).error();
  // Moving the connection into the call leaves no second owner in this frame that could hold it
  // back after the rows are in.
  co_return co_await my::query_text(std::move(opened->conn), std::move(query));
}

// The table reference is qualified, so any pooled connection will do.
asio::awaitable<Result<std::uint64_t>> count(Session& session, std::string, std::string query) {
  auto conn = co_await my::conn(pool_of(session));
  if (!conn.ok()) co_return std::move(conn).error();
  auto rows = co_await my::query_text(std::move(conn).value(), std::move(query));
  if (!rows.ok()) co_return std::move(rows).error();
  // The query is expected to yield one number, as "SELECT COUNT(*)" does: row 0, column 0.
  co_return rows->n(0, 0);
}

// Any pooled connection: the server-wide reads leave nothing on the session
// to reset.
asio::awaitable<Status> pooled_rows(Session& session, std::string query, driver::TextRowSink sink) {
  co_return co_await my::read_pooled(pool_of(session), std::move(query), std::move(sink));
}

asio::awaitable<Status> kill(Session& session, std::uint64_t id, bool terminate) {
  co_return co_await my::kill(pool_of(session), id, terminate);
}

// "KILL QUERY" that reaches the server before the statement has started
// does nothing, and the runner waits for the statement to end: repeat the
// kill until the run lets go of the statement (or about 10 s have passed).
asio::awaitable<void> cancel(std::shared_ptr<Session> session, driver::CancelHandle handle, CancelToken ended) {
  // get_if gives null for a handle of another engine, and the call then ends without a kill.
  auto* mysql = std::get_if<driver::MysqlCancel>(&handle);
  if (!mysql) co_return;
  // The waits add up to 40 x 250 ms = 10 s, plus the time the kills take. If the statement starts
  // 300 ms after the first kill, the kills at about 0 and 250 ms miss it and the one at about 500
  // ms ends it.
  for (int attempt = 0; attempt < 40; ++attempt) {
    (void)co_await session->kill(mysql->connection_id, false);
    // A false result means `ended` has fired. Stopping then matters: the kill names a connection,
    // not a statement, so a late one would hit whatever runs there next.
    if (!co_await sleep_or_cancel(std::chrono::milliseconds(250), ended)) break;
  }
}

// The runner returns only once the statement has ended.
asio::awaitable<void> after_stop(std::shared_ptr<Session>, driver::CancelHandle) { co_return; }

// The name comes back unchanged, even when empty; the profile's database is not filled in as it is
// for PostgreSQL.
std::string database_for(const Session&, std::string given) { return given; }

// Throws std::bad_variant_access if the lease holds another engine's connection.
std::shared_ptr<my::Connection> lent_of(Lease& lease) {
  return std::get<std::shared_ptr<my::Connection>>(lease.conn());
}

// MySQL statements name their database: any pooled connection serves.
asio::awaitable<Result<driver::Pooled>> lend(Session& session, const std::string&) {
  auto conn = co_await my::conn(pool_of(session));
  if (!conn.ok()) co_return std::move(conn).error();
  co_return driver::Pooled(std::move(conn).value());
}

// Nothing to do by hand: driver::Pooled holds a shared_ptr, and dropping it gives up the loan.
void release(driver::Pooled&) {}

asio::awaitable<Result<std::uint64_t>> lease_exec(Lease& lease, std::string sql) {
  co_return co_await my::exec_affected(lent_of(lease), std::move(sql));
}

asio::awaitable<Result<driver::TextRows>> lease_rows(Lease& lease, std::string sql) {
  co_return co_await my::query_text(lent_of(lease), std::move(sql));
}

asio::awaitable<Result<std::vector<driver::TextRows>>> lease_sets(Lease& lease, std::string sql) {
  // A success yields exactly one set, even when it has no rows, so callers can loop over sets the
  // same way for both engines.
  auto rows = co_await my::query_text(lent_of(lease), std::move(sql));
  if (!rows.ok()) co_return std::move(rows).error();
  std::vector<driver::TextRows> sets;
  sets.push_back(std::move(rows).value());
  co_return sets;
}

asio::awaitable<Result<driver::TextRows>> lease_prepared(Lease& lease, std::string sql,
                                                         std::vector<std::optional<std::string>> params) {
  co_return co_await my::query_prepared(lent_of(lease), std::move(sql), std::move(params));
}

asio::awaitable<Status> lease_stream(Lease& lease, std::string sql, std::shared_ptr<Execution> exec,
                                     RunOptions options) {
  Session& s = lease.session();
  auto conn = lent_of(lease);
  // A lease brings no server id of its own, so it is read from the connection. `conn` is passed on
  // as a copy and stays owned here until the run is over.
  const std::uint32_t id = conn->id();
  co_return co_await my::run_statement(conn, std::move(sql), s.config(), s.history(), pool_of(s), std::move(exec),
                                       options, id);
}

}  // namespace

// Designated initializers must follow the order in which EngineOps declares its fields, so a new
// entry can't be put just anywhere. `stream_text` and `pooled_text` are set by the PostgreSQL
// table only and keep their defaults here.
const EngineOps kMysqlOps = {
    .connect = connect,
    .open_conn = open_conn,
    .ping = ping,
    .password = password,
    .disconnect = disconnect,
    .run_statement = run_statement,
    .guard = guard,
    .alive = alive,
    .first_cell = first_cell,
    .select_database = select_database,
    .query_text = query_text,
    .count = count,
    .pooled_rows = pooled_rows,
    .kill = kill,
    .cancel = cancel,
    .after_stop = after_stop,
    .database_for = database_for,
    .lend = lend,
    .release = release,
    .lease_exec = lease_exec,
    .lease_rows = lease_rows,
    .lease_sets = lease_sets,
    .lease_prepared = lease_prepared,
    .lease_stream = lease_stream,
    .begin_sql = "START TRANSACTION",
    .commit_sql = "COMMIT",
    .rollback_sql = "ROLLBACK",
    .run_statements = run_statements,
};

}  // namespace tavix_core::session_engine
