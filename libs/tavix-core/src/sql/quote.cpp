/*
 * Writes names and values as SQL text for MySQL, SQL Server and PostgreSQL, and converts between
 * schema and name pairs and "schema.name" keys. Names are quoted by doubling the closing quote
 * character; values go through a literal form chosen by dialect and content. Keys leave out the
 * default schema, and the functions that build full names put it back.
 */
#include "tavix/sql/quote.hpp"

#include <cstring>

#include "tavix/text/ascii.hpp"

namespace tavix_core::sql {

namespace {

// Appends the text with every `c` doubled, between `open` and `close`;
// the runs between two `c` go in whole.
void append_doubling(std::string& out, std::string_view text, char open, char close, char c) {
  out += open;
  const char* at = text.data();
  const char* const end = at + text.size();
  // Each run is copied up to and including the hit, then `c` is added once more: "ab]c" in
  // brackets becomes "[ab]]c]". Empty text skips the loop, so memchr never gets its pointer.
  while (at < end) {
    const auto* hit = static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)));
    const char* stop = hit ? hit + 1 : end;
    out.append(at, static_cast<std::size_t>(stop - at));
    if (hit) out += c;
    at = stop;
  }
  out += close;
}

std::string wrap_doubling(std::string_view text, char open, char close, char c) {
  std::string out;
  out.reserve(text.size() + 2);
  append_doubling(out, text, open, close, c);
  return out;
}

// The views point into the key that was split, so they are valid only as long as its text.
struct Parts {
  std::string_view schema, name;
  bool has_schema = false;
};

Parts split_key(std::string_view key) {
  const std::size_t dot = key.find('.');
  // A key without a dot, or with its first dot at either end, is a name as a whole. Otherwise the
  // first dot splits it: "a.b.c" gives schema "a" and name "b.c".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == key.size()) return {{}, key, false};
  return {key.substr(0, dot), key.substr(dot + 1), true};
}

}  // namespace

ValueQuoting value_quoting_from_sql_mode(std::string_view sql_mode) {
  ValueQuoting q;
  std::size_t i = 0;
  // The last item has no comma after it, so `e` becomes the size and `i` one more, which ends the
  // loop. Empty items match nothing.
  while (i <= sql_mode.size()) {
    std::size_t e = sql_mode.find(',', i);
    if (e == std::string_view::npos) e = sql_mode.size();
    std::string_view item = sql_mode.substr(i, e - i);
    while (!item.empty() && chars::is_blank(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
    while (!item.empty() && chars::is_blank(static_cast<unsigned char>(item.back()))) item.remove_suffix(1);
    if (chars::iequals(item, "no_backslash_escapes")) q.backslash_escapes = false;
    i = e + 1;
  }
  return q;
}

ValueQuoting value_quoting_from_standard_strings(std::string_view setting) {
  ValueQuoting q;
  // Everything but "off" in any case counts as on, an empty setting included.
  q.standard_conforming_strings = !chars::iequals(setting, "off");
  return q;
}

std::string quote_ident_for(Driver dialect, std::string_view name) {
  switch (dialect) {
    case Driver::Mysql:
      return wrap_doubling(name, '`', '`', '`');
    case Driver::Mssql:
      // Only the closing bracket needs doubling; an opening one inside the name stays single, so
      // "a[b]c" becomes "[a[b]]c]".
      return wrap_doubling(name, '[', ']', ']');
    case Driver::Postgres:
      return wrap_doubling(name, '"', '"', '"');
  }
  return wrap_doubling(name, '`', '`', '`');
}

// Uses MySQL's backslash escapes, so the result means the same value only while the server reads a
// backslash as an escape. append_value_for writes forms that do not depend on that.
std::string quote_value(std::optional<std::string_view> value) {
  if (!value) return "NULL";
  std::string out;
  out.reserve(value->size() + 2);
  out += '\'';
  for (char c : *value) {
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\x1a':
        out += "\\Z";
        break;
      case '\'':
        out += "''";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  out += '\'';
  return out;
}

namespace {

// MySQL reads a backslash by the sql_mode in force when the statement runs,
// which a SET can change after connect: such a value (and one with a NUL) is
// written as hex in utf8mb4, which reads the same under every mode.
void append_mysql_literal(std::string& out, std::string_view value) {
  // The empty test comes first because an empty view may hold a null pointer, which memchr must
  // not be given.
  if (value.empty() ||
      (!std::memchr(value.data(), '\\', value.size()) && !std::memchr(value.data(), '\0', value.size()))) {
    append_doubling(out, value, '\'', '\'', '\'');
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "_utf8mb4 X'";
  // Two hex digits per byte, high half first: the letter a followed by a backslash becomes
  // _utf8mb4 X'615c'.
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  out += '\'';
}

// PostgreSQL: standard_conforming_strings decides how '...' reads a
// backslash, and a SET can change it: a value with a backslash is written
// as an escape string, which reads the same under either setting.
std::string postgres_literal(std::string_view value) {
  std::string clean;
  clean.reserve(value.size());
  bool backslash = false;
  for (char c : value) {
    // PostgreSQL text cannot hold a NUL byte, so it is dropped and the bytes on either side of it
    // join up.
    if (c == '\0') continue;
    clean += c;
    if (c == '\\') backslash = true;
  }
  if (!backslash) return wrap_doubling(clean, '\'', '\'', '\'');
  std::string out = "E'";
  for (char c : clean) {
    out += c;
    if (c == '\'' || c == '\\') out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

void append_value_for(std::string& out, Driver dialect, std::optional<std::string_view> value, const ValueQuoting&) {
  // A missing value becomes the bare keyword, whereas an empty string still becomes a quoted
  // literal.
  if (!value) {
    out += "NULL";
    return;
  }
  switch (dialect) {
    case Driver::Mysql:
      append_mysql_literal(out, *value);
      return;
    case Driver::Mssql:
      // The N prefix makes it a Unicode literal; without it SQL Server converts the text to the
      // database's code page and can lose characters.
      out += 'N';
      append_doubling(out, *value, '\'', '\'', '\'');
      return;
    case Driver::Postgres:
      out += postgres_literal(*value);
      return;
  }
  append_mysql_literal(out, *value);
}

std::string quote_value_for(Driver dialect, std::optional<std::string_view> value, const ValueQuoting& q) {
  std::string out;
  // Room for the N and two quotes, or for NULL; doubled characters and hex make the string grow
  // further.
  out.reserve(value ? value->size() + 3 : 4);
  append_value_for(out, dialect, value, q);
  return out;
}

std::string quote_key(Driver dialect, std::string_view key) {
  // A MySQL key is one name even with a dot in it: a.b becomes `a.b` there, but "a"."b" in
  // PostgreSQL.
  if (dialect == Driver::Mysql) return quote_ident_for(dialect, key);
  const Parts p = split_key(key);
  if (!p.has_schema) return quote_ident_for(dialect, key);
  return quote_ident_for(dialect, p.schema) + "." + quote_ident_for(dialect, p.name);
}

std::string qualified(std::string_view database, std::string_view name) {
  if (database.empty()) return quote_ident_for(Driver::Mysql, name);
  return quote_ident_for(Driver::Mysql, database) + "." + quote_ident_for(Driver::Mysql, name);
}

std::string qualified_for(Driver dialect, std::string_view database, std::string_view name) {
  if (dialect == Driver::Mysql) return qualified(database, name);
  const Parts p = split_key(name);
  // Fills in the schema that object_key leaves out, so "orders" in database shop becomes
  // [shop].[dbo].[orders] on SQL Server. The PostgreSQL result has no database part, since a
  // connection there works in a single database.
  const std::string_view schema = p.has_schema ? p.schema : (dialect == Driver::Mssql ? "dbo" : "public");
  std::string two = quote_ident_for(dialect, schema) + "." + quote_ident_for(dialect, p.name);
  if (dialect == Driver::Mssql && !database.empty()) return quote_ident_for(dialect, database) + "." + two;
  return two;
}

std::string object_key(Driver dialect, std::string_view schema, std::string_view name) {
  // The default schema is dropped in any letter case, so "dbo" and "DBO" with "orders" both give
  // the key "orders", while "sales" gives "sales.orders".
  if (dialect == Driver::Mysql || schema.empty()) return std::string(name);
  if (dialect == Driver::Mssql && chars::iequals(schema, "dbo")) return std::string(name);
  if (dialect == Driver::Postgres && chars::iequals(schema, "public")) return std::string(name);
  std::string out(schema);
  out += '.';
  out.append(name);
  return out;
}

ObjectName split_object(Driver dialect, std::string_view key) {
  if (dialect == Driver::Mysql) return {std::nullopt, std::string(key)};
  const Parts p = split_key(key);
  // An empty optional tells the caller that the key named no schema; no default is filled in here.
  if (!p.has_schema) return {std::nullopt, std::string(key)};
  return {std::string(p.schema), std::string(p.name)};
}

}  // namespace tavix_core::sql
