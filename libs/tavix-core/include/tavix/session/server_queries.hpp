#pragma once
// The texts a session sends for its own small jobs: the SQL Server version
// line, row counts, kills, database selection and the current database.
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/catalog/server_activity.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {

/// The version line of a SQL Server: "Azure SQL {product}" for engine
/// edition 5; else "SQL Server {year} ({product})" when the major version
/// (the text before the first ".", an unsigned 32-bit decimal with an
/// optional "+") is 11 to 17; else "SQL Server {product}".
std::string mssql_version_text(std::string_view product_version, std::uint64_t engine_edition);

/// The SQL Server connect query: product version, edition, session id and
/// engine edition.
inline constexpr std::string_view kMssqlVersionQuery =
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(64)), CAST(SERVERPROPERTY('Edition') AS "
    "nvarchar(128)), @@SPID, CAST(SERVERPROPERTY('EngineEdition') AS int)";
/// What a new SQL Server console connection reads: its database and session id.
inline constexpr std::string_view kMssqlConsoleQuery = "SELECT DB_NAME(), @@SPID";
/// The SQL Server liveness check (3 s limit).
inline constexpr std::string_view kMssqlAliveQuery = "SELECT 1";

/// The version line from the answer to kMssqlVersionQuery: column 0 of the
/// first row (empty when missing) and column 3 read as a number (0 when missing).
std::string mssql_version_from(const driver::TextRows& answer);

/// True when the answer to kMssqlAliveQuery is exactly one row whose first
/// cell is the text "1".
bool mssql_alive_answer(const driver::TextRows& answer);

/// The year of a SQL Server major version (11 gives 2012 ... 17 gives 2025), or none.
std::optional<unsigned> mssql_release_year(std::uint32_t major);

/// "SELECT COUNT(*) FROM {table}" with the table quoted and qualified for the
/// engine (MySQL `db`.`t`; SQL Server [db].[schema].[t]; PostgreSQL
/// "schema"."t"), and " WHERE {filter}" when the filter is not blank. Fails
/// (Message) when the filter holds a second statement after a semicolon:
/// a filter is one condition.
Result<std::string> count_query(Driver engine, std::string_view database, std::string_view table,
                                const std::optional<std::string>& filter);

/// MySQL "KILL {id}" / "KILL QUERY {id}"; SQL Server "KILL {id}" either way;
/// PostgreSQL "SELECT pg_terminate_backend({id})" / "SELECT pg_cancel_backend({id})".
std::string kill_query(Driver engine, std::uint64_t id, bool terminate);

/// The query as one SQL Server batch in `database`: "USE [db];\n{query}",
/// or the query alone when the database is empty.
std::string mssql_batch_in(std::string_view database, std::string_view query);

/// The process list of an engine, longest-running first.
std::string_view processlist_query(Driver engine);
/// The status query of an engine (MySQL: the performance schema's).
std::string_view status_query(Driver engine);
/// MySQL's status read when the performance schema answers no rows
/// (MariaDB ships with it off): the same names from SHOW GLOBAL STATUS.
inline constexpr std::string_view kMysqlShowStatusQuery =
    "SHOW GLOBAL STATUS WHERE Variable_name IN ('Questions','Threads_connected','Threads_running','Slow_queries',"
    "'Bytes_received','Bytes_sent', 'Innodb_buffer_pool_read_requests','Innodb_buffer_pool_reads','Uptime',"
    "'Com_select','Com_insert', 'Com_update','Com_delete','Aborted_connects','Max_used_connections')";

/// An unsigned decimal integer with at most one leading "+"; none for an
/// empty text, any other character, or a value past 64 bits. Exact (no
/// floating point, so ids above 2^53 stay themselves).
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

/// The sessions of a process-list answer (eight columns): ids exactly,
/// times by the text-row number rule, NULL texts as empty. The texts are
/// moved out of `answer`, not copied.
std::vector<catalog::ProcessInfo> processes_from(driver::TextRows answer);
/// One session of a process-list answer read row by row, by the same rules;
/// its texts are the cells' bytes as UTF-8 (U+FFFD for invalid bytes).
catalog::ProcessInfo process_from(driver::TextRowView row);

/// A status answer read at `at_ms`: MySQL name/value rows (values by
/// parse_unsigned, else 0; a later name replaces an earlier one), the
/// PostgreSQL single row, or SQL Server name/number rows.
catalog::ServerStatus status_from(Driver engine, const driver::TextRows& answer, std::uint64_t at_ms);
/// One row of a status answer added to `st` by the rules of status_from
/// (at_ms untouched), for answers read row by row.
void add_status_row(Driver engine, driver::TextRowView row, catalog::ServerStatus& st);

/// "USE `name`" (MySQL) with every backtick doubled.
std::string mysql_use_statement(std::string_view database);

/// The query that reads a connection's current database after a USE:
/// "SELECT DATABASE()" (MySQL), "SELECT DB_NAME()" (SQL Server); PostgreSQL
/// has no USE: none.
std::optional<std::string_view> current_database_query(Driver engine);

}  // namespace tavix_core
