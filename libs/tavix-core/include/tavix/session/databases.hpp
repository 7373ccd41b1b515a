#pragma once
// A server's database list: one statement per engine and the rows read into
// DatabaseInfo values.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/config/driver.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {

class Session;

/// One database of a server as the workspace lists it.
struct DatabaseInfo {
  std::string name;
  std::string charset;
  std::string collation;
  std::uint64_t tables = 0;
  std::uint64_t bytes = 0;
  /// A system, template or unavailable database.
  bool system = false;
  friend bool operator==(const DatabaseInfo&, const DatabaseInfo&) = default;
};

/// A database's table count and size (data and indexes), as MySQL and
/// PostgreSQL read them after the list (PostgreSQL: the size only).
struct DatabaseSize {
  std::uint64_t tables = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const DatabaseSize&, const DatabaseSize&) = default;
};

/// The engine's listing statement, sent as written. MySQL's and
/// PostgreSQL's list the names only (SHOW DATABASES speed on a server of
/// many tables; no reading of every database's files); the counts and sizes
/// come from database_size afterwards.
std::string_view database_list_query(Driver engine);

/// The rows of the listing statement, one DatabaseInfo each, in row order.
/// Pure.
std::vector<DatabaseInfo> database_infos(Driver engine, const driver::TextRows& rows);

/// A MySQL count cell: a decimal number converted to unsigned (negative 0,
/// too large the largest value); a cell that does not parse, also one with
/// blanks around it, gives 0.
std::uint64_t mysql_count(std::string_view cell);

/// Whether the engine's list leaves the counts and sizes to database_size
/// (MySQL and PostgreSQL).
bool sizes_after_list(Driver engine);

/// The MySQL statement of database_size: one database named by the "?"
/// parameter, so that the server opens only that database's tables.
std::string_view database_size_query();

/// The answer of database_size_query as counts (mysql_count of its cells).
/// Pure.
DatabaseSize database_size_of(const driver::TextRows& rows);

/// The list in the order the workspace shows it: non-system databases first,
/// then the others, each keeping the server's order.
void order_databases(std::vector<DatabaseInfo>& list);

/// The database a new connection starts in: the profile's when not empty,
/// else the first non-system one of the ordered list, else empty.
std::string initial_database(std::string_view profile_database, const std::vector<DatabaseInfo>& ordered);

/// Lists the server's databases over a pooled connection: MySQL and SQL
/// Server with no database, PostgreSQL in the profile's database or
/// "postgres". Fails with the driver's error. Runs on the runtime.
asio::awaitable<Result<std::vector<DatabaseInfo>>> list_databases(std::shared_ptr<Session> session);

/// Reads one database's table count and size over a pooled connection
/// (PostgreSQL: pg_database_size, 0 without CONNECT, the count 0). Costs
/// the opening of that database's every table (MySQL) or the listing of its
/// files (PostgreSQL) on the server. A database that is not there reads as
/// zeros; fails with the driver's error (on PostgreSQL also for a database
/// dropped while it is measured). Runs on the runtime.
asio::awaitable<Result<DatabaseSize>> database_size(std::shared_ptr<Session> session, std::string database);

}  // namespace tavix_core
