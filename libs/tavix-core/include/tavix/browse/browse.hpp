#pragma once
// Table browsing requests: column filters, a raw condition, a sort and a row
// window, turned into one SELECT per dialect. Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/catalog/table_ref.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core {

/// A filter operator; the number is what the table tab stores.
enum class FilterOp : std::uint8_t {
  Eq = 0,
  Ne = 1,
  Lt = 2,
  Gt = 3,
  Le = 4,
  Ge = 5,
  Contains = 6,
  NotContains = 7,
  StartsWith = 8,
  EndsWith = 9,
  Like = 10,
  NotLike = 11,
  In = 12,
  NotIn = 13,
  Between = 14,
  IsNull = 15,
  IsNotNull = 16,
  IsEmpty = 17,
  Sql = 18,
};

/// Number of operators (0 to 18).
inline constexpr std::size_t kFilterOpCount = 19;

/// The operator menu's label: "=", "≠", "<", ">", "≤", "≥", "contains", ...
std::string_view filter_op_label(FilterOp op);

/// The operator with that number, or none past 18.
std::optional<FilterOp> filter_op_from(std::uint8_t number);

/// One column filter of the table tab.
struct Filter {
  /// Column name, unquoted.
  std::string column;
  /// What the user typed; its meaning depends on the operator.
  std::string value;
  bool enabled = true;
  FilterOp op = FilterOp::Eq;

  /// The condition, or none when the filter contributes nothing (disabled,
  /// or an "SQL" filter whose value is blank). Every value is quoted as a
  /// string literal; the "SQL" operator passes its value as typed.
  std::optional<std::string> to_sql_for(Driver dialect) const;

  friend bool operator==(const Filter&, const Filter&) = default;
};

/// One browse request; the table and its database are passed beside it.
struct BrowseSpec {
  std::vector<Filter> filters;
  /// Raw SQL condition, AND-ed with the filters.
  std::string where_sql;
  /// (column, ascending), most significant first.
  std::vector<std::pair<std::string, bool>> sort;
  /// Rows per page; 0 means no row window at all.
  std::uint64_t limit = 0;
  std::uint64_t offset = 0;

  /// The whole condition without the keyword WHERE, or none.
  std::optional<std::string> where_clause_for(Driver dialect) const;

  /// "SELECT * FROM {table}[ WHERE ..][ ORDER BY ..][ window]" for a table
  /// key (split as `sql::qualified_for` splits it).
  std::string to_sql_for(Driver dialect, std::string_view database, std::string_view table) const;
  /// The same for a table named by its parts (names holding dots).
  std::string to_sql_for(Driver dialect, std::string_view database, const catalog::TableRef& table) const;

  /// True when the request holds text that runs as typed: a non-blank raw
  /// condition or an enabled "SQL" filter with a non-blank value.
  bool has_raw_sql() const;

  friend bool operator==(const BrowseSpec&, const BrowseSpec&) = default;
};

namespace browse {

/// Checks typed condition text (the raw condition, an "SQL" filter's value)
/// before it goes into a statement: it must stay one condition inside its
/// parentheses. Fails (Message) with "The filter must be a single condition,
/// not several statements" for a second statement, or "The filter's
/// parentheses don't match" when it closes more than it opens or leaves one
/// open. Literals and comments, read as the server reads them under
/// `quoting` (the string setting of the connection that runs the statement),
/// are not looked into.
Status check_condition(std::string_view condition, Driver dialect, const sql::ValueQuoting& quoting = {});

/// check_condition of every typed part of the request.
Status check_spec(const BrowseSpec& spec, Driver dialect, const sql::ValueQuoting& quoting = {});

/// Statements around a read that must not write: opening a read-only
/// transaction and ending it with a rollback (which also undoes session
/// settings changed inside it on PostgreSQL). SQL Server has no read-only
/// transaction; its read runs in a transaction that is rolled back.
struct ReadOnlyGuard {
  std::string_view begin;
  std::string_view end;
};
ReadOnlyGuard read_only_guard(Driver dialect);

/// "SELECT COUNT(*) FROM {table}[ WHERE {clause}]" for a request's filters.
std::string count_sql_for(Driver dialect, std::string_view database, const catalog::TableRef& table,
                          const BrowseSpec& spec);

}  // namespace browse
}  // namespace tavix_core
