// SQL Server sessions and consoles. The SQL Server driver (FreeTDS) joins
// the build later; until then every operation answers with one plain
// sentence. When it joins, this table is filled from driver/mssql (and the
// module gains that dependency): connect runs kMssqlVersionQuery with `rows`
// and builds the version with mssql_version_from; open_conn uses
// connect_client, use_db and kMssqlConsoleQuery; the runner gets the
// statement's kind; alive runs kMssqlAliveQuery within 3 s and reads it with
// mssql_alive_answer; first_cell runs "SELECT DB_NAME()"; query_text is
// pooled_rows with mssql_batch_in; count reads n(0, 0) of it; kill sends
// kill_query on a client from Pool::get. The cancel stays a no-op: the
// runner sends the TDS attention itself.

#include "engine.hpp"

namespace tavix_core::session_engine {
namespace {

Error unavailable() { return Error::message(std::string(kMssqlUnavailable)); }

asio::awaitable<Result<Connected>> connect(const config::ConnectionConfig&, std::string) { co_return unavailable(); }

asio::awaitable<Result<DedicatedConn>> open_conn(Session&, std::optional<std::string>) { co_return unavailable(); }

asio::awaitable<Status> ping(Session&) { co_return unavailable(); }

asio::awaitable<void> disconnect(Session&) { co_return; }

asio::awaitable<Status> run_statement(Session&, driver::Conn&, std::string, std::shared_ptr<Execution>, RunOptions,
                                      std::uint32_t, sql::Kind) {
  co_return unavailable();
}

asio::awaitable<bool> alive(driver::Conn&) { co_return false; }

asio::awaitable<Result<std::optional<std::string>>> first_cell(driver::Conn&, std::string) { co_return unavailable(); }

asio::awaitable<Status> select_database(driver::Conn&, std::string) { co_return unavailable(); }

asio::awaitable<Result<driver::TextRows>> query_text(Session&, std::string, std::string) { co_return unavailable(); }

asio::awaitable<Result<std::uint64_t>> count(Session&, std::string, std::string) { co_return unavailable(); }

asio::awaitable<Status> kill(Session&, std::uint32_t, bool) { co_return unavailable(); }

asio::awaitable<void> cancel(std::shared_ptr<Session>, driver::CancelHandle, CancelToken) { co_return; }

// The runner returns only once the statement has ended.
asio::awaitable<void> after_stop(std::shared_ptr<Session>, driver::CancelHandle) { co_return; }

}  // namespace

const EngineOps kMssqlOps = {connect,         open_conn,  ping,  disconnect, run_statement, alive,     first_cell,
                             select_database, query_text, count, kill,       cancel,        after_stop};

}  // namespace tavix_core::session_engine
