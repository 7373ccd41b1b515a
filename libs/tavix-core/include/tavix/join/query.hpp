#pragma once
// The join builder's query model and its SQL: aliases, first conditions,
// anti-join filters, row limits, MySQL's FULL join emulation and the region
// counts statement. Pure text and data; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/join/relations.hpp"

namespace tavix_core::join {

/// How a step is joined. The keyword is what the SQL writes.
enum class JoinKind : std::uint8_t {
  Inner = 0,      ///< INNER JOIN: matched pairs
  Left = 1,       ///< LEFT JOIN: all left rows, with matches
  Right = 2,      ///< RIGHT JOIN: all right rows, with matches
  Full = 3,       ///< FULL OUTER JOIN: all rows of both sides
  LeftAnti = 4,   ///< LEFT JOIN, then left rows without a match
  RightAnti = 5,  ///< RIGHT JOIN, then right rows without a match
  FullAnti = 6,   ///< FULL OUTER JOIN, then rows of either side without a match
  Cross = 7,      ///< CROSS JOIN: every combination, no ON clause
};

/// The join keyword of a kind ("INNER JOIN", "LEFT JOIN", ...).
std::string_view keyword(JoinKind kind);

/// One equality between a column of an earlier table and one of the step's.
struct Cond {
  std::string left;
  std::string right;
  /// Table index of the earlier table (0 is the base).
  std::size_t left_index = 0;

  friend bool operator==(const Cond&, const Cond&) = default;
};

/// Every column of the table at `index`.
struct PickAll {
  std::size_t index = 0;
  friend bool operator==(const PickAll&, const PickAll&) = default;
};

/// One column of the table at `index`.
struct PickColumn {
  std::string column;
  std::size_t index = 0;
  friend bool operator==(const PickColumn&, const PickColumn&) = default;
};

/// One output column choice.
using Pick = std::variant<PickAll, PickColumn>;

/// One joined table.
struct Step {
  std::string table;
  std::string alias;
  std::vector<Cond> conds;
  JoinKind kind = JoinKind::Inner;

  friend bool operator==(const Step&, const Step&) = default;
};

/// A SELECT over a base table and joined tables. Table index 0 is the base,
/// index i the table of the i-th step.
struct JoinQuery {
  std::optional<std::uint64_t> limit;
  std::string base;
  std::string base_alias;
  std::vector<Step> steps;
  /// Empty means every table's columns (less the hidden side of anti joins).
  std::vector<Pick> picks;

  /// The aliases in table-index order.
  std::vector<std::string> aliases() const;

  /// Appends a step for `table` with a fresh alias and, with a catalog, the
  /// condition of the nearest earlier table related to it (else the first
  /// same-named column pair with the base).
  void add_step(const Catalog* catalog, std::string_view table, JoinKind kind, Driver dialect);

  /// The relations of a table, as `relations` gives them for the catalog.
  using RelationsOf = std::function<std::vector<Relation>(std::string_view table)>;

  /// The same, with the relations of the earlier tables read from
  /// `relations_of` (a caller with an indexed catalog passes its reader).
  void add_step(const Catalog* catalog, std::string_view table, JoinKind kind, Driver dialect,
                const RelationsOf& relations_of);
};

/// The SQL of a query and the notes the user should read.
struct BuiltSql {
  std::string sql;
  std::vector<std::string> notes;
};

/// Writes the query's SELECT (ending in ";") for the dialect. On MySQL the
/// first FULL step is emulated with LEFT JOIN UNION ALL an anti RIGHT JOIN.
BuiltSql build(const JoinQuery& query, Driver dialect);

/// One read-only SELECT giving a_only, matched and b_only for tables `a` and
/// `b` joined on `pairs` (column of a, column of b). No terminating ";".
std::string region_counts_sql(Driver dialect, std::string_view a, std::string_view b,
                              const std::vector<ColumnPair>& pairs);

/// A new alias for `table`: the initials of its words, else "t", numbered
/// from 2 when taken (ASCII case-insensitive) or a keyword.
std::string alias_for(Driver dialect, std::string_view table, const std::vector<std::string>& taken);

/// "r.y = l.x" for each pair (x, y), joined with " AND ". Aliases are written
/// as given; columns through `ident`.
std::string condition(Driver dialect, std::string_view left_alias, std::string_view right_alias,
                      const std::vector<ColumnPair>& pairs);

/// The name as SQL: bare when it is a plain identifier that is no keyword
/// (and, on PostgreSQL, has no upper-case letter), else quoted.
std::string ident(Driver dialect, std::string_view name);

/// A table name as SQL; on SQL Server and PostgreSQL a schema part is quoted
/// apart.
std::string table_ref(Driver dialect, std::string_view name);

/// Whether the word is reserved for alias and identifier purposes: one of the
/// fixed words (order, group, key, user, ...) or any word of the dialect's
/// keyword list.
bool is_keyword(Driver dialect, std::string_view word);

}  // namespace tavix_core::join
