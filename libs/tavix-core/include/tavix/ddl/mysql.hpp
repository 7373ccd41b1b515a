#pragma once
// MySQL and MariaDB table definitions: the type table and its version gates,
// type parsing and writing, new columns and tables, the foreign-key
// comparison of the ALTER generator and the text helpers of defaults and
// expressions. Pure functions; any thread.

#include <optional>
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
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/sql/quote.hpp"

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

  /// One column definition: name, type, character set, generation or
  /// NULL / DEFAULT / ON UPDATE / AUTO_INCREMENT, INVISIBLE, COMMENT.
  /// Literals use `server.quoting`.
  static std::string column_sql(const ColumnDef& column, const ServerInfo& server);
  /// One key clause ("PRIMARY KEY (...)", "UNIQUE KEY `n` (...)", ...).
  static std::string index_sql(const IndexDef& index, const ServerInfo& server);
  /// One foreign-key clause; `schema` is the owning table's, whose name is
  /// left out of the reference.
  static std::string fk_sql(const ForeignKeyDef& fk, std::string_view schema);
  /// The CREATE TABLE statement, primary key first, options after it.
  static std::string create_sql(const TableDesign& design, const ServerInfo& server);
  /// At most three statements: foreign-key drops, every other change, and
  /// foreign-key additions; empty when nothing changed.
  static std::vector<std::string> alter_sql(const TableDesign& original, const TableDesign& draft,
                                            const ServerInfo& server);
  /// `alter_sql` with the kind of each statement.
  static std::vector<AlterStatement> alter_statements(const TableDesign& original, const TableDesign& draft,
                                                      const ServerInfo& server);
  /// Every finding on the design (mysql::validate).
  static std::vector<Issue> validate(const TableDesign& design, const ValidationContext& context);
};

namespace mysql {
/// The operation table of MySqlDialect.
inline constexpr Dialect::Ops kOps{
    &MySqlDialect::name,           &MySqlDialect::types,
    &MySqlDialect::type_available, &MySqlDialect::index_kinds,
    &MySqlDialect::fk_rules,       &MySqlDialect::row_formats,
    &MySqlDialect::quote_ident,    &MySqlDialect::type_sql,
    &MySqlDialect::parse_type,     &MySqlDialect::new_column,
    &MySqlDialect::starter_table,  &MySqlDialect::column_sql,
    &MySqlDialect::create_sql,     &MySqlDialect::alter_statements,
    &MySqlDialect::validate,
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

/// After trimming and at most one leading "+" or "-": one or more ASCII
/// digits.
bool is_integer_text(std::string_view text);

/// Names in backticks (inner backticks doubled), joined by ", ".
std::string ident_list(const std::vector<std::string>& names);

/// True when the expression names the identifier (ASCII case ignored):
/// `name` in backticks, or a whole identifier word equal to it.
bool mentions(std::string_view expression, std::string_view name);

/// The type as MySQL writes it, ENUM and SET members as text_literal.
std::string type_sql(const ColumnType& type, const sql::ValueQuoting& quoting);

/// The family of the type's row in the type table; Other for an unknown name.
Family family_of(const ColumnType& type);

/// String, Text and ENUM / SET types carry a character set.
bool has_charset(const ColumnType& type);

/// A MySQL value literal that reads the same in any sql_mode (a hex
/// literal when the text holds a backslash or NUL): defaults and the
/// catalog statements.
std::string literal(std::string_view text, const sql::ValueQuoting& quoting);

/// A plain quoted string for the places that take no hex literal (comments,
/// ENUM and SET members): backslashes escaped unless `quoting` says the
/// server reads them as plain characters.
std::string text_literal(std::string_view text, const sql::ValueQuoting& quoting);

/// `[A-Za-z0-9_]+`: a value that may stand bare in DDL.
bool is_plain_word(std::string_view text);

/// A charset, collation or engine as DDL writes it: bare when a plain word,
/// else a quoted string.
std::string option_word(std::string_view text, const sql::ValueQuoting& quoting);

/// The rule in upper case when it is one of the five (empty is RESTRICT),
/// else none: such a rule is left out of the DDL.
std::optional<std::string> fk_rule_sql(std::string_view rule);

/// BTREE or HASH in upper case, else none (left out of the DDL).
std::optional<std::string> index_method_sql(std::string_view method);

/// Every finding on a MySQL or MariaDB design, in rule order: the table,
/// each column, the AUTO_INCREMENT count and row size, each index, each
/// foreign key. `meta.server` gates the version rules; without a catalog
/// referenced tables of other designs go unchecked. Never fails.
std::vector<Issue> validate(const TableDesign& design, const ServerMeta& meta, const Catalog* catalog);

/// What a column's EXTRA text says.
struct ExtraFlags {
  bool auto_increment = false;
  bool on_update = false;
  bool default_generated = false;
  bool invisible = false;
  std::optional<GeneratedKind> generated;

  friend bool operator==(const ExtraFlags&, const ExtraFlags&) = default;
};

/// The cell's text; empty past the row's end or for NULL.
std::string row_str(const std::vector<std::optional<std::string>>& row, std::size_t index);

/// The four metadata statements: character sets, collations, SHOW ENGINES
/// and the schema's defaults (the database as a literal under
/// `server.quoting`).
std::vector<std::string> metadata_statements(std::string_view database, const ServerInfo& server);

/// The metadata from the answers of the four statements; a refused SHOW
/// ENGINES leaves the engine list empty, any other error is the result.
Result<ServerMeta> server_meta(const Result<driver::TextRows>& charsets, const Result<driver::TextRows>& collations,
                               const Result<driver::TextRows>& engines, const Result<driver::TextRows>& schema,
                               const ServerInfo& server);

/// Sets the schema's default character set, collation and engine on `meta`
/// from the fourth statement's answer; nothing when it has no row.
void set_schema_defaults(ServerMeta& meta, const driver::TextRows& schema);

/// The statements that read a table's design, in order: the statistics
/// setting (MySQL 8 only), TABLES, COLUMNS, SHOW INDEX and the foreign-key
/// columns. Literals use `server.quoting`.
std::vector<std::string> design_statements(std::string_view database, std::string_view table, const ServerInfo& server);

/// A design load's statements in the order it runs them: the collations,
/// the character sets, SHOW ENGINES (at the positions below), then the
/// design statements when a table is named, and the schema's defaults last.
/// The longest of the lists goes first and the answer that least is built
/// from goes last, so that each answer is used while later ones are on the
/// server.
std::vector<std::string> load_statements(std::string_view database, std::optional<std::string_view> table,
                                         const ServerInfo& server);
inline constexpr std::size_t kLoadCollations = 0;
inline constexpr std::size_t kLoadCharsets = 1;
inline constexpr std::size_t kLoadEngines = 2;
inline constexpr std::size_t kLoadDesign = 3;

/// Reads EXTRA: auto_increment, on update, generated kind,
/// DEFAULT_GENERATED and INVISIBLE.
ExtraFlags parse_extra(std::string_view extra);

/// The value of a single-quoted literal as information_schema reports it
/// (doubled quotes and backslash escapes decoded).
std::string unquote(std::string_view text);

/// A column's default from COLUMN_DEFAULT (none for SQL NULL), reading
/// MariaDB's quoted literals and MySQL's bare ones apart.
DefaultValue parse_default(const std::optional<std::string>& value, bool nullable, std::string_view data_type,
                           const ExtraFlags& flags, const ServerInfo& server);

/// The design from the TABLES row (cells ENGINE, charset, TABLE_COLLATION,
/// TABLE_COMMENT, AUTO_INCREMENT, ROW_FORMAT, CREATE_OPTIONS), the COLUMNS
/// rows, the SHOW INDEX answer and the foreign-key rows. Ids are taken for
/// columns, then indexes, then keys. A table collation that the join gives
/// no character set (MariaDB's uca1400 collations) takes it from
/// `collations`, the server's list. Never fails.
TableDesign build_design(const ServerInfo& server, std::string_view database, std::string_view table,
                         const std::vector<std::optional<std::string>>& options, const driver::TextRows& columns,
                         const driver::TextRows& indexes, const driver::TextRows& foreign_keys,
                         std::span<const Collation> collations = {});

/// Bytes a value of the type takes in a row at `bytes_per_char` (TEXT,
/// BLOB, JSON, spatial and unknown types count 12).
std::uint64_t row_bytes(const ColumnType& type, std::uint32_t bytes_per_char);

}  // namespace mysql
}  // namespace tavix_core::ddl
