#pragma once
// The one interface to an engine's table definitions: name, type table,
// index kinds, foreign-key rules, row formats, identifier quoting, type
// parsing and writing, and the defaults of a new column and a new table.
// MySqlDialect, MssqlDialect and PostgresDialect implement it; each is
// stateless and has one constant instance, picked by `dialect_for`
// (tavix/ddl/dialects.hpp). Every
// operation is pure and may run on any thread (new ids come from NEXT_ID).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/ddl/design.hpp"
#include "tavix/ddl/server_info.hpp"
#include "tavix/ddl/server_meta.hpp"
#include "tavix/ddl/types.hpp"

namespace tavix_core {
struct Catalog;
}

namespace tavix_core::ddl {

/// What validation checks a design against: the server's metadata (its
/// `server` gates every version rule) and, when it loaded, the catalog of
/// the current database (referenced tables and columns).
struct ValidationContext {
  const ServerMeta& meta;
  const Catalog* catalog = nullptr;
  /// The design as loaded when the draft edits one: PostgreSQL and SQL
  /// Server report the column edits their ALTER can't make in place.
  const TableDesign* original = nullptr;
};

/// What an ALTER statement does, so that the statements of several tables
/// can run key drops first and key additions last.
enum class StatementKind : std::uint8_t { Change, DropForeignKey, AddForeignKey };

/// One ALTER statement with its kind.
struct AlterStatement {
  StatementKind kind = StatementKind::Change;
  std::string sql;
  friend bool operator==(const AlterStatement&, const AlterStatement&) = default;
};

/// The texts of a list of statements, in order.
std::vector<std::string> statement_texts(std::vector<AlterStatement> statements);

/// An engine's dialect. Each implementation hands its own functions in one
/// operation table; the implementations' static members of the same names
/// serve callers that know the engine.
class Dialect {
 public:
  /// The implementation's functions, in interface order.
  struct Ops {
    std::string_view (*name)();
    std::span<const TypeSpec> (*types)();
    bool (*type_available)(const TypeSpec&, const ServerInfo&);
    std::span<const IndexKind> (*index_kinds)();
    std::span<const std::string_view> (*fk_rules)();
    std::span<const std::string_view> (*row_formats)();
    std::string (*quote_ident)(std::string_view);
    std::string (*type_sql)(const ColumnType&);
    ColumnType (*parse_type)(std::string_view);
    ColumnDef (*new_column)(std::string);
    TableDesign (*starter_table)(std::string, const ServerMeta&);
    std::string (*column_sql)(const ColumnDef&, const ServerInfo&);
    std::string (*create_sql)(const TableDesign&, const ServerInfo&);
    /// Null where the engine has no ALTER generator yet.
    std::vector<AlterStatement> (*alter_statements)(const TableDesign&, const TableDesign&, const ServerInfo&);
    /// Null where the engine has no validation yet.
    std::vector<Issue> (*validate)(const TableDesign&, const ValidationContext&);
  };

  explicit constexpr Dialect(const Ops& ops) : ops_(&ops) {}
  Dialect(const Dialect&) = delete;
  Dialect& operator=(const Dialect&) = delete;

  /// "MySQL" (also for MariaDB), "SQL Server" or "PostgreSQL".
  std::string_view name() const { return ops_->name(); }
  /// The type table in picker order.
  std::span<const TypeSpec> types() const { return ops_->types(); }
  /// Whether the server's flavour and version offer the type.
  bool type_available(const TypeSpec& spec, const ServerInfo& server) const {
    return ops_->type_available(spec, server);
  }
  /// The row whose name equals `name` after ASCII upper-casing, or none;
  /// nothing is stripped ("VARCHAR(255)" finds nothing).
  const TypeSpec* type_spec(std::string_view name) const;
  /// The families of the type table in order of first appearance.
  std::vector<Family> families() const;
  /// The index kinds the engine offers.
  std::span<const IndexKind> index_kinds() const { return ops_->index_kinds(); }
  /// The ON DELETE / ON UPDATE rules offered, the menu's first first.
  std::span<const std::string_view> fk_rules() const { return ops_->fk_rules(); }
  /// The ROW_FORMAT choices; "" stands for no clause.
  std::span<const std::string_view> row_formats() const { return ops_->row_formats(); }
  /// The identifier in the engine's quotes, the closing quote doubled inside.
  std::string quote_ident(std::string_view ident) const { return ops_->quote_ident(ident); }
  /// The type as the engine writes it.
  std::string type_sql(const ColumnType& type) const { return ops_->type_sql(type); }
  /// Reads a type written by a user or reported by the server. Never fails:
  /// unknown text becomes an unknown type name.
  ColumnType parse_type(std::string_view text) const { return ops_->parse_type(text); }
  /// The nullable column of the engine's default type the designers add.
  ColumnDef new_column(std::string name) const { return ops_->new_column(std::move(name)); }
  /// The design a new table starts from ("new_table" in `schema`).
  TableDesign starter_table(std::string schema, const ServerMeta& meta) const {
    return ops_->starter_table(std::move(schema), meta);
  }
  /// One column's definition clause as CREATE and ALTER write it.
  std::string column_sql(const ColumnDef& column, const ServerInfo& server) const {
    return ops_->column_sql(column, server);
  }
  /// The CREATE TABLE text; several statements are joined by ";\n".
  std::string create_sql(const TableDesign& design, const ServerInfo& server) const {
    return ops_->create_sql(design, server);
  }
  /// The statements that turn `original` into `draft` (empty when nothing
  /// changed), or none when the engine has no ALTER generator yet
  /// (PostgreSQL and SQL Server for now).
  std::optional<std::vector<std::string>> alter_sql(const TableDesign& original, const TableDesign& draft,
                                                    const ServerInfo& server) const {
    if (!ops_->alter_statements) return std::nullopt;
    return statement_texts(ops_->alter_statements(original, draft, server));
  }
  /// `alter_sql` with the kind of each statement.
  std::optional<std::vector<AlterStatement>> alter_statements(const TableDesign& original, const TableDesign& draft,
                                                              const ServerInfo& server) const {
    if (!ops_->alter_statements) return std::nullopt;
    return ops_->alter_statements(original, draft, server);
  }
  /// The findings on a design (empty when acceptable), or none when the
  /// engine has no validation yet (PostgreSQL and SQL Server for now).
  std::optional<std::vector<Issue>> validate(const TableDesign& design, const ValidationContext& context) const {
    if (!ops_->validate) return std::nullopt;
    return ops_->validate(design, context);
  }

 private:
  const Ops* ops_;
};

namespace common {

/// Statements with their kinds: those before `drops_end` drop foreign keys,
/// those in [`adds_begin`, `adds_end`) add them, the others change the table.
std::vector<AlterStatement> with_kinds(std::vector<std::string> statements, std::size_t drops_end,
                                       std::size_t adds_begin, std::size_t adds_end);

/// The row of `types` named `name` after ASCII upper-casing, or none.
const TypeSpec* find_type(std::span<const TypeSpec> types, std::string_view name);

/// Primary, Unique, Index: the kinds of PostgreSQL and SQL Server.
std::span<const IndexKind> basic_index_kinds();

/// The one empty ROW_FORMAT choice of PostgreSQL and SQL Server.
std::span<const std::string_view> no_row_formats();

/// Every type is offered (PostgreSQL, SQL Server).
bool always_available(const TypeSpec& spec, const ServerInfo& server);

/// The starter table of PostgreSQL and SQL Server: `id` BIGINT NOT NULL
/// identity as the primary key, `name` of `name_type` and `created_at` of
/// `stamp_type`, NOT NULL DEFAULT CURRENT_TIMESTAMP.
TableDesign identity_starter(std::string schema, ColumnType name_type, ColumnType stamp_type);

}  // namespace common
}  // namespace tavix_core::ddl
