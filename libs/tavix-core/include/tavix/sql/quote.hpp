#pragma once
// Quoting of names and values, qualified names and object keys.
// Pure functions, any thread; they never fail.

#include <optional>
#include <string>
#include <string_view>

#include "tavix/config/driver.hpp"

namespace tavix_core::sql {

/// How the session's server reads string literals; read once at connect
/// (Session::value_quoting()). The defaults are the servers' defaults.
struct ValueQuoting {
  /// MySQL: backslash is an escape character; false under the sql_mode
  /// NO_BACKSLASH_ESCAPES.
  bool backslash_escapes = true;
  /// PostgreSQL: standard_conforming_strings is on ('\' is then a plain
  /// character outside E'...' strings).
  bool standard_conforming_strings = true;

  friend bool operator==(const ValueQuoting&, const ValueQuoting&) = default;
};

/// MySQL setting from the session's @@sql_mode text (comma-separated).
ValueQuoting value_quoting_from_sql_mode(std::string_view sql_mode);

/// PostgreSQL setting from the session's standard_conforming_strings ("on"/"off").
ValueQuoting value_quoting_from_standard_strings(std::string_view setting);

/// The name as one quoted identifier: `a``b`, [a]]b], "a""b".
std::string quote_ident_for(Driver dialect, std::string_view name);

/// MySQL string literal with backslash escapes, or "NULL" when absent. It
/// reads right only while backslash escapes are on: values go through
/// quote_value_for; this is for places that take no hex literal (ENUM
/// and SET members).
std::string quote_value(std::optional<std::string_view> value);

/// String literal of the dialect, or "NULL" when absent, that reads the same
/// whatever the server's string setting is when it runs (a console's SET can
/// change it after connect; `q`, the session's setting, is not relied on).
/// MySQL: '...' with quotes doubled, or _utf8mb4 X'...' when the
/// value holds a backslash or a NUL; SQL Server: N'...'; PostgreSQL: '...'
/// without NUL characters, E'...' with backslashes doubled when it holds one.
std::string quote_value_for(Driver dialect, std::optional<std::string_view> value, const ValueQuoting& q = {});
/// quote_value_for appended to `out`, without a string of its own.
void append_value_for(std::string& out, Driver dialect, std::optional<std::string_view> value,
                      const ValueQuoting& q = {});

/// An object key as SQL: schema and name quoted separately where the key has both.
std::string quote_key(Driver dialect, std::string_view key);

/// MySQL reference `db`.`name`, or `name` when the database is empty; the
/// name is never split.
std::string qualified(std::string_view database, std::string_view name);

/// Quoted, qualified reference: MySQL as `qualified`; SQL Server
/// [db].[schema].[name] (schema "dbo" by default); PostgreSQL
/// "schema"."name" (schema "public" by default; the database is unused).
std::string qualified_for(Driver dialect, std::string_view database, std::string_view name);

/// The key that names an object in a database: the bare name on MySQL and
/// for the default schema, else "schema.name" unquoted.
std::string object_key(Driver dialect, std::string_view schema, std::string_view name);

/// Schema and name read back from an object key.
struct ObjectName {
  std::optional<std::string> schema;
  std::string name;

  friend bool operator==(const ObjectName&, const ObjectName&) = default;
};

/// Splits a key at its first "." (SQL Server, PostgreSQL) when that dot is
/// neither first nor last; MySQL never splits.
ObjectName split_object(Driver dialect, std::string_view key);

}  // namespace tavix_core::sql
