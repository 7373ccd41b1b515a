// SQL Server sessions and consoles on driver/mssql. A console owns a client
// of its own; everything else borrows one from the session's pool. The
// cancel is a no-op: the runner sends the TDS attention itself.

#include <chrono>
#include <utility>

#include "engine.hpp"
#include "tavix/driver/mssql.hpp"
#include "tavix/runtime/race.hpp"
#include "tavix/session/execution.hpp"
#include "tavix/session/server_queries.hpp"

namespace tavix_core::session_engine {
namespace {

namespace ms = driver::mssql;

/// The liveness check's limit.
constexpr std::chrono::seconds kAliveLimit{3};

std::shared_ptr<ms::Pool> pool_of(Session& session) { return std::get<std::shared_ptr<ms::Pool>>(session.pool()); }

std::shared_ptr<ms::Client> client_of(driver::Conn& conn) { return std::get<std::shared_ptr<ms::Client>>(conn); }

asio::awaitable<Result<Connected>> connect(const config::ConnectionConfig& profile, std::string password) {
  ms::ClientConfig config = ms::build_config(profile, std::move(password), profile.database);
  auto opened = co_await ms::connect_client(config);
  if (!opened.ok()) co_return std::move(opened).error();
  std::shared_ptr<ms::Client> client = std::move(opened).value();
  auto answer = co_await ms::rows(client, std::string(kMssqlVersionQuery));
  if (!answer.ok()) co_return std::move(answer).error();
  auto pool = ms::Pool::create(std::move(config));
  pool->put(std::move(client));
  Connected out{driver::Pool(std::move(pool)), mssql_version_from(*answer), sql::ValueQuoting{}};
  co_return out;
}

// A client of its own, in the named database when one is given; a failure
// after the login drops (closes) it.
asio::awaitable<Result<DedicatedConn>> open_conn(Session& session, std::optional<std::string> database) {
  const ms::ClientConfig config = pool_of(session)->config();
  auto opened = co_await ms::connect_client(config);
  if (!opened.ok()) co_return std::move(opened).error();
  std::shared_ptr<ms::Client> client = std::move(opened).value();
  if (database && !database->empty()) {
    auto used = co_await ms::use_db(client, std::move(*database));
    if (!used.ok()) co_return std::move(used).error();
  }
  auto answer = co_await ms::rows(client, std::string(kMssqlConsoleQuery));
  if (!answer.ok()) co_return std::move(answer).error();
  const auto id = static_cast<std::uint32_t>(answer->n(0, 1));
  DedicatedConn out{driver::Conn(std::move(client)), answer->s(0, 0), id, driver::CancelHandle(driver::MssqlCancel{})};
  co_return out;
}

asio::awaitable<Status> ping(Session& session) {
  auto answer = co_await ms::pooled_rows(pool_of(session), std::string(), std::string(kMssqlAliveQuery));
  if (!answer.ok()) co_return std::move(answer).error();
  co_return Status();
}

asio::awaitable<std::optional<std::string>> password(Session& session) {
  const std::string& given = pool_of(session)->config().password;
  if (given.empty()) co_return std::nullopt;
  co_return given;
}

asio::awaitable<void> disconnect(Session& session) {
  pool_of(session)->close();
  co_return;
}

asio::awaitable<Status> run_statement(Session& session, driver::Conn& conn, std::string text,
                                      std::shared_ptr<Execution> exec, RunOptions options, std::uint32_t,
                                      sql::Kind kind) {
  co_return co_await ms::run_statement(session.config(), session.history(), client_of(conn), std::move(exec),
                                       std::move(text), options, kind);
}

// A check that runs out of time breaks the client (rows' rule), so it
// counts as dead either way.
// SQL Server's strings read one way only; its read-only rule is the classifier's.
asio::awaitable<Result<std::optional<sql::ValueQuoting>>> guard(driver::Conn&, bool) {
  co_return std::optional<sql::ValueQuoting>(sql::ValueQuoting{});
}

asio::awaitable<bool> alive(driver::Conn& conn) {
  auto query = ms::rows(client_of(conn), std::string(kMssqlAliveQuery));
  auto answer = co_await with_timeout(kAliveLimit, std::move(query));
  co_return answer && answer->ok() && mssql_alive_answer(**answer);
}

asio::awaitable<Result<std::optional<std::string>>> first_cell(driver::Conn& conn, std::string query) {
  auto answer = co_await ms::rows(client_of(conn), std::move(query));
  if (!answer.ok()) co_return std::move(answer).error();
  if (answer->rows.empty() || answer->rows[0].empty()) co_return std::optional<std::string>();
  co_return answer->rows[0][0];
}

asio::awaitable<Status> select_database(driver::Conn& conn, std::string name) {
  co_return co_await ms::use_db(client_of(conn), std::move(name));
}

// pooled_rows puts "USE [database];\n" before the query itself.
asio::awaitable<Result<driver::TextRows>> query_text(Session& session, std::string database, std::string query) {
  co_return co_await ms::pooled_rows(pool_of(session), std::move(database), std::move(query));
}

asio::awaitable<Result<std::uint64_t>> count(Session& session, std::string database, std::string query) {
  auto answer = co_await query_text(session, std::move(database), std::move(query));
  if (!answer.ok()) co_return std::move(answer).error();
  co_return answer->n(0, 0);
}

// KILL ends the server session whatever `terminate` says. The client goes
// back to the pool after a server error too, but not once it is broken.
asio::awaitable<Result<driver::TextRows>> pooled_text(Session& session, std::string query) {
  co_return co_await query_text(session, std::string(), std::move(query));
}

asio::awaitable<Status> kill(Session& session, std::uint64_t id, bool terminate) {
  auto got = co_await pool_of(session)->get();
  if (!got.ok()) co_return std::move(got).error();
  std::shared_ptr<ms::Pooled> guard = std::move(got).value();
  auto answer = co_await ms::rows(guard->client(), kill_query(Driver::Mssql, id, terminate));
  if (guard->client()->is_dead()) guard->take();
  if (!answer.ok()) co_return std::move(answer).error();
  co_return Status();
}

asio::awaitable<void> cancel(std::shared_ptr<Session>, driver::CancelHandle, CancelToken) { co_return; }

// The runner returns only once the statement has ended.
asio::awaitable<void> after_stop(std::shared_ptr<Session>, driver::CancelHandle) { co_return; }

std::string database_for(const Session&, std::string given) { return given; }

std::shared_ptr<ms::Client> lent_of(Lease& lease) {
  return std::get<std::shared_ptr<ms::Pooled>>(lease.conn())->client();
}

// A pooled client, switched to the database, else to the profile's: an
// earlier borrower may have left it in any other. A failed switch on a
// client that broke closes it.
asio::awaitable<Result<driver::Pooled>> lend(Session& session, const std::string& database) {
  auto got = co_await pool_of(session)->get();
  if (!got.ok()) co_return std::move(got).error();
  std::shared_ptr<ms::Pooled> guard = std::move(got).value();
  const std::string& target = database.empty() ? session.config().database : database;
  if (!target.empty()) {
    auto used = co_await ms::use_db(guard->client(), target);
    if (!used.ok()) {
      if (guard->client()->is_dead()) guard->take();
      co_return std::move(used).error();
    }
  }
  co_return driver::Pooled(std::move(guard));
}

// A broken client does not go back to the pool.
void release(driver::Pooled& conn) {
  auto& guard = std::get<std::shared_ptr<ms::Pooled>>(conn);
  if (guard && guard->client() && guard->client()->is_dead()) guard->take();
}

// The count comes from the same batch: "SELECT @@ROWCOUNT" right after the
// statement reads the statement's own count.
asio::awaitable<Result<std::uint64_t>> lease_exec(Lease& lease, std::string sql) {
  auto sets = co_await ms::sets(lent_of(lease), std::move(sql) + "\nSELECT @@ROWCOUNT");
  if (!sets.ok()) co_return std::move(sets).error();
  if (sets->empty()) co_return std::uint64_t{0};
  co_return sets->back().n(0, 0);
}

asio::awaitable<Result<driver::TextRows>> lease_rows(Lease& lease, std::string sql) {
  co_return co_await ms::rows(lent_of(lease), std::move(sql));
}

asio::awaitable<Result<std::vector<driver::TextRows>>> lease_sets(Lease& lease, std::string sql) {
  co_return co_await ms::sets(lent_of(lease), std::move(sql));
}

asio::awaitable<Result<driver::TextRows>> lease_prepared(Lease&, std::string, std::vector<std::optional<std::string>>) {
  co_return no_prepared();
}

asio::awaitable<Status> lease_stream(Lease& lease, std::string sql, std::shared_ptr<Execution> exec,
                                     RunOptions options) {
  Session& s = lease.session();
  co_return co_await ms::run_statement(s.config(), s.history(), lent_of(lease), std::move(exec), std::move(sql),
                                       options, sql::Kind::Read);
}

}  // namespace

const EngineOps kMssqlOps = {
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
    .begin_sql = "BEGIN TRANSACTION",
    .commit_sql = "COMMIT TRANSACTION",
    .rollback_sql = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION",
};

}  // namespace tavix_core::session_engine
