#pragma once
// Lookup tables over one catalog for the completion engine (internal): what
// a request would otherwise work out again by reading every table and
// column of the catalog. Built once per catalog value, part by part on first
// need, and shared; any thread may read them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/join/relations.hpp"

namespace tavix_core::complete::detail {

/// Positions in `Catalog::tables`, or entry numbers, ascending.
using Positions = std::vector<std::uint32_t>;

/// Exact-text lookup that takes string views.
using PositionsByText = std::unordered_map<std::string, Positions, CatalogKeyHash, std::equal_to<>>;

/// The table keys.
struct TableKeys {
  /// ASCII-lower-cased key of each table position.
  std::vector<std::string> lowered;
  /// The first position of each lower-cased key.
  std::unordered_map<std::string, std::uint32_t, CatalogKeyHash, std::equal_to<>> first;
  /// Positions whose key has a "." that is neither its first nor its last
  /// byte, by the lower-cased part before the first ".".
  PositionsByText by_schema;
  /// Positions whose key has no such dot.
  Positions unqualified;
};

/// Every distinct column name once, where it first appears (tables in
/// catalog order, columns in order), sorted by the lower-cased name.
struct ColumnNames {
  struct Entry {
    std::string lowered;
    std::string name;
    std::uint32_t table = 0;
    std::uint32_t column = 0;
  };
  std::vector<Entry> entries;

  /// The entries whose lower-cased name begins with `prefix` (lower case).
  std::span<const Entry> with_prefix(std::string_view prefix) const;
};

/// What join inference reads of every table and column.
struct JoinTables {
  struct Table {
    /// `join::key_col` of the table.
    std::optional<std::string> key;
  };
  /// An id-like column: its name ends in "id" after a stem of 2 bytes or more.
  struct IdColumn {
    std::uint32_t table = 0;
    std::string name;
  };
  std::vector<Table> tables;
  /// Table positions by snake stem, by compact stem, and by compact stem
  /// without "_" (`join::table_stems`).
  PositionsByText by_snake, by_compact, by_bare_compact;
  /// Id-like columns in catalog order, numbered by position here.
  std::vector<IdColumn> id_columns;
  /// Id-like column numbers by ASCII-lower-cased stem, and by that stem
  /// without "_".
  PositionsByText by_stem, by_bare_stem;
  /// Foreign keys (positions in `Catalog::foreign_keys`) whose table or
  /// referenced table is the key.
  PositionsByText foreign_keys_of;
};

/// The lookup tables of one catalog value. Each part is built on its first
/// use from the catalog passed in, which must be the one the index was made
/// for (see `index_of`).
class CatalogIndex {
 public:
  explicit CatalogIndex(const Catalog& catalog);
  CatalogIndex(const CatalogIndex&) = delete;
  CatalogIndex& operator=(const CatalogIndex&) = delete;

  const TableKeys& keys(const Catalog& catalog) const;
  const ColumnNames& names(const Catalog& catalog) const;
  const JoinTables& joins(const Catalog& catalog) const;

  /// Builds the parts not built yet.
  void build_all(const Catalog& catalog) const;
  /// True once every part is built.
  bool built() const;

  /// The index was made for this catalog value, and its lists still have
  /// the sizes they had (a catalog is never changed once built).
  bool made_for(const Catalog& catalog) const;

 private:
  std::uint64_t stamp_;
  std::size_t tables_, columns_, foreign_keys_;
  std::string database_;
  Driver driver_;
  mutable std::once_flag keys_once_, names_once_, joins_once_;
  mutable std::unique_ptr<TableKeys> keys_;
  mutable std::unique_ptr<ColumnNames> names_;
  mutable std::unique_ptr<JoinTables> joins_;
  mutable std::atomic<int> parts_built_{0};
};

/// The index of a catalog value: the same one on every call while the value
/// lives unchanged; kept in the catalog and released with it. Cheap once
/// made.
std::shared_ptr<const CatalogIndex> index_of(const Catalog& catalog);

/// `join::relations` (catalog, table), read through the index: the same
/// relations in the same order, without a pass over every column.
std::vector<join::Relation> relations(const Catalog& catalog, const JoinTables& index, std::string_view table);

/// The column at (table position, column number), or null when the catalog
/// has none there.
const ColumnInfo* column_at(const Catalog& catalog, std::uint32_t table, std::uint32_t column);

}  // namespace tavix_core::complete::detail
