#pragma once
// Row changes staged in a result grid: one inserted, updated or deleted row
// of one table, and the single-row statements that apply them. Pure; any
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/catalog/table_ref.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {

/// How a value's bytes are written: as a string literal, as the stored
/// bytes (a binary key, written as the dialect's hex literal), as a bit
/// value ("0"/"1" or a decimal number, written b'...' on MySQL), as a
/// single-precision float (CAST(.. AS FLOAT) on MySQL, so that a key matches
/// the stored value the text stands for) or as the column's text form (a
/// key column whose type has no equality: the column is compared as text).
enum class ValueKind : std::uint8_t { Text, Bytes, Bit, Float, TextForm };

/// One column and its value; none for SQL NULL.
struct ColumnValue {
  std::string column;  ///< unquoted
  std::optional<std::string> value;
  ValueKind kind = ValueKind::Text;
  friend bool operator==(const ColumnValue&, const ColumnValue&) = default;
};

/// Columns with their values, in caller order.
using ColumnValues = std::vector<ColumnValue>;

/// One pending change of one row.
struct RowChange {
  enum class Kind : std::uint8_t { Update, Insert, Delete };
  Kind kind = Kind::Update;
  /// The row's values before the edit in its key columns (Update, Delete).
  ColumnValues key;
  /// The columns to set (Update) or insert (Insert; empty inserts defaults).
  ColumnValues values;

  static RowChange update(ColumnValues key, ColumnValues values) {
    return {Kind::Update, std::move(key), std::move(values)};
  }
  static RowChange insert(ColumnValues values) { return {Kind::Insert, {}, std::move(values)}; }
  static RowChange remove(ColumnValues key) { return {Kind::Delete, std::move(key), {}}; }

  friend bool operator==(const RowChange&, const RowChange&) = default;
};

namespace edit {

/// The SQL literal of one value: NULL, the string literal of the session's
/// quoting, a hex literal of the bytes (X'..' on MySQL, '\\x..'::bytea on
/// PostgreSQL, 0x.. on SQL Server) or a bit literal (b'..' on MySQL).
std::string value_sql(Driver dialect, const ColumnValue& value, const sql::ValueQuoting& quoting = {});

/// "{col} = {value}" / "{col} IS NULL" for each key pair, joined by " AND ";
/// a TextForm value compares "CAST({col} AS text)" (CHAR on MySQL).
std::string where_key(Driver dialect, const ColumnValues& key, const sql::ValueQuoting& quoting = {});

/// The statement of one change; each touches at most one row: LIMIT 1 on
/// MySQL, TOP (1) on SQL Server, and on PostgreSQL the physical row
/// (tableoid, ctid) of the first row the key matches, so that a partitioned
/// or inherited table changes one row and not one per partition.
std::string change_sql_for(Driver dialect, std::string_view database, std::string_view table, const RowChange& change,
                           const sql::ValueQuoting& quoting = {});
/// The same for a table named by its parts.
std::string change_sql_for(Driver dialect, std::string_view database, const catalog::TableRef& table,
                           const RowChange& change, const sql::ValueQuoting& quoting = {});

/// The script shown before a commit: the engine's opening line, each
/// statement followed by ";\n", then "COMMIT;".
std::string preview_for(Driver dialect, std::string_view database, std::string_view table,
                        const std::vector<RowChange>& changes, const sql::ValueQuoting& quoting = {});

/// "SELECT 1 FROM {table} WHERE {key} LIMIT 1" (TOP (1) on SQL Server): does
/// the key still match a row? MySQL reports 0 affected rows for an update
/// that changes no value, so a 0 there is checked with it.
std::string key_exists_sql_for(Driver dialect, std::string_view database, const catalog::TableRef& table,
                               const ColumnValues& key, const sql::ValueQuoting& quoting = {});

/// The error text of a change that matched no row (1-based number, its
/// statement): the change must not count as committed.
std::string no_match_message(std::size_t number, std::string_view statement);

/// "{error}\n\nRolled back. Statement:\n{statement}".
std::string rolled_back_message(std::string_view error, std::string_view statement);

}  // namespace edit
}  // namespace tavix_core
