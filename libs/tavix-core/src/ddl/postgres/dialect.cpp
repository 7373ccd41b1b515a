// PostgresDialect's names, rules, quoting and new objects.

#include <array>

#include "tavix/ddl/postgres.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::ddl {

namespace {

// These are the same five spellings that postgres::foreign_key_rule can return, so a rule read
// from the catalog has its match in this list.
constexpr std::array<std::string_view, 5> kRules{"NO ACTION", "RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT"};

using T = ColumnType;

}  // namespace

std::string_view PostgresDialect::name() { return "PostgreSQL"; }

std::string PostgresDialect::quote_ident(std::string_view ident) {
  return sql::quote_ident_for(Driver::Postgres, ident);
}

// The span points into kRules, which has static storage, so callers may keep it without copying
// the names.
std::span<const std::string_view> PostgresDialect::fk_rules() { return kRules; }

ColumnDef PostgresDialect::new_column(std::string name) { return ColumnDef::create(std::move(name), T::named("TEXT")); }

TableDesign PostgresDialect::starter_table(std::string schema, const ServerMeta&) {
  return common::identity_starter(std::move(schema), T::named("TEXT"), T::named("TIMESTAMPTZ"));
}

}  // namespace tavix_core::ddl
