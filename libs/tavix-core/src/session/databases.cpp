/*
 * Reads a server's databases and their sizes. The engine's catalog statement gives text rows, and
 * database_infos turns each row into one entry by column position, so a statement's column order
 * and its reader must change together. SQL Server's list already carries sizes, while MySQL and
 * PostgreSQL get theirs later from database_size, one database per call. list_databases keeps the
 * server's order; order_databases and initial_database are separate steps on the finished list.
 */
#include "tavix/session/databases.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tavix/session/lease.hpp"
#include "tavix/session/session.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {

namespace {

// The sizes need every table opened: without a constant schema in
// information_schema.TABLES the server opens all tables of all databases.
constexpr std::string_view kMysqlList =
    "SELECT SCHEMA_NAME, DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA ORDER "
    "BY SCHEMA_NAME";

// SUM over no rows is NULL, so COALESCE gives an empty schema 0 bytes. Views have NULL lengths:
// they add to the count but not to the sum.
constexpr std::string_view kMysqlSize =
    "SELECT COUNT(*), COALESCE(SUM(DATA_LENGTH+INDEX_LENGTH),0) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
    "?";

// Sizes in sys.master_files are in pages of 8192 bytes, so a file of 1024 pages counts as 8388608
// bytes. The cast to bigint comes before the sum, which could otherwise overflow an int.
constexpr std::string_view kMssqlList =
    "SELECT d.name, COALESCE(CAST(DATABASEPROPERTYEX(d.name, 'Collation') AS nvarchar(128)), ''), "
    "COALESCE((SELECT SUM(CAST(f.size AS bigint)) * 8192 FROM sys.master_files f WHERE f.database_id = "
    "d.database_id), 0), d.state_desc FROM sys.databases d WHERE HAS_DBACCESS(d.name) = 1 ORDER BY d.name";

// pg_database_size reads every file of a database: the list names only.
constexpr std::string_view kPostgresList =
    "SELECT d.datname, pg_encoding_to_char(d.encoding), d.datcollate, d.datistemplate FROM pg_database d WHERE "
    "d.datallowconn ORDER BY d.datname";

// Followed by the quoted name. No row for a database gone since the list;
// a database dropped while it is measured fails the statement.
constexpr std::string_view kPostgresSize =
    "SELECT 0, CASE WHEN has_database_privilege(d.oid, 'CONNECT') THEN pg_database_size(d.oid) ELSE 0 END FROM "
    "pg_database d WHERE d.datname = ";

bool is_mysql_system(std::string_view name) {
  return name == "sys" || name == "mysql" || name == "performance_schema" || name == "information_schema";
}

bool is_mssql_system(std::string_view name) {
  return name == "master" || name == "tempdb" || name == "model" || name == "msdb";
}

}  // namespace

std::string_view database_list_query(Driver engine) {
  switch (engine) {
    case Driver::Mysql:
      return kMysqlList;
    case Driver::Mssql:
      return kMssqlList;
    case Driver::Postgres:
      return kPostgresList;
  }
  return kMysqlList;
}

// Must agree with the list statements: true for the engines whose list has no size column.
bool sizes_after_list(Driver engine) { return engine == Driver::Mysql || engine == Driver::Postgres; }

std::string_view database_size_query() { return kMysqlSize; }

// Table count first, bytes second. PostgreSQL's statement sends a literal 0 as the count to fit
// this shape, and gives no row when the database is gone.
DatabaseSize database_size_of(const driver::TextRows& rows) {
  if (rows.rows.empty()) return {};
  return {mysql_count(rows.s(0, 0)), mysql_count(rows.s(0, 1))};
}

// Reads a count as a double, so "1.5e3" gives 1500, while "", "12abc" and "-4" give 0. Above 2^53
// the result may be rounded.
std::uint64_t mysql_count(std::string_view cell) {
  double value = 0;
  const char* end = cell.data() + cell.size();
  auto parsed = std::from_chars(cell.data(), end, value);
  if (cell.empty() || parsed.ec != std::errc() || parsed.ptr != end || std::isnan(value) || value <= 0) return 0;
  // The maximum rounds up to 2^64 as a double, and casting a value that large to the integer is
  // undefined, hence the >= and the clamp before the cast.
  if (value >= static_cast<double>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::vector<DatabaseInfo> database_infos(Driver engine, const driver::TextRows& rows) {
  std::vector<DatabaseInfo> list;
  list.reserve(rows.rows.size());
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    DatabaseInfo info;
    info.name = rows.s(r, 0);
    switch (engine) {
      case Driver::Mysql:
        info.charset = rows.s(r, 1);
        info.collation = rows.s(r, 2);
        info.tables = mysql_count(rows.s(r, 3));
        info.bytes = mysql_count(rows.s(r, 4));
        info.system = is_mysql_system(info.name);
        break;
      case Driver::Mssql: {
        info.collation = rows.s(r, 1);
        info.bytes = rows.n(r, 2);
        const auto& row = rows.rows[r];
        // A NULL or absent state counts as not online. Such a database is grouped with the system
        // ones, so initial_database passes over it.
        bool online = row.size() >= 4 && row[3] && *row[3] == "ONLINE";
        info.system = is_mssql_system(info.name) || !online;
        break;
      }
      case Driver::Postgres:
        info.charset = rows.s(r, 1);
        info.collation = rows.s(r, 2);
        // PostgreSQL writes a true boolean as "t" in text form; template databases are what counts
        // as system here.
        info.system = rows.s(r, 3) == "t";
        break;
    }
    list.push_back(std::move(info));
  }
  return list;
}

// The stable sort keeps the incoming order inside both groups: app, master, shop becomes app,
// shop, master.
void order_databases(std::vector<DatabaseInfo>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const DatabaseInfo& a, const DatabaseInfo& b) { return !a.system && b.system; });
}

// The profile's database wins even when the list does not contain it. Without one, a list of
// system databases alone gives an empty name.
std::string initial_database(std::string_view profile_database, const std::vector<DatabaseInfo>& ordered) {
  if (!profile_database.empty()) return std::string(profile_database);
  for (const auto& info : ordered)
    if (!info.system) return info.name;
  return {};
}

asio::awaitable<Result<std::vector<DatabaseInfo>>> list_databases(std::shared_ptr<Session> session) {
  const Driver engine = session->driver();
  auto rows = co_await session->query_text(std::string(), std::string(database_list_query(engine)));
  if (!rows.ok()) co_return std::move(rows).error();
  co_return database_infos(engine, rows.value());
}

// SQL Server would take the lease path too and get the no_prepared error, so ask sizes_after_list
// first.
asio::awaitable<Result<DatabaseSize>> database_size(std::shared_ptr<Session> session, std::string database) {
  if (session->driver() == Driver::Postgres) {
    std::string query(kPostgresSize);
    // query_text takes no parameters, so the name goes into the text as a literal, quoted by the
    // session's current string setting.
    sql::append_value_for(query, Driver::Postgres, database, session->value_quoting());
    auto rows = co_await session->query_text(std::string(), std::move(query));
    if (!rows) co_return std::move(rows).error();
    co_return database_size_of(rows.value());
  }
  // The lease stays in scope until the rows are read, since the prepared statement runs on its
  // connection. The schema is a parameter, so no particular database has to be selected.
  auto lease = co_await session->lease(std::string());
  if (!lease) co_return std::move(lease).error();
  std::vector<std::optional<std::string>> params;
  params.emplace_back(std::move(database));
  auto rows = co_await (*lease)->prepared(std::string(kMysqlSize), std::move(params));
  if (!rows) co_return std::move(rows).error();
  co_return database_size_of(rows.value());
}

}  // namespace tavix_core
