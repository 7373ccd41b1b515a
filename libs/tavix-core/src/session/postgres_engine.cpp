// PostgreSQL sessions and consoles on driver/postgres.

#include <fmt/format.h>

#include <utility>

#include "engine.hpp"
#include "tavix/driver/postgres.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/server_queries.hpp"

namespace tavix_core::session_engine {
namespace {

namespace pg = driver::postgres;

// Gives a reference and no share in ownership, unlike the MySQL counterpart: the session must keep
// its pools for as long as an awaited call uses them. Throws std::bad_variant_access on another
// engine's session.
pg::Pools& pools_of(Session& session) { return *std::get<std::shared_ptr<pg::Pools>>(session.pool()); }

// The caller's driver::Conn must outlive each awaited call made with this reference.
pg::PgConn& conn_of(driver::Conn& conn) { return *std::get<std::shared_ptr<pg::PgConn>>(conn); }

// A PostgreSQL connection belongs to one database for life, so a name has to be settled before a
// connection is picked. The profile's database serves as the default.
std::string database_for(const Session& session, std::string given) {
  return pg::database_or_default(std::move(given), session.config().database);
}

asio::awaitable<Result<Connected>> connect(const config::ConnectionConfig& profile, std::string password) {
  auto connected = co_await pg::connect(profile, std::move(password));
  if (!connected.ok()) co_return std::move(connected).error();
  Connected out{driver::Pool(std::move(connected->pools)), std::move(connected->version), connected->quoting};
  co_return out;
}

asio::awaitable<Result<DedicatedConn>> open_conn(Session& session, std::optional<std::string> database) {
  // Settled before opening, so that the result below names the database really used and not the
  // empty string the caller may have passed.
  std::string name = database_for(session, database.value_or(std::string()));
  auto opened = co_await pools_of(session).open(name);
  if (!opened.ok()) co_return std::move(opened).error();
  auto conn = std::make_shared<pg::PgConn>(std::move(opened).value());
  // `conn` is copied here, not moved: the entries of a braced list are evaluated left to right,
  // and backend_pid and cancel_data still read through it. A move in the first entry would leave
  // them a null pointer.
  DedicatedConn out{driver::Conn(conn), std::move(name), conn->backend_pid,
                    driver::CancelHandle(pg::cancel_data(*conn))};
  co_return out;
}

asio::awaitable<Status> ping(Session& session) {
  // Probes the profile's own database; pools opened for other databases are not tested by this.
  co_return co_await pg::ping(pools_of(session), session.config().database);
}

asio::awaitable<std::optional<std::string>> password(Session& session) {
  // Comes from the stored settings, so no connection is borrowed and nothing can fail on the
  // network. The value is passed on as stored.
  co_return pools_of(session).settings().password;
}

asio::awaitable<void> disconnect(Session& session) {
  pools_of(session).close();
  co_return;
}

// The server id and the statement kind are ignored. Cancelling goes by the handle made in
// open_conn, not by a number given to the runner.
asio::awaitable<Status> run_statement(Session& session, driver::Conn& conn, std::string text,
                                      std::shared_ptr<Execution> exec, RunOptions options, std::uint32_t, sql::Kind) {
  co_return co_await pg::run_statement(session.config(), session.history(), conn_of(conn), std::move(exec), options,
                                       std::move(text));
}

asio::awaitable<Result<std::optional<sql::ValueQuoting>>> guard(driver::Conn& conn, bool read_only) {
  auto setting = co_await pg::guard(conn_of(conn), read_only);
  if (!setting.ok()) co_return std::move(setting).error();
  // Two layers are checked in turn: the Result above for a failed guard, and here the optional for
  // a guard that passed without reporting the setting. The second is a success with an empty
  // quoting, not an error.
  if (!*setting) co_return std::optional<sql::ValueQuoting>();
  co_return std::optional<sql::ValueQuoting>(sql::value_quoting_from_standard_strings(**setting));
}

// Whether the connection's link to its background task is still up.
asio::awaitable<bool> alive(driver::Conn& conn) { co_return !conn_of(conn).is_closed(); }

asio::awaitable<Result<std::optional<std::string>>> first_cell(driver::Conn& conn, std::string query) {
  auto messages = co_await pg::simple_query(conn_of(conn), std::move(query));
  if (!messages.ok()) co_return std::move(messages).error();
  co_return pg::first_cell(*messages);
}

// PostgreSQL switches database by reconnecting (Console::use_database).
asio::awaitable<Status> select_database(driver::Conn&, std::string) {
  // An error and not a silent success: otherwise the caller would go on running statements in the
  // old database.
  co_return Error::message("A PostgreSQL connection can't change its database");
}

asio::awaitable<Result<driver::TextRows>> query_text(Session& session, std::string database, std::string query) {
  // An empty name falls back to the profile's database through database_for; stream_text and count
  // do the same.
  co_return co_await pg::query_text(pools_of(session), database_for(session, std::move(database)), std::move(query));
}

// Rows go to `sink` and are not returned, so the result only tells whether the read succeeded. A
// caller may have been given rows before an error arrives.
asio::awaitable<Status> stream_text(Session& session, std::string database, std::string query,
                                    driver::TextRowSink sink) {
  co_return co_await pg::stream_text(pools_of(session), database_for(session, std::move(database)), std::move(query),
                                     std::move(sink));
}

// The filter is typed text: the server takes one statement only.
asio::awaitable<Result<std::uint64_t>> count(Session& session, std::string database, std::string query) {
  // count_query already turns away filters in which its own lexer finds a second statement. The
  // extended protocol makes the server refuse them as well, should the two read the text
  // differently.
  auto rows = co_await pg::query_text(pools_of(session), database_for(session, std::move(database)), std::move(query),
                                      pg::Protocol::Extended);
  if (!rows.ok()) co_return std::move(rows).error();
  co_return rows->n(0, 0);
}

asio::awaitable<Result<driver::TextRows>> pooled_text(Session& session, std::string query) {
  // The empty name stands for the profile's database, which suits server-wide reads that don't
  // depend on one.
  co_return co_await query_text(session, std::string(), std::move(query));
}

asio::awaitable<Status> kill(Session& session, std::uint64_t id, bool terminate) {
  // Goes through the pools and not through the session to be ended, whose connection may be busy
  // with its statement.
  auto rows = co_await pg::query_text(pools_of(session), session.config().database,
                                      kill_query(Driver::Postgres, id, terminate));
  if (!rows.ok()) co_return std::move(rows).error();
  // The server answers false, with only a warning, for a pid that is no backend.
  if (rows->s(0, 0) != "t")
    co_return Error::server(::fmt::format("No server session {} was found; it may have ended already.", id));
  // "t" is the text form of true. It says that the signal was sent, not that the statement or
  // session has already ended.
  co_return Status();
}

// Sends one request and ignores the token; there is no loop as for MySQL, because after_stop sends
// the second one. A handle of another engine is skipped.
asio::awaitable<void> cancel(std::shared_ptr<Session>, driver::CancelHandle handle, CancelToken) {
  if (auto* data = std::get_if<std::shared_ptr<const pg::PgCancel>>(&handle)) co_await pg::cancel(*data);
}

// The runner returns at the stop signal, and the first cancel request may
// have reached the server before the statement did (a cancel that finds
// the backend idle does nothing). The statement has been sent by now: a
// second request ends it, so the connection's next user need not wait for
// it to run out. On an idle backend it does nothing.
asio::awaitable<void> after_stop(std::shared_ptr<Session> session, driver::CancelHandle handle) {
  // The token is a mere placeholder, since cancel() above doesn't look at it.
  co_await cancel(std::move(session), std::move(handle), CancelToken());
}

// The first star goes from the shared_ptr to the pg::Pooled, the second from that to its PgConn.
// The reference holds only while the lease keeps its connection.
pg::PgConn& lent_of(Lease& lease) { return **std::get<std::shared_ptr<pg::Pooled>>(lease.conn()); }

asio::awaitable<Result<driver::Pooled>> lend(Session& session, const std::string& database) {
  // The name is used as given, with no default filled in at this step. Callers that may have an
  // empty name need database_for first.
  auto got = co_await pools_of(session).get(database);
  if (!got.ok()) co_return std::move(got).error();
  co_return driver::Pooled(std::make_shared<pg::Pooled>(std::move(got).value()));
}

// The shared_ptr made in lend() owns the loan, so destroying the driver::Pooled ends it.
void release(driver::Pooled&) {}

asio::awaitable<Result<std::uint64_t>> lease_exec(Lease& lease, std::string sql) {
  auto messages = co_await pg::simple_query(lent_of(lease), std::move(sql));
  if (!messages.ok()) co_return std::move(messages).error();
  // The text may hold several statements, and their counts are added up. An UPDATE of 3 rows, a
  // CREATE TABLE that reports no count and a DELETE of 2 rows give 5.
  std::uint64_t affected = 0;
  for (const auto& m : *messages)
    if (m.kind == pg::SimpleMessage::Kind::CommandComplete && m.rows) affected += *m.rows;
  co_return affected;
}

// One query, which may hold typed text (a browse count): the server takes
// one statement only.
asio::awaitable<Result<driver::TextRows>> lease_rows(Lease& lease, std::string sql) {
  auto messages = co_await pg::simple_query(lent_of(lease), std::move(sql), pg::Protocol::Extended);
  if (!messages.ok()) co_return std::move(messages).error();
  co_return pg::to_rows(std::move(messages).value());
}

// A new set at each row description.
asio::awaitable<Result<std::vector<driver::TextRows>>> lease_sets(Lease& lease, std::string sql) {
  auto messages = co_await pg::simple_query(lent_of(lease), std::move(sql));
  if (!messages.ok()) co_return std::move(messages).error();
  std::vector<driver::TextRows> sets;
  for (auto& m : *messages) {
    if (m.kind == pg::SimpleMessage::Kind::RowDescription) {
      // The set is opened by the description, so a query without rows still yields its columns.
      // Two rows from a first query and none from a second give two sets, with 2 and 0 rows; a
      // statement that describes no columns adds no set.
      sets.push_back(driver::TextRows{std::move(m.columns), {}});
    } else if (m.kind == pg::SimpleMessage::Kind::DataRow && !sets.empty()) {
      // Rows belong to the latest set. The emptiness test above guards back(), which is undefined
      // on an empty vector.
      sets.back().rows.push_back(std::move(m.values));
    }
  }
  co_return sets;
}

asio::awaitable<Result<driver::TextRows>> lease_prepared(Lease&, std::string, std::vector<std::optional<std::string>>) {
  // Fails in every case, without touching the lease or the server.
  co_return no_prepared();
}

asio::awaitable<Status> lease_stream(Lease& lease, std::string sql, std::shared_ptr<Execution> exec,
                                     RunOptions options) {
  Session& s = lease.session();
  // The runner works on a reference into the lease, so the lease must not be given up before the
  // run is over.
  co_return co_await pg::run_statement(s.config(), s.history(), lent_of(lease), std::move(exec), options,
                                       std::move(sql));
}

}  // namespace

// Fields must stay in the order EngineOps declares them. Here `pooled_text` stands where MySQL has
// `pooled_rows`, and `run_statements` is left at its default.
const EngineOps kPostgresOps = {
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
    .pooled_text = pooled_text,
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
    .stream_text = stream_text,
};

}  // namespace tavix_core::session_engine
