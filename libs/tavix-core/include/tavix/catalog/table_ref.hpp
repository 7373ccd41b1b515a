#pragma once
// A table named by its schema and its own name, so that names holding dots
// still address the right table. Table keys join the two with a dot; a key
// alone cannot tell public."a.b" from a."b", the parts can.

#include <string>
#include <string_view>

#include "tavix/catalog/catalog.hpp"
#include "tavix/config/driver.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::catalog {

/// Schema (none for the engine's default, and always on MySQL) and name.
using TableRef = sql::ObjectName;

/// The parts read back from a table key, as `sql::split_object` splits it.
TableRef table_ref(Driver dialect, std::string_view key);

/// The parts of a listed table: its schema and the key without "schema.".
TableRef table_ref(Driver dialect, const TableInfo& table);

/// The parts of schema and name as the catalog statements report them; the
/// default schema ("public", "dbo", any case) and MySQL give no schema.
TableRef table_ref(Driver dialect, std::string_view schema, std::string_view name);

/// The quoted, qualified reference: MySQL `db`.`name` (the name alone when
/// the database is empty); SQL Server [db].[schema].[name] ([schema].[name]
/// without a database; schema "dbo" by default); PostgreSQL
/// "schema"."name" (schema "public" by default; the database is unused).
/// The same text as `sql::qualified_for` gives for a key that splits right.
std::string qualified(Driver dialect, std::string_view database, const TableRef& table);

/// The table key of the parts (`sql::object_key`).
std::string key_of(Driver dialect, const TableRef& table);

}  // namespace tavix_core::catalog
