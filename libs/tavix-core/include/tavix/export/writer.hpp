#pragma once
// The streaming result writer: one result set, loaded or still filling, into
// any export format, a chunk of at most 2048 rows at a time, with progress
// after each chunk and a stop that still closes the document. Runs on the
// caller's thread; reads the result set under its read lock one chunk at a
// time and never holds the lock while it waits or reports progress.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tavix/config/driver.hpp"
#include "tavix/export/options.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::export_ {

/// What one run writes. Borrows its texts and lists for the call.
struct ExportOptions {
  Format format = Format::Csv;
  /// Column names first (CSV, TSV, XLSX; Markdown and HTML always write them).
  bool header = true;
  CsvOptions csv;
  SqlOptions sql;
  Driver driver = Driver::Mysql;
  /// Table of SQL statements; empty stands for "table_name".
  std::string_view table;
  /// Qualifies the table when sql.include_database is set and this is not empty.
  std::string_view database;
  /// Exactly these result rows, in this order; none: every row, following a filling set.
  std::optional<std::span<const std::uint32_t>> rows;
  /// Exactly these columns, in this order; none: every column.
  std::optional<std::span<const std::size_t>> columns;
  /// Key columns of UPDATE, DELETE, upsert and MERGE.
  std::optional<std::span<const std::size_t>> keys;
  /// CREATE statement written first when sql.structure is set.
  std::optional<std::string_view> ddl;
  /// PostgreSQL INSERT heads say OVERRIDING SYSTEM VALUE (identity columns
  /// written with their values; the dump sets it).
  bool overriding_system_value = false;
  /// Columns the server computes (generated, rowversion): left out of
  /// INSERT column lists and UPDATE SET lists.
  std::optional<std::span<const std::size_t>> generated;
  /// MySQL SQL scripts: the settings block of kMysqlScriptSettings first
  /// (only SET NAMES for UPDATE and DELETE) and kMysqlScriptRestore last.
  /// The export dialog sets it; the dump writes its own header.
  bool script_settings = false;
};

/// What a MySQL script sets before its statements: the client character
/// set utf8mb4, key checks off, and zero kept as an auto-increment value.
inline constexpr std::string_view kMysqlScriptSettings =
    "SET NAMES utf8mb4;\nSET @OLD_FOREIGN_KEY_CHECKS = @@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS = 0;\n"
    "SET @OLD_UNIQUE_CHECKS = @@UNIQUE_CHECKS, UNIQUE_CHECKS = 0;\n"
    "SET @OLD_SQL_MODE = @@SQL_MODE, SQL_MODE = 'NO_AUTO_VALUE_ON_ZERO';\n\n";
/// The statements that put kMysqlScriptSettings back.
inline constexpr std::string_view kMysqlScriptRestore =
    "\nSET FOREIGN_KEY_CHECKS = @OLD_FOREIGN_KEY_CHECKS;\nSET UNIQUE_CHECKS = @OLD_UNIQUE_CHECKS;\n"
    "SET SQL_MODE = @OLD_SQL_MODE;\n";

/// True for a catalog column the server computes, which takes no value
/// (`extra` and `data_type` as the catalog lists them): MySQL generated
/// columns, PostgreSQL GENERATED columns, SQL Server computed and
/// rowversion columns.
bool generated_column(Driver dialect, std::string_view extra, std::string_view data_type);

/// Takes one whole buffer; an error ends the run.
using Sink = std::function<Status(std::string_view)>;
/// Rows written so far; false stops the run (the document is still closed).
using Progress = std::function<bool(std::uint64_t)>;

/// Rows per chunk: one sink call and one progress report each.
inline constexpr std::uint64_t kChunkRows = 2048;
/// Rows written under one read lock: a statement still filling the result
/// waits no longer than that for its next append.
inline constexpr std::uint64_t kLockRows = 256;

/// Writes the result set in the options' format and returns the rows
/// written, or the sink's error (nothing more is written after it) or, for
/// XLSX, the workbook limit that was passed (before anything is written).
/// `quoting` is the session's value quoting, used for every SQL literal.
Result<std::uint64_t> write_progress(const ResultSet& rs, const ExportOptions& options,
                                     const sql::ValueQuoting& quoting, const Sink& sink, const Progress& progress);

/// write_progress without a stop.
Result<std::uint64_t> write(const ResultSet& rs, const ExportOptions& options, const sql::ValueQuoting& quoting,
                            const Sink& sink);

/// The output as text: empty when it is not valid UTF-8; a sink error keeps
/// what was produced.
std::string to_string(const ResultSet& rs, const ExportOptions& options, const sql::ValueQuoting& quoting);

/// A cell as a SQL literal of the dialect, as the SQL formats write it:
/// NULL for none; raw bytes as hex where the kind is binary (MySQL X'..'
/// for binary, bit and geometry; SQL Server 0x.. for binary); number
/// literals bare in numeric columns; everything else through `quoting`.
std::string sql_literal(Driver dialect, std::optional<std::string_view> bytes, std::uint8_t kind,
                        const sql::ValueQuoting& quoting);

/// The field quoted when it holds the delimiter, the quote, "\n" or "\r"
/// (quotes doubled inside); else unchanged.
std::string csv_field(std::string_view text, char32_t delimiter, char32_t quote);

/// "&" "<" ">" and the double quote as entities; the apostrophe stays.
std::string html_escape(std::string_view text);

/// The statement without trailing semicolons and without a final LIMIT clause.
std::string strip_limit(std::string_view statement);

}  // namespace tavix_core::export_
