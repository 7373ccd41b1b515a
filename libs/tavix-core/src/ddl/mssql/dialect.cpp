// MssqlDialect's names, rules, quoting and new objects.

#include <array>

#include "tavix/ddl/mssql.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::ddl {

namespace {

// Supplies the fixed facts of the SQL Server dialect and the defaults for new columns and tables.
// fk_rules returns a view of this array, which has static storage, so the view stays valid;
// rule_clause uses it to decide which referential actions may be written.
constexpr std::array<std::string_view, 4> kRules{"NO ACTION", "CASCADE", "SET NULL", "SET DEFAULT"};

using T = ColumnType;

}  // namespace

std::string_view MssqlDialect::name() { return "SQL Server"; }

std::string MssqlDialect::quote_ident(std::string_view ident) { return sql::quote_ident_for(Driver::Mssql, ident); }

std::span<const std::string_view> MssqlDialect::fk_rules() { return kRules; }

ColumnDef MssqlDialect::new_column(std::string name) {
  return ColumnDef::create(std::move(name), T::named("NVARCHAR", 255));
}

TableDesign MssqlDialect::starter_table(std::string schema, const ServerMeta&) {
  return common::identity_starter(std::move(schema), T::named("NVARCHAR", 255), T::named("DATETIME2", 3));
}

}  // namespace tavix_core::ddl
