#pragma once
// The backup engine's own short MySQL questions: one short-lived connection
// per task (no pool, no session), text results held in memory. Connector/C
// blocks, so every call runs on the runtime's blocking pool.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/backup/types.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::backup::db {

/// The name as a MySQL identifier: in backquotes, each backquote doubled.
std::string ident(std::string_view name);
/// "mysql", "sys", "information_schema" or "performance_schema", any case.
bool is_system_schema(std::string_view name);

/// One limit over connecting, TLS and the initial statements.
inline constexpr std::chrono::milliseconds kConnectLimit{12'000};
/// TCP keep-alive idle time of the socket.
inline constexpr int kKeepAliveSeconds = 30;

/// One row: a cell per column, none for NULL, text as UTF-8 with replacements.
using Row = std::vector<std::optional<std::string>>;

/// An open connection; dropping it closes the socket. One task at a time.
class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  /// How string literals are written for this connection's @@sql_mode.
  const sql::ValueQuoting& quoting() const { return quoting_; }
  /// A value as a string literal of this connection.
  std::string literal(std::string_view value) const;

  struct Handle;
  Connection(std::unique_ptr<Handle> h, sql::ValueQuoting quoting);
  Handle& handle() { return *h_; }

 private:
  std::unique_ptr<Handle> h_;
  sql::ValueQuoting quoting_;
};

/// One database of a server.
struct SchemaSize {
  std::string name;
  std::uint64_t tables = 0;
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
  bool is_system = false;
  friend bool operator==(const SchemaSize&, const SchemaSize&) = default;
};

/// One base table of a database.
struct TableSize {
  std::string name;
  std::uint64_t rows = 0;   // the server's estimate
  std::uint64_t bytes = 0;  // data plus index
  std::string engine;       // empty when the server names none
  friend bool operator==(const TableSize&, const TableSize&) = default;
};

/// Opens a connection from the profile's host, port, user and the password,
/// with no default database: always TCP, keep-alive 30 s, "SET NAMES
/// utf8mb4", never multi-statements; with the profile's `tls` TLS is required
/// and the certificate verified (chain and host name) against the system CA
/// bundle. Fails with "Timed out connecting to {host}:{port}" once `limit`
/// passes, else with the client library's own message.
asio::awaitable<Result<std::shared_ptr<Connection>>> connect(types::Credentials credentials,
                                                             std::chrono::milliseconds limit = kConnectLimit);

/// Every row of one text-protocol statement; server errors converted.
asio::awaitable<Result<std::vector<Row>>> strings(std::shared_ptr<Connection> conn, std::string sql);
/// The first row, or an empty row when there is none.
asio::awaitable<Result<Row>> one(std::shared_ptr<Connection> conn, std::string sql);
/// Every database with its base tables' count, row estimates and data plus
/// index bytes, by name; opens and closes its own connection.
asio::awaitable<Result<std::vector<SchemaSize>>> schemas(types::Credentials credentials);
/// The base tables of one schema, in the server's order.
asio::awaitable<Result<std::vector<std::string>>> base_tables(std::shared_ptr<Connection> conn, std::string schema);

/// The base tables of one database with their sizes, largest first (equal
/// sizes by name); opens and closes its own connection.
asio::awaitable<Result<std::vector<TableSize>>> tables(types::Credentials credentials, std::string schema);

/// An unsigned decimal with at most one leading "+"; 0 for anything else.
std::uint64_t parse_count(const std::optional<std::string>& cell);
/// The rows of the sizes statement as SchemaSize values.
std::vector<SchemaSize> sizes_of(const std::vector<Row>& rows);

}  // namespace tavix_core::backup::db
