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

pg::Pools& pools_of(Session& session) { return *std::get<std::shared_ptr<pg::Pools>>(session.pool()); }

pg::PgConn& conn_of(driver::Conn& conn) { return *std::get<std::shared_ptr<pg::PgConn>>(conn); }

// The first non-empty of the names, else "postgres".
std::string database_or_default(const std::string& given, const std::string& profile) {
  if (!given.empty()) return given;
  if (!profile.empty()) return profile;
  return "postgres";
}

asio::awaitable<Result<Connected>> connect(const config::ConnectionConfig& profile, std::string password) {
  auto connected = co_await pg::connect(profile, std::move(password));
  if (!connected.ok()) co_return std::move(connected).error();
  Connected out{driver::Pool(std::move(connected->pools)), std::move(connected->version), connected->quoting};
  co_return out;
}

asio::awaitable<Result<DedicatedConn>> open_conn(Session& session, std::optional<std::string> database) {
  std::string name = database_or_default(database.value_or(std::string()), session.config().database);
  auto opened = co_await pools_of(session).open(name);
  if (!opened.ok()) co_return std::move(opened).error();
  auto conn = std::make_shared<pg::PgConn>(std::move(opened).value());
  DedicatedConn out{driver::Conn(conn), std::move(name), conn->backend_pid,
                    driver::CancelHandle(pg::cancel_data(*conn))};
  co_return out;
}

asio::awaitable<Status> ping(Session& session) {
  co_return co_await pg::ping(pools_of(session), session.config().database);
}

asio::awaitable<void> disconnect(Session& session) {
  pools_of(session).close();
  co_return;
}

asio::awaitable<Status> run_statement(Session& session, driver::Conn& conn, std::string text,
                                      std::shared_ptr<Execution> exec, RunOptions options, std::uint32_t, sql::Kind) {
  co_return co_await pg::run_statement(session.config(), session.history(), conn_of(conn), std::move(exec), options,
                                       std::move(text));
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
  co_return Error::message("A PostgreSQL connection can't change its database");
}

asio::awaitable<Result<driver::TextRows>> query_text(Session& session, std::string database, std::string query) {
  co_return co_await pg::query_text(pools_of(session), database_or_default(database, session.config().database),
                                    std::move(query));
}

asio::awaitable<Result<std::uint64_t>> count(Session& session, std::string database, std::string query) {
  auto rows = co_await query_text(session, std::move(database), std::move(query));
  if (!rows.ok()) co_return std::move(rows).error();
  co_return rows->n(0, 0);
}

asio::awaitable<Result<driver::TextRows>> pooled_text(Session& session, std::string query) {
  co_return co_await query_text(session, std::string(), std::move(query));
}

asio::awaitable<Status> kill(Session& session, std::uint64_t id, bool terminate) {
  auto rows = co_await pg::query_text(pools_of(session), session.config().database,
                                      kill_query(Driver::Postgres, id, terminate));
  if (!rows.ok()) co_return std::move(rows).error();
  // The server answers false, with only a warning, for a pid that is no backend.
  if (rows->s(0, 0) != "t")
    co_return Error::server(::fmt::format("No server session {} was found; it may have ended already.", id));
  co_return Status();
}

asio::awaitable<void> cancel(std::shared_ptr<Session>, driver::CancelHandle handle, CancelToken) {
  if (auto* data = std::get_if<std::shared_ptr<const pg::PgCancel>>(&handle)) co_await pg::cancel(*data);
}

// The runner returns at the stop signal, and the first cancel request may
// have reached the server before the statement did (a cancel that finds
// the backend idle does nothing). The statement has been sent by now: a
// second request ends it, so the connection's next user need not wait for
// it to run out. On an idle backend it does nothing.
asio::awaitable<void> after_stop(std::shared_ptr<Session> session, driver::CancelHandle handle) {
  co_await cancel(std::move(session), std::move(handle), CancelToken());
}

}  // namespace

const EngineOps kPostgresOps = {connect,         open_conn,  ping,  disconnect, run_statement, alive,     first_cell,
                                select_database, query_text, count, pooled_text, kill,       cancel,        after_stop};

}  // namespace tavix_core::session_engine
