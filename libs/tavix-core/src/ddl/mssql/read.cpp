// Catalog text helpers and the reading of an existing SQL Server table's design.

#include <charconv>

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl::mssql {

namespace {

// Reads a table's design from the SQL Server catalog views and turns their raw text into the form
// the dialect uses. design_statements fills the table name into this text and cuts it into
// separate statements; once they have run, design_from_rows combines their rows. Results are read
// by position, so a select list and its column enum must change together. The helpers undo what
// the server adds, such as byte lengths and extra parentheses, so that a loaded design compares
// equal to a typed one.
constexpr std::string_view kStatements =
    "SELECT c.name, TYPE_NAME(c.user_type_id), c.max_length, c.precision, c.scale, c.is_nullable, c.is_identity, "
    "COALESCE(OBJECT_DEFINITION(c.default_object_id), ''), COALESCE(c.collation_name, ''), COALESCE(cc.definition, "
    "''), COALESCE(cc.is_persisted, 0), COALESCE(CAST(ep.value AS nvarchar(4000)), ''), "
    "CAST(DATABASEPROPERTYEX(DB_NAME(), 'Collation') AS nvarchar(128)) FROM sys.columns c LEFT JOIN "
    "sys.computed_columns cc ON cc.object_id = c.object_id AND cc.column_id = c.column_id LEFT JOIN "
    "sys.extended_properties ep ON ep.class = 1 AND ep.major_id = c.object_id AND ep.minor_id = c.column_id AND "
    "ep.name = 'MS_Description' WHERE c.object_id = OBJECT_ID({0}) ORDER BY c.column_id;\n"
    "SELECT i.name, i.is_primary_key, i.is_unique, c.name, ic.is_descending_key, i.is_disabled, i.type_desc, "
    "COALESCE(i.filter_definition, ''), ic.is_included_column FROM "
    "sys.indexes i JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id JOIN "
    "sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id WHERE i.object_id = OBJECT_ID({0}) "
    "AND i.type IN (1, 2) ORDER BY i.index_id, ic.is_included_column, ic.key_ordinal, ic.index_column_id;\n"
    "SELECT fk.name, pc.name, rs.name, rt.name, rc.name, fk.update_referential_action_desc, "
    "fk.delete_referential_action_desc FROM sys.foreign_keys fk JOIN sys.foreign_key_columns fkc ON "
    "fkc.constraint_object_id = fk.object_id JOIN sys.columns pc ON pc.object_id = fkc.parent_object_id AND "
    "pc.column_id = fkc.parent_column_id JOIN sys.objects rt ON rt.object_id = fk.referenced_object_id JOIN "
    "sys.schemas rs ON rs.schema_id = rt.schema_id JOIN sys.columns rc ON rc.object_id = fkc.referenced_object_id "
    "AND rc.column_id = fkc.referenced_column_id WHERE fk.parent_object_id = OBJECT_ID({0}) ORDER BY fk.name, "
    "fkc.constraint_column_id;\n"
    "SELECT COALESCE(CAST(ep.value AS nvarchar(4000)), '') FROM sys.extended_properties ep WHERE ep.class = 1 AND "
    "ep.major_id = OBJECT_ID({0}) AND ep.minor_id = 0 AND ep.name = 'MS_Description'";

// The select lists of the first two statements, in order (the third's is
// common::ForeignKeyRowCol).
enum class ColumnCol : std::size_t {
  Name,
  Type,
  // In bytes, and -1 for a (max) type, which is why it is parsed as a signed number.
  MaxLength,
  Precision,
  Scale,
  Nullable,
  Identity,
  // The constraint's definition as the server stores it, parentheses included; empty if the column
  // has no default.
  Default,
  Collation,
  Computed,
  Persisted,
  Comment,
  // The same value on each row, selected here so that a column's collation can be compared without
  // another query.
  DatabaseCollation
};
// There is one row per index and column. The query sorts key columns in key order ahead of
// included ones, so rows can be appended as they come.
enum class IndexCol : std::size_t { Name, Primary, Unique, Column, Descending, Disabled, Type, Filter, Included };

std::string bracket(std::string_view part) { return sql::quote_ident_for(Driver::Mssql, part); }

// The whole text has to be a number. Empty text, "12x" or a value out of range gives 0.
std::int64_t to_i64(std::string_view text) {
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && ptr == text.data() + text.size() ? v : 0;
}

}  // namespace

// Splits at the first dot: "sales.orders" gives [sales].[orders] and "a.b.c" gives [a].[b.c].
// Without a dot, or with nothing before or after the first one, the whole text is taken as a table
// name in dbo.
std::string two_part(std::string_view table) {
  const std::size_t dot = table.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == table.size()) return "[dbo]." + bracket(table);
  return bracket(table.substr(0, dot)) + "." + bracket(table.substr(dot + 1));
}

// Keeps the order given, which matters because key columns and referenced columns are matched by
// position. An empty list gives empty text.
std::string qlist(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += bracket(names[i]);
  }
  return out;
}

// Rebuilds the declared type from the sizes in sys.columns, in lower case. A type without
// parameters falls through and is returned by name alone.
std::string type_text(std::string_view type_name, std::int64_t max_length, std::uint64_t precision,
                      std::uint64_t scale) {
  std::string n = chars::lowered(type_name);
  if (n == "char" || n == "binary" || n == "varchar" || n == "varbinary")
    return max_length < 0 ? n + "(max)" : ::fmt::format("{}({})", n, max_length);
  // The catalog counts bytes and these types use two per unit of length, so a max_length of 510
  // means nvarchar(255). A negative length stands for (max).
  if (n == "nchar" || n == "nvarchar") return max_length < 0 ? n + "(max)" : ::fmt::format("{}({})", n, max_length / 2);
  // For these types the fractional seconds digits are stored in the scale column.
  if (n == "time" || n == "datetime2" || n == "datetimeoffset") return ::fmt::format("{}({})", n, scale);
  if (n == "decimal" || n == "numeric") return ::fmt::format("{}({},{})", n, precision, scale);
  // 53 is what plain FLOAT means, so it is left out.
  if (n == "float") return precision == 53 || precision == 0 ? n : ::fmt::format("float({})", precision);
  return n;
}

// The server wraps definitions in parentheses, often twice: ((0)) becomes (0) and then 0. A pair
// is removed only if it encloses the whole text. In (1)+(2) the inner text 1)+(2 closes before it
// opens, so nothing is stripped.
std::string unwrap_default(std::string_view definition) {
  std::string_view t = chars::trim_white_space(definition);
  while (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    const std::string_view inner = t.substr(1, t.size() - 2);
    int depth = 0;
    bool quoted = false, balanced = true;
    for (char c : inner) {
      // Parentheses inside a string literal don't count. A doubled quote flips the flag twice and
      // so leaves the state as it was.
      if (c == '\'') quoted = !quoted;
      if (quoted || c == '\'') continue;
      if (c == '(') ++depth;
      if (c == ')' && --depth < 0) {
        balanced = false;
        break;
      }
    }
    if (!balanced || depth != 0) break;
    t = chars::trim_white_space(inner);
  }
  return std::string(t);
}

DefaultValue parse_default(std::string_view definition) {
  // Unwrapping comes first, because the tests below expect the bare value. ((0)) becomes the
  // literal 0, while (getdate()) matches none of them and is kept as an expression, which
  // default_sql later wraps again.
  const std::string t = unwrap_default(definition);
  if (chars::iequals(t, "null")) return DefaultValue::null();
  if (auto s = common::string_literal(t)) return DefaultValue::literal(*s);
  if (common::is_number(t)) return DefaultValue::literal(t);
  return DefaultValue::expression(t);
}

std::vector<std::string> design_statements(std::string_view table) {
  // The name is quoted twice: as identifiers by two_part, and then as a string, because OBJECT_ID
  // takes its argument as text.
  std::string literal = two_part(table);
  literal = sql::quote_value_for(Driver::Mssql, std::string_view(literal));
  const std::string text = ::fmt::format(::fmt::runtime(kStatements), literal);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    // Cuts at a semicolon followed by a line break, so the statements in kStatements must be
    // separated in exactly that way. The last one has no separator, which ends the loop.
    const std::size_t sep = text.find(";\n", i);
    out.push_back(text.substr(i, sep == std::string::npos ? std::string::npos : sep - i));
    if (sep == std::string::npos) break;
    i = sep + 2;
  }
  return out;
}

Result<TableDesign> design_from_rows(std::string_view database, std::string_view table, const driver::TextRows& cols,
                                     const driver::TextRows& idx, const driver::TextRows& fks,
                                     const driver::TextRows& comment) {
  auto design = common::design_with_columns(database, table, cols, [&](std::size_t r) {
    using C = ColumnCol;
    const std::string type =
        type_text(cols.s(r, C::Type), to_i64(cols.s(r, C::MaxLength)), cols.n(r, C::Precision), cols.n(r, C::Scale));
    // The type goes through parse_type like typed text, so that both follow the same rules:
    // nvarchar with 510 bytes ends up as NVARCHAR with length 255.
    ColumnDef c = ColumnDef::create(cols.s(r, C::Name), MssqlDialect::parse_type(type));
    c.nullable = cols.s(r, C::Nullable) == "1";
    c.auto_increment = cols.s(r, C::Identity) == "1";
    const std::string def = cols.s(r, C::Default);
    if (!def.empty()) c.default_value = parse_default(def);
    const std::string collation = cols.s(r, C::Collation);
    // Recorded only if it differs from the database's own, so that ordinary columns get no COLLATE
    // clause. A column without a collation arrives as empty text and stays empty.
    if (collation != cols.s(r, C::DatabaseCollation)) c.collation = collation;
    const std::string computed = cols.s(r, C::Computed);
    // The stored definition comes in parentheses and column_body adds its own, so they are removed
    // here. Otherwise each round of loading and writing would add a pair.
    if (!computed.empty())
      c.generated = Generated{unwrap_default(computed),
                              cols.s(r, C::Persisted) == "1" ? GeneratedKind::Stored : GeneratedKind::Virtual};
    c.comment = cols.s(r, C::Comment);
    return c;
  });
  if (!design) return design;
  TableDesign& d = *design;
  using I = IndexCol;
  // Primary is tested before unique because the catalog marks a primary key's index as unique too.
  // An index over several columns spans several rows, each bringing one key part or one included
  // column.
  for (std::size_t r = 0; r < idx.rows.size(); ++r)
    common::add_index_row(d, {.name = idx.s(r, I::Name),
                              .kind = idx.s(r, I::Primary) == "1"  ? IndexKind::Primary
                                      : idx.s(r, I::Unique) == "1" ? IndexKind::Unique
                                                                   : IndexKind::Index,
                              .method = {},
                              .visible = idx.s(r, I::Disabled) != "1",
                              .predicate = idx.s(r, I::Filter),
                              .part = IndexPart{idx.s(r, I::Column), "", std::nullopt, idx.s(r, I::Descending) == "1"},
                              .included = idx.s(r, I::Included) == "1"});
  // Referential actions pass through norm_rule, which rule_clause also applies when writing them,
  // so both sides work with one spelling.
  common::add_foreign_key_rows(
      d, fks,
      [](const std::string& schema, const std::string& table) { return sql::object_key(Driver::Mssql, schema, table); },
      [](const std::string& text) { return common::norm_rule(text); });
  d.options.comment = comment.s(0, 0);
  return design;
}

}  // namespace tavix_core::ddl::mssql
