/*
 * Turns catalog keys and schema/name pairs into table references, and references back into SQL
 * names or keys. The overloads that take a schema drop it when it is the dialect's default, and
 * always for MySQL; qualified() fills the default back in when it writes SQL.
 */
#include "tavix/catalog/table_ref.hpp"

#include "tavix/text/ascii.hpp"

namespace tavix_core::catalog {

namespace {

bool is_default_schema(Driver dialect, std::string_view schema) {
  // An empty schema counts as the default in every dialect; the names match whatever their case.
  return schema.empty() || (dialect == Driver::Postgres && chars::iequals(schema, "public")) ||
         (dialect == Driver::Mssql && chars::iequals(schema, "dbo"));
}

}  // namespace

TableRef table_ref(Driver dialect, std::string_view key) { return sql::split_object(dialect, key); }

TableRef table_ref(Driver dialect, std::string_view schema, std::string_view name) {
  if (dialect == Driver::Mysql || is_default_schema(dialect, schema)) return {std::nullopt, std::string(name)};
  return {std::string(schema), std::string(name)};
}

TableRef table_ref(Driver dialect, const TableInfo& table) {
  if (dialect == Driver::Mysql || is_default_schema(dialect, table.schema)) return {std::nullopt, table.name};
  std::string_view key = table.name;
  const std::string prefix = table.schema + ".";
  // The name may already carry its schema: "sales" with "sales.orders" gives "orders". The match
  // is case-sensitive, so "Sales.orders" stays whole.
  if (key.substr(0, prefix.size()) == prefix) key.remove_prefix(prefix.size());
  return {table.schema, std::string(key)};
}

std::string qualified(Driver dialect, std::string_view database, const TableRef& table) {
  if (dialect == Driver::Mysql) return sql::qualified(database, table.name);
  const std::string_view schema =
      table.schema ? std::string_view(*table.schema) : (dialect == Driver::Mssql ? "dbo" : "public");
  std::string two = sql::quote_ident_for(dialect, schema) + "." + sql::quote_ident_for(dialect, table.name);
  // SQL Server alone gets a third part, and only when a database is given.
  if (dialect == Driver::Mssql && !database.empty()) return sql::quote_ident_for(dialect, database) + "." + two;
  return two;
}

std::string key_of(Driver dialect, const TableRef& table) {
  return sql::object_key(dialect, table.schema.value_or(""), table.name);
}

}  // namespace tavix_core::catalog
