#pragma once
// A pooled connection that a session lends for several statements in a
// row: a transaction of changes, a read inside a read-only transaction, a
// few catalog queries. The session picks the engine's pool; callers never
// see it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/driver/conn.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/session/run_options.hpp"

namespace tavix_core {

class Execution;
class Session;

/// A connection borrowed from a session's pool (Session::lease). Dropping
/// it gives the connection back; a SQL Server client that broke is closed
/// instead. One task at a time; not copyable.
class Lease {
 public:
  Lease(std::shared_ptr<Session> session, driver::Pooled conn, std::string database);
  ~Lease();
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  /// The database the statements run in ("" when the engine has none to
  /// choose; PostgreSQL's after the session's default rule).
  const std::string& database() const { return database_; }

  /// Runs one statement and gives the rows it affected: MySQL ROW_COUNT()
  /// (0 when negative), SQL Server @@ROWCOUNT, PostgreSQL the command
  /// tags' counts added up.
  asio::awaitable<Result<std::uint64_t>> exec(std::string sql);
  /// Runs one query and gives its cells as text (the engine's text rows).
  /// The server refuses a text of several statements (PostgreSQL: the
  /// extended protocol; MySQL: no multi-statement connections).
  asio::awaitable<Result<driver::TextRows>> rows(std::string sql);
  /// One TextRows per result set of the reply, in order (MySQL: the one
  /// result of the query).
  asio::awaitable<Result<std::vector<driver::TextRows>>> sets(std::string sql);
  /// A server-side prepared statement with text parameters ("?" markers).
  /// MySQL only; other engines answer Message.
  asio::awaitable<Result<driver::TextRows>> prepared(std::string sql, std::vector<std::optional<std::string>> params);
  /// Streams one statement into `exec` under the statement-run contract
  /// (one history entry, as a console's runs). Does not finish `exec`.
  asio::awaitable<Status> stream(std::string sql, std::shared_ptr<Execution> exec, RunOptions options);

  /// The engine's transaction statements: START TRANSACTION / BEGIN
  /// TRANSACTION, COMMIT, ROLLBACK (SQL Server only while one is open).
  asio::awaitable<Status> begin();
  asio::awaitable<Status> commit();
  asio::awaitable<Status> rollback();

  driver::Pooled& conn() { return conn_; }
  Session& session() { return *session_; }

 private:
  std::shared_ptr<Session> session_;
  driver::Pooled conn_;
  std::string database_;
};

}  // namespace tavix_core
