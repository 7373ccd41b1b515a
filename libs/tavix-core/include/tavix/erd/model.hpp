#pragma once
// The diagram model of one schema: tables with their columns and key flags,
// and one relationship per resolvable foreign key. Built once, then read only;
// everything else of a diagram lives in lists parallel to `tables`.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavix/catalog/catalog.hpp"

namespace tavix_core::erd {

/// A rectangle in canvas units (pixels at zoom 1, y growing downwards).
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// One column of a diagram table.
struct ErdColumn {
  std::string name;
  /// The catalog's full type text, shown unchanged.
  std::string type_text;
  bool nullable = false;
  /// Key mark exactly "PRI".
  bool pk = false;
  /// Child column of at least one relationship (set by build).
  bool fk = false;
  /// Key mark exactly "UNI".
  bool unique = false;
  /// Key mark exactly "MUL".
  bool indexed = false;
  /// The extra text, ASCII-lowered, contains "auto_increment".
  bool auto_increment = false;
  friend bool operator==(const ErdColumn&, const ErdColumn&) = default;
};

/// One table and its columns in catalog order.
struct ErdTable {
  std::string name;
  std::vector<ErdColumn> columns;

  /// The first column whose name equals `name` ignoring ASCII case.
  std::optional<std::size_t> column(std::string_view name) const;
  friend bool operator==(const ErdTable&, const ErdTable&) = default;
};

/// One relationship, drawn from the child table to the referenced table.
struct ErdEdge {
  std::string name;
  /// Child (referencing) table index.
  std::size_t from = 0;
  /// Referenced table index; equal to `from` for a self reference.
  std::size_t to = 0;
  std::vector<std::string> from_columns;
  std::vector<std::string> to_columns;
  std::string on_update;
  std::string on_delete;
  /// A child column is nullable: a child row may have no parent.
  bool optional = false;
  /// The child side is unique: a parent has at most one child.
  bool one_to_one = false;
  friend bool operator==(const ErdEdge&, const ErdEdge&) = default;
};

/// One foreign key given to ErdModel::build.
struct FkSpec {
  std::string name;
  std::string table;
  std::vector<std::string> columns;
  std::string ref_table;
  std::vector<std::string> ref_columns;
  std::string on_update;
  std::string on_delete;
};

/// The diagram model. Plain value; any thread may read it.
struct ErdModel {
  std::string schema;
  std::vector<ErdTable> tables;
  /// In the order of the specs given to build; unresolvable ones left out.
  std::vector<ErdEdge> edges;
  /// Exact table name to index; the later of two equal names wins.
  std::unordered_map<std::string, std::size_t, CatalogKeyHash, std::equal_to<>> by_name;

  /// The model of one database's catalog: its table list, then the column
  /// map's other keys in byte order; foreign keys into other schemas are
  /// dropped. Never fails; linear in the catalog's size (plus the sort).
  static ErdModel from_catalog(const Catalog& catalog);

  /// The tables of from_catalog, in its order, before build sets any `fk` flag.
  static std::vector<ErdTable> tables_of(const Catalog& catalog);

  /// A model of the given tables; sets the columns' `fk` flags and resolves
  /// the specs into edges (a spec naming a missing table is skipped). Never fails.
  static ErdModel build(std::string schema, std::vector<ErdTable> tables, const std::vector<FkSpec>& specs);

  /// Exact, case-sensitive lookup of a table name.
  std::optional<std::size_t> table(std::string_view name) const;

  /// Undirected neighbours per table, ascending and without repeats; self
  /// references contribute nothing.
  std::vector<std::vector<std::size_t>> adjacency() const;

  /// The tables within `depth` hops of `start` (a valid index), start included.
  std::set<std::size_t> neighbours(std::size_t start, unsigned depth) const;

  /// Mermaid entity-relationship text of every table, or of the tables in
  /// `subset` and the relationships with both ends in it.
  std::string to_mermaid(const std::optional<std::set<std::size_t>>& subset = std::nullopt) const;

  /// DBML text, chosen as for to_mermaid.
  std::string to_dbml(const std::optional<std::set<std::size_t>>& subset = std::nullopt) const;
};

/// The diagram's table filter: terms split at commas and spaces, any one
/// matching; a term with "*" is a whole-name pattern, otherwise a substring;
/// ASCII case is ignored. An empty (or all-blank) filter matches everything.
bool name_matches(std::string_view name, std::string_view filter);

}  // namespace tavix_core::erd
