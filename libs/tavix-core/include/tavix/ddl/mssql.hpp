#pragma once
// SQL Server table definitions: the type table, type parsing and writing,
// CREATE TABLE generation, the catalog text helpers and the reading of an
// existing table's design. Everything but `mssql::load_design` is a pure
// function; any thread.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/ddl/design.hpp"
#include "tavix/ddl/dialect.hpp"
#include "tavix/ddl/server_info.hpp"
#include "tavix/ddl/types.hpp"
#include "tavix/driver/text_rows.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core {
class Session;
}

namespace tavix_core::ddl {

/// The SQL Server dialect. Stateless; its one instance is kMssqlDialect. The static
/// members serve callers that know the engine; `Dialect` reaches the same
/// functions.
struct MssqlDialect final : Dialect {
  constexpr MssqlDialect();

  /// "SQL Server".
  static std::string_view name();
  /// The type table, in picker order (36 rows).
  static std::span<const TypeSpec> types();
  /// The row named `name` after ASCII upper-casing ("nvarchar(max)" finds
  /// NVARCHAR(MAX)), or none.
  static const TypeSpec* type_spec(std::string_view name);

  /// Reads a type text ("nvarchar(max)", "decimal(10)", "datetime2(7)").
  static ColumnType parse_type(std::string_view text);
  /// The type as SQL Server writes it.
  static std::string type_sql(const ColumnType& type);
  /// The identifier in square brackets, every "]" doubled.
  static std::string quote_ident(std::string_view ident);
  /// "NO ACTION", "CASCADE", "SET NULL", "SET DEFAULT".
  static std::span<const std::string_view> fk_rules();
  /// A nullable NVARCHAR(255) column with a new id.
  static ColumnDef new_column(std::string name);
  /// "new_table": id BIGINT identity primary key, name NVARCHAR(255), created_at
  /// DATETIME2(3) NOT NULL DEFAULT CURRENT_TIMESTAMP. The metadata is unused.
  static TableDesign starter_table(std::string schema, const ServerMeta& meta);

  /// The column without its default: name, then "AS (expr)[ PERSISTED]" for
  /// a computed column, else type, COLLATE, IDENTITY(1,1) and NULL/NOT NULL.
  static std::string column_body(const ColumnDef& column);
  /// The default expression, or none.
  static std::optional<std::string> default_sql(const ColumnDef& column);
  /// column_body with an unnamed DEFAULT.
  static std::string column_sql(const ColumnDef& column);
  /// The key parts: quoted columns or expressions, with " DESC".
  static std::string parts_sql(const std::vector<IndexPart>& parts);
  /// The primary-key constraint name: the index name, or "PK_{table}".
  static std::string pk_name(std::string_view index_name, std::string_view table);
  /// ALTER TABLE ... ADD CONSTRAINT ... PRIMARY KEY, or CREATE [UNIQUE] INDEX.
  static std::string index_sql(const IndexDef& index, std::string_view full_ref, std::string_view table);
  /// The FOREIGN KEY table constraint; `database` is the table's database.
  static std::string fk_sql(const ForeignKeyDef& fk, std::string_view database);
  /// The batch that sets, replaces or (for an empty comment) drops the
  /// MS_Description of the table or of one of its columns.
  static std::string comment_sql(std::string_view table, std::optional<std::string_view> column,
                                 std::string_view comment);

  /// The statement or batch that removes a loaded index or key.
  static std::string drop_index_sql(const IndexDef& index, std::string_view full_ref, std::string_view table);
  /// The batch that drops the column's default constraint, whatever its name.
  static std::string drop_default_sql(std::string_view table, std::string_view column, std::string_view full_ref);
  /// The statements and batches that turn `original` into `draft`; indexes,
  /// keys and defaults on an altered column are dropped before it and
  /// created again after it. The server is not consulted.
  static std::vector<std::string> alter_sql(const TableDesign& original, const TableDesign& draft,
                                            const ServerInfo& server);
  /// `alter_sql` with the kind of each statement.
  static std::vector<AlterStatement> alter_statements(const TableDesign& original, const TableDesign& draft,
                                                      const ServerInfo& server);
  /// The shared checks with SQL Server's limits, then a schema move,
  /// TIMESTAMP, "Now" on other types, keys into another database, unknown
  /// collations, index methods and rules.
  static std::vector<Issue> validate(const TableDesign& design, const ValidationContext& context);

  /// CREATE TABLE with named default constraints, then the other indexes and
  /// the descriptions, joined by ";\n". The server is not consulted.
  static std::string create_sql(const TableDesign& design, const ServerInfo& server);
};

namespace mssql {
/// The operation table of MssqlDialect.
inline constexpr Dialect::Ops kOps{
    &MssqlDialect::name,          &MssqlDialect::types,
    &common::always_available,    &common::basic_index_kinds,
    &MssqlDialect::fk_rules,      &common::no_row_formats,
    &MssqlDialect::quote_ident,   &MssqlDialect::type_sql,
    &MssqlDialect::parse_type,    &MssqlDialect::new_column,
    &MssqlDialect::starter_table, [](const ColumnDef& c, const ServerInfo&) { return MssqlDialect::column_sql(c); },
    &MssqlDialect::create_sql,    &MssqlDialect::alter_statements,
    &MssqlDialect::validate,
};
}  // namespace mssql

constexpr MssqlDialect::MssqlDialect() : Dialect(mssql::kOps) {}

/// The one MssqlDialect.
inline constexpr MssqlDialect kMssqlDialect{};

namespace mssql {

/// "[schema].[name]" of a table text, the schema "dbo" when the text has
/// none (split at the first "." that is neither first nor last).
std::string two_part(std::string_view table);

/// Names in square brackets ("]" doubled), joined by ", ".
std::string qlist(const std::vector<std::string>& names);

/// A column's type text from TYPE_NAME, max_length (bytes, -1 for max),
/// precision and scale: "nvarchar(50)", "varchar(max)", "decimal(18,2)".
std::string type_text(std::string_view type_name, std::int64_t max_length, std::uint64_t precision,
                      std::uint64_t scale);

/// A stored default definition without its enclosing parentheses:
/// "((0))" gives "0", "(getdate())" gives "getdate()".
std::string unwrap_default(std::string_view definition);

/// A default constraint's definition read back as a default.
DefaultValue parse_default(std::string_view definition);

/// The four statements that read a table's design (columns, index key
/// columns, foreign-key columns, the table's description).
std::vector<std::string> design_statements(std::string_view table);

/// Builds the design from the four answers. Fails with "Table {} not found
/// in {}" when the column answer is empty.
Result<TableDesign> design_from_rows(std::string_view database, std::string_view table, const driver::TextRows& columns,
                                     const driver::TextRows& indexes, const driver::TextRows& foreign_keys,
                                     const driver::TextRows& comment);

/// Reads the design of `table` in `database` through Session::query_text.
asio::awaitable<Result<TableDesign>> load_design(std::shared_ptr<Session> session, std::string database,
                                                 std::string table);

}  // namespace mssql
}  // namespace tavix_core::ddl
