#pragma once
// The engine half of sessions and consoles: one table of operations per
// engine, chosen by the profile's driver. Session and Console hold the
// engine-neutral logic; each engine file (mysql_engine.cpp,
// postgres_engine.cpp, mssql_engine.cpp) fills its table from its driver.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/config/connection_config.hpp"
#include "tavix/driver/conn.hpp"
#include "tavix/driver/statement_run.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/runtime/cancel_token.hpp"
#include "tavix/session/lease.hpp"
#include "tavix/session/run_options.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {
class Execution;
}

namespace tavix_core::session_engine {

/// What an engine's connect step gives: the session's pool, version line
/// and string setting.
struct Connected {
  driver::Pool pool;
  std::string version;
  sql::ValueQuoting quoting;
};

/// The operations a session and its consoles need of one engine. Every
/// function runs on the runtime; errors are the driver's converted errors.
struct EngineOps {
  /// Pool, first connection (with the engine's limit), version line.
  asio::awaitable<Result<Connected>> (*connect)(const config::ConnectionConfig& profile, std::string password);
  /// A connection of a console's own (Session::open_conn).
  asio::awaitable<Result<DedicatedConn>> (*open_conn)(Session& session, std::optional<std::string> database);
  /// One round trip on a pooled connection.
  asio::awaitable<Status> (*ping)(Session& session);
  /// Session::password.
  asio::awaitable<std::optional<std::string>> (*password)(Session& session);
  /// Closes the pool.
  asio::awaitable<void> (*disconnect)(Session& session);
  /// The engine's statement runner on a console's connection.
  asio::awaitable<Status> (*run_statement)(Session& session, driver::Conn& conn, std::string text,
                                           std::shared_ptr<Execution> exec, RunOptions options, std::uint32_t server_id,
                                           sql::Kind kind);
  /// Before each statement of a guarded run on a console's connection: with
  /// `read_only`, makes the server's read-only state hold again; reads the
  /// session's current string setting. None when the engine sent nothing
  /// (PostgreSQL inside a failed transaction): the last setting holds.
  asio::awaitable<Result<std::optional<sql::ValueQuoting>>> (*guard)(driver::Conn& conn, bool read_only);
  /// The health check after an Io error: false when the connection is dead.
  asio::awaitable<bool> (*alive)(driver::Conn& conn);
  /// The first cell of a one-row query on a console's connection (USE
  /// tracking); none when NULL or absent.
  asio::awaitable<Result<std::optional<std::string>>> (*first_cell)(driver::Conn& conn, std::string query);
  /// Selects a database on a console's connection (MySQL, SQL Server).
  asio::awaitable<Status> (*select_database)(driver::Conn& conn, std::string name);
  /// Session::query_text.
  asio::awaitable<Result<driver::TextRows>> (*query_text)(Session& session, std::string database, std::string query);
  /// Session::count with the query already built.
  asio::awaitable<Result<std::uint64_t>> (*count)(Session& session, std::string database, std::string query);
  /// One of the server tab's reads on any pooled connection, without a
  /// database switch (PostgreSQL: the profile's database or "postgres"). The
  /// statement is the program's own and changes nothing on the session.
  /// An engine sets this or pooled_rows.
  asio::awaitable<Result<driver::TextRows>> (*pooled_text)(Session& session, std::string query) = nullptr;
  /// pooled_text with each row handed to `sink` (the server's bytes) as it is
  /// read, on the thread that reads it; the sink owns what it writes to.
  asio::awaitable<Status> (*pooled_rows)(Session& session, std::string query, driver::TextRowSink sink) = nullptr;
  /// Session::kill.
  asio::awaitable<Status> (*kill)(Session& session, std::uint64_t id, bool terminate);
  /// The engine's cancel of a console's statement; outcome ignored.
  /// `ended` is cancelled once the run has let go of the statement, so an
  /// engine may repeat its request until then.
  asio::awaitable<void> (*cancel)(std::shared_ptr<Session> session, driver::CancelHandle handle, CancelToken ended);
  /// Run once the runner of a cancelled statement has returned, before the
  /// connection serves anyone else: an engine whose runner can return
  /// while the server still runs the statement stops it for good here.
  asio::awaitable<void> (*after_stop)(std::shared_ptr<Session> session, driver::CancelHandle handle);

  /// The database a pooled query of `given` runs in (Session::database_for).
  std::string (*database_for)(const Session& session, std::string given);
  /// A pooled connection for a Lease, in `database` (already through
  /// database_for).
  asio::awaitable<Result<driver::Pooled>> (*lend)(Session& session, const std::string& database);
  /// Run once a Lease lets go of its connection, before it goes back.
  void (*release)(driver::Pooled& conn);
  /// Lease::exec, rows, sets, prepared and stream on the lent connection.
  asio::awaitable<Result<std::uint64_t>> (*lease_exec)(Lease& lease, std::string sql);
  asio::awaitable<Result<driver::TextRows>> (*lease_rows)(Lease& lease, std::string sql);
  asio::awaitable<Result<std::vector<driver::TextRows>>> (*lease_sets)(Lease& lease, std::string sql);
  asio::awaitable<Result<driver::TextRows>> (*lease_prepared)(Lease& lease, std::string sql,
                                                              std::vector<std::optional<std::string>> params);
  asio::awaitable<Status> (*lease_stream)(Lease& lease, std::string sql, std::shared_ptr<Execution> exec,
                                          RunOptions options);
  /// The engine's transaction statements (Lease::begin, commit, rollback).
  const char* begin_sql;
  const char* commit_sql;
  const char* rollback_sql;
  /// Session::stream_text; when null, query_text's rows are handed on.
  asio::awaitable<Status> (*stream_text)(Session& session, std::string database, std::string query,
                                         driver::TextRowSink sink) = nullptr;
  /// Several statements of a console run back to back in one call, each as
  /// run_statement runs it, readied by `prepare` (driver::mysql::run_statements);
  /// when null the console runs them one at a time.
  asio::awaitable<driver::StatementsRun> (*run_statements)(Session& session, driver::Conn& conn,
                                                           std::vector<std::string> statements,
                                                           std::shared_ptr<Execution> exec, RunOptions options,
                                                           std::uint32_t server_id,
                                                           driver::PrepareFn prepare) = nullptr;
};

/// What a MySQL or SQL Server lease answers to `prepared` when the engine
/// has no server-side statements of that form.
inline Error no_prepared() { return Error::message("Prepared statements with parameters are MySQL's only here"); }

extern const EngineOps kMysqlOps;
extern const EngineOps kMssqlOps;
extern const EngineOps kPostgresOps;

/// The table of an engine.
inline const EngineOps& ops_for(Driver engine) {
  switch (engine) {
    case Driver::Mysql:
      return kMysqlOps;
    case Driver::Mssql:
      return kMssqlOps;
    case Driver::Postgres:
      return kPostgresOps;
  }
  return kMysqlOps;
}

}  // namespace tavix_core::session_engine
