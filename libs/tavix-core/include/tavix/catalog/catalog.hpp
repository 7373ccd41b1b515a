#pragma once
// The cached schema of one database and the object lists of a connection.
// Plain, immutable-after-build records; loading lives with the sessions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tavix/catalog/stamp.hpp"
#include "tavix/config/driver.hpp"

namespace tavix_core {

/// One column of a table or view.
struct ColumnInfo {
  std::string name;
  /// The full type as the server writes it (varchar(255), enum('a','b')).
  std::string column_type;
  /// The bare type name.
  std::string data_type;
  bool nullable = false;
  /// "PRI", "UNI", "MUL" or empty.
  std::string key;
  /// The default expression; none when the column has no default.
  std::optional<std::string> default_value;
  /// Engine marker: "auto_increment", "IDENTITY", "GENERATED", "SERIAL", ...
  std::string extra;
  std::string comment;
  /// MySQL only; empty elsewhere.
  std::string charset;
  std::string collation;

  /// The full type text; the same as `column_type`.
  const std::string& full_type() const { return column_type; }

  /// Members of an enum or set column, read from `column_type`; empty for any
  /// other type or a malformed member list.
  std::vector<std::string> enum_values() const;
};

/// One declared foreign key, its columns in constraint order.
struct ForeignKey {
  std::string name;
  /// Key of the referencing table.
  std::string table;
  std::vector<std::string> columns;
  /// MySQL: the referenced table's database; elsewhere the catalog's database.
  std::string ref_schema;
  /// MySQL: the referenced table's name; elsewhere its table key.
  std::string ref_table;
  /// Referenced columns, paired by position with `columns`.
  std::vector<std::string> ref_columns;
  std::string on_update;
  std::string on_delete;
};

/// Transparent hash so that string_view lookups do not allocate.
struct CatalogKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

/// The snapshot of one database. Never changed once built; shared read-only
/// (any thread may read it).
struct Catalog {
  using ColumnMap = std::unordered_map<std::string, std::vector<ColumnInfo>, CatalogKeyHash, std::equal_to<>>;

  std::string database;
  Driver driver = Driver::Mysql;
  /// Table keys in catalog order; each is a key of `table_columns`.
  std::vector<std::string> tables;
  ColumnMap table_columns;
  std::vector<ForeignKey> foreign_keys;
  /// Tells this value apart from every other catalog (a copy gets its own),
  /// for caches of data derived from it.
  CatalogStamp stamp;
  /// What completion derives from this value, released with it.
  CatalogDerived derived;
  /// What the assistant's schema text derives from this value, released with it.
  CatalogDerived prompt_derived;

  /// The columns stored under exactly `table`, or an empty list. No allocation.
  const std::vector<ColumnInfo>& columns(std::string_view table) const;

  /// Foreign keys whose `ref_table` is `table` and whose `ref_schema` is this
  /// catalog's database, in `foreign_keys` order.
  std::vector<const ForeignKey*> referencing(std::string_view table) const;
};

/// The kind of a schema object.
enum class ObjectKind : std::uint8_t { Table = 0, View = 1, Procedure = 2, Function = 3, Trigger = 4, Event = 5 };

/// One table or view of a database listing.
struct TableInfo {
  /// The table key (object key).
  std::string name;
  /// The schema; empty on MySQL.
  std::string schema;
  bool is_view = false;
  std::string engine;
  std::uint64_t rows = 0;
  std::uint64_t data_bytes = 0;
  std::uint64_t index_bytes = 0;
  std::uint64_t auto_increment = 0;
  std::string collation;
  std::string comment;
  /// "YYYY-MM-DD HH:MM:SS" as the server reports it; empty on PostgreSQL.
  std::string created;
  std::string updated;
};

/// One procedure or function.
struct RoutineInfo {
  std::string name;
  std::string schema;
  ObjectKind kind = ObjectKind::Function;
  std::string returns;
};

/// One trigger on a table.
struct TriggerInfo {
  std::string name;
  std::string schema;
  /// Key of the table the trigger belongs to.
  std::string table;
  /// "BEFORE", "AFTER" or "INSTEAD OF".
  std::string timing;
  /// Firing events, upper case, joined by ", ".
  std::string event;
};

/// One MySQL scheduled event.
struct EventInfo {
  std::string name;
  std::string status;
};

/// What one database contains, as the sidebar shows it.
struct SchemaObjects {
  std::string database;
  /// PostgreSQL and SQL Server: user schemas, the default schema first.
  std::vector<std::string> schemas;
  std::vector<TableInfo> tables;
  std::vector<RoutineInfo> routines;
  std::vector<TriggerInfo> triggers;
  std::vector<EventInfo> events;
};

/// One index of a table, its key parts in key order.
struct IndexInfo {
  std::string name;
  std::vector<std::string> columns;
  std::string index_type;
  std::string detail;
  std::uint64_t cardinality = 0;
  bool unique = false;
  bool primary = false;
  bool visible = true;
};

}  // namespace tavix_core
