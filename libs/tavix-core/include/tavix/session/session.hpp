#pragma once
// A live session: one connected profile with its server version, the
// engine's pool of shared connections, the query history and the cached
// schema catalogs.
//
// Every awaitable here runs on the database runtime (tavix_core::runtime());
// callers on the UI thread spawn them and await the join handle. A session is
// shared by many tasks at once: its fields never change after connect, the
// pools lock for themselves and the catalog map has its own mutex.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "tavix/catalog/server_activity.hpp"
#include "tavix/config/connection_config.hpp"
#include "tavix/driver/conn.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {

struct Catalog;
class Console;
class Lease;

namespace history {
class History;
}

/// A connection that belongs to one console alone.
struct DedicatedConn {
  driver::Conn conn;
  /// The database the connection is in after opening; possibly empty.
  std::string database;
  /// MySQL connection id, SQL Server session id or PostgreSQL backend pid.
  std::uint32_t server_id = 0;
  /// What stops a statement on it from outside.
  driver::CancelHandle cancel;
};

/// One connected profile. Always shared (std::shared_ptr); not copyable.
class Session : public std::enable_shared_from_this<Session> {
 public:
  /// Connects the profile: builds the engine's pool, takes a first
  /// connection (12 s; 14 s in all on PostgreSQL, "Timed out after 12 s"),
  /// reads the version line over it and gives it back. The version is the
  /// MySQL VERSION() text unchanged, "SQL Server {year} ({product})" /
  /// "Azure SQL {product}", or "PostgreSQL {number}". Fails with the
  /// converted driver error; nothing of a half-built pool is kept. The
  /// engine's pool keeps the password in memory for the connections it
  /// opens later (and consoles' own); it is never written, logged or shown.
  static asio::awaitable<Result<std::shared_ptr<Session>>> connect(config::ConnectionConfig config,
                                                                   std::string password);

  /// A session over an engine pool that the caller built (tests and tools);
  /// its value quoting is the servers' default.
  static std::shared_ptr<Session> create(config::ConnectionConfig config, std::string version, driver::Pool pool,
                                         std::shared_ptr<history::History> history);
  /// The same with the string setting the caller read from the server.
  static std::shared_ptr<Session> create(config::ConnectionConfig config, std::string version, driver::Pool pool,
                                         std::shared_ptr<history::History> history, sql::ValueQuoting quoting);

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  /// The profile as connected, unchanged.
  const config::ConnectionConfig& config() const { return config_; }
  /// The engine of the profile; it selects every engine branch and dialect.
  Driver driver() const { return config_.driver; }
  /// The server's product and version line.
  const std::string& version() const { return version_; }
  /// The engine's pool; its alternative matches driver().
  const driver::Pool& pool() const { return pool_; }
  /// How the server read string literals at connect (MySQL
  /// @@SESSION.sql_mode, PostgreSQL standard_conforming_strings). Every value
  /// literal goes through sql::quote_value_for with it; the literal reads
  /// the same should a SET change the setting later.
  const sql::ValueQuoting& value_quoting() const { return value_quoting_; }
  /// The process-wide history store that statement runners record through.
  const std::shared_ptr<history::History>& history() const { return history_; }

  /// Opens a connection that belongs to one console: MySQL takes one out of
  /// the pool and keeps it (USE of a non-empty name, then SELECT DATABASE());
  /// SQL Server connects a new client (use_db, then DB_NAME() and @@SPID);
  /// PostgreSQL opens a new connection to the name, else the profile's
  /// database, else "postgres". Fails with the converted driver error.
  asio::awaitable<Result<DedicatedConn>> open_conn(std::optional<std::string> database);

  /// One round trip on a pooled connection (MySQL ping, "SELECT 1"
  /// elsewhere). No time limit of its own.
  asio::awaitable<Status> ping();

  /// The password this session's connections sign in with; none when it is
  /// empty. MySQL takes a pooled connection, reads the password it was
  /// opened with and gives it back (none when no connection can be had); the
  /// other engines read their stored connection settings. A secret: never
  /// logged or shown.
  asio::awaitable<std::optional<std::string>> password();

  /// Closes the engine's pool (MySQL waits for the pool to shut down).
  /// Consoles keep their own connections. Cannot fail.
  asio::awaitable<void> disconnect();

  /// A console on a connection opened now by `open_conn`; its database is
  /// the one open_conn reported. Fails as open_conn.
  asio::awaitable<Result<std::shared_ptr<Console>>> console(std::optional<std::string> database);

  /// Runs one query in `database` (possibly empty) on a pooled connection and
  /// returns its rows as text. SQL Server prefixes "USE [db];\n"; PostgreSQL
  /// runs in the first non-empty of the name, the profile's database,
  /// "postgres". Fails with the converted driver error.
  asio::awaitable<Result<driver::TextRows>> query_text(std::string database, std::string query);

  /// `query_text` with each row handed to `sink` as it arrives instead of
  /// a TextRows: PostgreSQL holds one row at a time; the other engines read
  /// the whole answer first. Rows may have been handed on before a failure.
  asio::awaitable<Status> stream_text(std::string database, std::string query, driver::TextRowSink sink);

  /// The database a pooled query of `given` runs in: PostgreSQL takes the
  /// first non-empty of `given`, the profile's database, "postgres"; the
  /// other engines take `given` as it is.
  std::string database_for(std::string given) const;

  /// Lends a pooled connection for several statements in `database` (after
  /// database_for): MySQL any pooled connection (its statements name their
  /// database), SQL Server a pooled client switched there (to the
  /// profile's database when the name is empty and the profile has one),
  /// PostgreSQL a pooled connection of that database. Fails with
  /// the converted driver error.
  asio::awaitable<Result<std::unique_ptr<Lease>>> lease(std::string database);

  /// The exact row count of a table (optionally "schema.table") under an
  /// optional WHERE condition. Fails with the converted driver error, or
  /// (Message) when the filter holds a second statement; the server takes
  /// the query as one statement only (PostgreSQL's extended protocol).
  asio::awaitable<Result<std::uint64_t>> count(std::string database, std::string table,
                                               std::optional<std::string> filter);

  /// Stops another server session's running query, or with `terminate` ends
  /// the session, over a pooled connection: MySQL KILL QUERY / KILL, SQL
  /// Server KILL, PostgreSQL pg_cancel_backend / pg_terminate_backend, whose
  /// false answer (no such backend) fails with a Server error. The full
  /// 64-bit id is sent; the server refuses ids it does not know.
  asio::awaitable<Status> kill(std::uint64_t id, bool terminate);

  /// The server's sessions, longest-running first (processlist_query),
  /// on a pooled connection; PostgreSQL in the profile's database or "postgres".
  asio::awaitable<Result<std::vector<catalog::ProcessInfo>>> processlist();

  /// A few server-wide counters (status_query). MySQL reads SHOW GLOBAL
  /// STATUS when the performance schema answers no rows.
  asio::awaitable<Result<catalog::ServerStatus>> status();

  /// Where processlist and status are best spawned: MySQL's reads wait on
  /// their own sockets (poll_executor), PostgreSQL's and SQL Server's on
  /// connection tasks of the runtime's workers (its executor).
  asio::any_io_executor server_reads_executor() const;

  /// The cached catalog of a database, or null.
  std::shared_ptr<const Catalog> cached_catalog(const std::string& database) const;
  /// Stores (replaces) the cached catalog of a database; null forgets it.
  /// Gives the one it replaced (null when none), let go outside the lock:
  /// freeing a large catalog takes a while, and readers need not wait.
  std::shared_ptr<const Catalog> cache_catalog(const std::string& database, std::shared_ptr<const Catalog> catalog);

 private:
  Session(config::ConnectionConfig config, std::string version, driver::Pool pool,
          std::shared_ptr<history::History> history, sql::ValueQuoting quoting);

  const config::ConnectionConfig config_;
  const std::string version_;
  const driver::Pool pool_;
  const std::shared_ptr<history::History> history_;
  // MySQL: the performance schema's status answered no rows once.
  std::atomic<bool> show_status_{false};
  // The length of the last process list read row by row: the next one's room.
  std::atomic<std::size_t> processes_seen_{0};
  const sql::ValueQuoting value_quoting_;

  mutable std::mutex catalogs_mutex_;
  std::map<std::string, std::shared_ptr<const Catalog>, std::less<>> catalogs_;
};

}  // namespace tavix_core
