#pragma once
// MySQL and MariaDB table definitions: the type table and its version gates,
// type parsing and writing, new columns and tables, the foreign-key
// comparison of the ALTER generator and the text helpers of defaults and
// expressions. Pure functions; any thread.

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/design.hpp"
#include "tavix/ddl/dialect.hpp"
#include "tavix/ddl/server_info.hpp"
#include "tavix/ddl/server_meta.hpp"
#include "tavix/ddl/types.hpp"

namespace tavix_core::ddl {

/// The MySQL dialect, MariaDB included (differences are decided from
/// ServerInfo). Stateless; its one instance is kMySqlDialect.
struct MySqlDialect final : Dialect {
  constexpr MySqlDialect();

  /// "MySQL".
  static std::string_view name();
  /// The type table, in picker order (40 rows).
  static std::span<const TypeSpec> types();
  /// The row named `name` after ASCII upper-casing, or none.
  static const TypeSpec* type_spec(std::string_view name);
  /// JSON from MySQL 5.7.8 and on any MariaDB; UUID, INET6 and INET4 on
  /// MariaDB 10.7, 10.5 and 10.10 or later only; every other row always.
  static bool type_available(const TypeSpec& spec, const ServerInfo& server);
  /// Primary, Unique, Index, Fulltext, Spatial.
  static std::span<const IndexKind> index_kinds();
  /// "RESTRICT", "CASCADE", "SET NULL", "NO ACTION", "SET DEFAULT".
  static std::span<const std::string_view> fk_rules();
  /// "", "DYNAMIC", "COMPACT", "COMPRESSED", "REDUNDANT", "FIXED".
  static std::span<const std::string_view> row_formats();
  /// The identifier in backticks, inner backticks doubled.
  static std::string quote_ident(std::string_view ident);

  /// Reads a type as COLUMN_TYPE or a user writes it ("int(11) unsigned
  /// zerofill", "enum('a','it''s')", "double precision(8,3)"), with the
  /// aliases DEC/FIXED/NUMERIC, BOOL/BOOLEAN, INTEGER, REAL and DOUBLE
  /// PRECISION. Never fails.
  static ColumnType parse_type(std::string_view text);
  /// The type as MySQL writes it; UNSIGNED and ZEROFILL only for numeric
  /// families and unknown names.
  static std::string type_sql(const ColumnType& type);

  /// A nullable VARCHAR(255) column with a new id.
  static ColumnDef new_column(std::string name);
  /// "new_table": id BIGINT UNSIGNED AUTO_INCREMENT primary key, name
  /// VARCHAR(255), created_at and updated_at TIMESTAMP NOT NULL DEFAULT
  /// CURRENT_TIMESTAMP (updated_at ON UPDATE too); InnoDB where usable or
  /// unknown, else the schema's engine; the schema's charset (utf8mb4 when
  /// unknown) and collation.
  static TableDesign starter_table(std::string schema, const ServerMeta& meta);

  /// True when a paired foreign key is unchanged for the ALTER generator:
  /// name, columns through `renames`, referenced schema (empty or the
  /// table's own `schema` alike, ASCII case ignored), table and columns, the
  /// rules (upper case, empty as RESTRICT), none of its columns in
  /// `retyped`, and no supporting index lost between the two index lists.
  static bool same_fk(const ForeignKeyDef& original, const ForeignKeyDef& draft, const common::RenameMap& renames,
                      std::string_view schema, const std::vector<IndexDef>& original_indexes,
                      const std::vector<IndexDef>& draft_indexes, const std::unordered_set<std::string>& retyped);
};

namespace mysql {
/// The operation table of MySqlDialect.
inline constexpr Dialect::Ops kOps{
    &MySqlDialect::name,       &MySqlDialect::types,       &MySqlDialect::type_available,
    &MySqlDialect::index_kinds, &MySqlDialect::fk_rules,    &MySqlDialect::row_formats,
    &MySqlDialect::quote_ident, &MySqlDialect::type_sql,    &MySqlDialect::parse_type,
    &MySqlDialect::new_column,  &MySqlDialect::starter_table,
};
}  // namespace mysql

constexpr MySqlDialect::MySqlDialect() : Dialect(mysql::kOps) {}

/// The one MySqlDialect.
inline constexpr MySqlDialect kMySqlDialect{};

namespace mysql {

/// A decimal floating-point literal after trimming: optional sign, digits
/// with at most one point, optional exponent; no infinities, no NaN.
bool is_number(std::string_view text);

/// NOW, LOCALTIME, LOCALTIMESTAMP or CURRENT_TIMESTAMP, in any case, with
/// an optional precision and enclosing parentheses ("(current_timestamp(3))").
bool is_now_expr(std::string_view text);

/// A bit or hexadecimal literal that is safe to write bare: 0x + hex
/// digits, x'hex digits', 0b + binary digits or b'binary digits' (ASCII case
/// ignored, trimmed).
bool is_bit_literal(std::string_view text);

/// Names in backticks (inner backticks doubled), joined by ", ".
std::string ident_list(const std::vector<std::string>& names);

/// True when the expression names the identifier (ASCII case ignored):
/// `name` in backticks, or a whole identifier word equal to it.
bool mentions(std::string_view expression, std::string_view name);

}  // namespace mysql
}  // namespace tavix_core::ddl
