#pragma once
// PostgreSQL table definitions: the type table, type parsing and writing,
// CREATE TABLE generation and the reading of an existing table's design.
// Everything but `postgres::load_design` is a pure function; any thread.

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

/// The PostgreSQL dialect. Stateless; its one instance is kPostgresDialect. The static
/// members serve callers that know the engine; `Dialect` reaches the same
/// functions.
struct PostgresDialect final : Dialect {
  constexpr PostgresDialect();

  /// "PostgreSQL".
  static std::string_view name();
  /// The type table, in picker order (30 rows).
  static std::span<const TypeSpec> types();
  /// The row named `name` after ASCII upper-casing, or none.
  static const TypeSpec* type_spec(std::string_view name);

  /// Reads a type as the server or a user writes it ("character varying(20)",
  /// "timestamp(3) with time zone", "integer[]"). Never fails.
  static ColumnType parse_type(std::string_view text);
  /// The type as PostgreSQL writes it: NAME, NAME(length), NAME(length,scale).
  static std::string type_sql(const ColumnType& type);
  /// The identifier in double quotes, inner quotes doubled.
  static std::string quote_ident(std::string_view ident);
  /// "NO ACTION", "RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT".
  static std::span<const std::string_view> fk_rules();
  /// A nullable TEXT column with a new id.
  static ColumnDef new_column(std::string name);
  /// "new_table": id BIGINT identity primary key, name TEXT, created_at
  /// TIMESTAMPTZ NOT NULL DEFAULT CURRENT_TIMESTAMP. The metadata is unused.
  static TableDesign starter_table(std::string schema, const ServerMeta& meta);

  /// The default expression of a column, or none when it has none.
  static std::optional<std::string> default_sql(const ColumnDef& column);
  /// One column's definition clause: name, type, collation, identity or
  /// generation, NOT NULL and default.
  static std::string column_sql(const ColumnDef& column);
  /// The key parts: quoted columns or "(expression)", with " DESC".
  static std::string parts_sql(const std::vector<IndexPart>& parts);
  /// "[CONSTRAINT "name" ]PRIMARY KEY (...)"; unnamed for "" and "primary".
  static std::string pk_clause(const IndexDef& index);
  /// CREATE [UNIQUE] INDEX with INCLUDE and WHERE, or ALTER TABLE ... ADD
  /// PRIMARY KEY.
  static std::string index_sql(const IndexDef& index, std::string_view table);
  /// "[CONSTRAINT "name" ]FOREIGN KEY (...) REFERENCES t (...) ON DELETE .. ON UPDATE ..".
  static std::string fk_sql(const ForeignKeyDef& fk);
  /// "ALTER TABLE t ADD " and the key's clause, with " NOT VALID" for a key
  /// that was never validated.
  static std::string add_fk_sql(std::string_view table, const ForeignKeyDef& fk);
  /// ENABLE and FORCE ROW LEVEL SECURITY, then CREATE POLICY per policy.
  static std::vector<std::string> row_security_sql(const TableDesign& design);
  /// COMMENT ON COLUMN t."c" IS 'text' (NULL for an empty comment).
  static std::string column_comment(std::string_view table, std::string_view column, std::string_view comment);

  /// The statements that remove a loaded index: DROP CONSTRAINT of the
  /// primary key `pk_name`, else DROP CONSTRAINT IF EXISTS and DROP INDEX IF
  /// EXISTS (a UNIQUE constraint or a plain index).
  static std::vector<std::string> drop_index_sql(const IndexDef& index, std::string_view table,
                                                 std::string_view pk_name);
  /// The statements that turn `original` into `draft`: key and index drops,
  /// column drops, renames (ordered so no new name is still in use), one
  /// ALTER TABLE of column changes, index renames and creations, key
  /// additions, comments, the table rename. The server is not consulted.
  static std::vector<std::string> alter_sql(const TableDesign& original, const TableDesign& draft,
                                            const ServerInfo& server);
  /// `alter_sql` with the kind of each statement.
  static std::vector<AlterStatement> alter_statements(const TableDesign& original, const TableDesign& draft,
                                                      const ServerInfo& server);
  /// The shared checks with PostgreSQL's limits, then a schema move, time
  /// precision, "Now" on other types, unknown index methods and rules.
  static std::vector<Issue> validate(const TableDesign& design, const ValidationContext& context);

  /// The CREATE TABLE statement (PARTITION OF for a partition, PARTITION BY
  /// for a partitioned table) with the NOT VALID checks and foreign keys,
  /// the other indexes, the comments and the row-level security after it, joined by ";\n" (no semicolon after the
  /// last). The server is not consulted.
  static std::string create_sql(const TableDesign& design, const ServerInfo& server);
};

namespace postgres {
/// The operation table of PostgresDialect.
inline constexpr Dialect::Ops kOps{
    &PostgresDialect::name,
    &PostgresDialect::types,
    &common::always_available,
    &common::basic_index_kinds,
    &PostgresDialect::fk_rules,
    &common::no_row_formats,
    &PostgresDialect::quote_ident,
    &PostgresDialect::type_sql,
    &PostgresDialect::parse_type,
    &PostgresDialect::new_column,
    &PostgresDialect::starter_table,
    [](const ColumnDef& c, const ServerInfo&) { return PostgresDialect::column_sql(c); },
    &PostgresDialect::create_sql,
    &PostgresDialect::alter_statements,
    &PostgresDialect::validate,
};
}  // namespace postgres

constexpr PostgresDialect::PostgresDialect() : Dialect(postgres::kOps) {}

/// The one PostgresDialect.
inline constexpr PostgresDialect kPostgresDialect{};

namespace postgres {

/// The numbers inside a type's parentheses: the first is `length`, the
/// second `scale`; pieces that are no numbers are skipped.
ColumnType parse_args(std::string_view text);

/// Names in double quotes (inner quotes doubled), joined by ", ".
std::string qlist(const std::vector<std::string>& names);

/// A column default as pg_get_expr writes it: NULL, a typed NULL, a quoted
/// literal (its cast dropped), a number or true/false, else an expression.
DefaultValue parse_default(std::string_view text);

/// A foreign-key rule from its pg_constraint code: "c" CASCADE, "n" SET
/// NULL, "r" RESTRICT, "d" SET DEFAULT, anything else NO ACTION.
std::string foreign_key_rule(std::string_view code);

/// The cells of a row of `index_rows_sql`, in order.
enum class IndexRowCol : std::size_t {
  Name,
  Primary,
  Unique,
  /// The column, or "".
  Column,
  /// The key expression, or "".
  Expression,
  Descending,
  /// The access method.
  Method,
  Valid,
  /// The predicate, or "".
  Predicate,
  /// An INCLUDE column.
  Included,
  /// A partition's copy of its parent's index.
  Inherited,
  /// The tuple estimate.
  Rows,
  /// The UNIQUE or EXCLUDE constraint's definition, or "".
  Constraint,
  /// The index's definition.
  Definition
};

/// The one statement that reads a table's indexes, for its design and for
/// the index list: a row per key part, then one per INCLUDE column, the
/// primary key first, then by index name; cells as `IndexRowCol`.
/// `relation` is SQL that gives the table's oid, such as
/// to_regclass('"public"."t"').
std::string index_rows_sql(std::string_view relation);

/// The eight catalog statements that read a table's design, in order:
/// columns, index key parts and INCLUDE columns, foreign-key columns, table
/// comment and row-level security, partitioning, CHECK constraints,
/// policies, comments of constraints and indexes. `table` is a table key
/// ("orders", "sales.orders").
std::vector<std::string> design_statements(std::string_view table);

/// The same with the relation named by its own schema and name, so that
/// names holding dots address the right table.
std::vector<std::string> design_statements(std::string_view schema, std::string_view name);

/// Builds the design from the answers of the eight statements (ids taken in
/// the order columns, indexes, foreign keys). A partition keeps only the
/// indexes, foreign keys and CHECK constraints its parent does not give it.
/// Fails with "Table {} not found in {}" when the column answer is empty.
Result<TableDesign> design_from_rows(std::string_view database, std::string_view table, const driver::TextRows& columns,
                                     const driver::TextRows& indexes, const driver::TextRows& foreign_keys,
                                     const driver::TextRows& comment, const driver::TextRows& partition = {},
                                     const driver::TextRows& checks = {}, const driver::TextRows& policies = {},
                                     const driver::TextRows& object_comments = {});

/// Reads the design of `table` (a table key) in `database` ("" = the
/// profile's, else "postgres") with the six statements above on pooled
/// connections. Fails with the statements' errors or "Table {} not found in {}".
asio::awaitable<Result<TableDesign>> load_design(std::shared_ptr<Session> session, std::string database,
                                                 std::string table);

/// The same for a table named by its schema (empty for "public") and its
/// own name. The design's name is "schema.name", or "public.name" when the
/// name itself holds a dot, so that it splits back into the same parts.
asio::awaitable<Result<TableDesign>> load_design(std::shared_ptr<Session> session, std::string database,
                                                 std::string schema, std::string name);

}  // namespace postgres
}  // namespace tavix_core::ddl
