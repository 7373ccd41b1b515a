// SQL Server CREATE TABLE generation.

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

// Renders a design as SQL Server text, from single clauses up to a whole CREATE TABLE script.
// column_body is the shared core: create_sql, column_sql and the ALTER code each add a default to
// it in their own way. create_sql puts columns, primary key and foreign keys inside the table
// statement, then appends the other indexes and the descriptions, which need the table to exist.
// The index, key and description builders also serve the ALTER code, so a change to their text
// affects both paths.
std::string ident(std::string_view name) { return sql::quote_ident_for(Driver::Mssql, name); }
std::string unicode(std::string_view text) { return sql::quote_value_for(Driver::Mssql, text); }

// Both members are views, so the table name they were cut from must outlive them.
struct SplitName {
  std::string_view schema, base;
};

// A name without a schema falls back to dbo: "orders" gives dbo and orders.
SplitName split_name(std::string_view table) { return {common::schema_prefix(table, "dbo"), common::base_name(table)}; }

// A type missing from the table counts as Other, so default_sql quotes its literals instead of
// writing them bare.
Family family_of(const ColumnType& type) {
  const TypeSpec* spec = MssqlDialect::type_spec(type.name);
  return spec ? spec->family : Family::Other;
}

// " ON DELETE x" for a rule SQL Server knows (RESTRICT is NO ACTION); an
// unknown word is left out (validation reports it).
std::string rule_clause(std::string_view word, std::string_view text) {
  std::string r = common::norm_rule(text);
  if (r == "RESTRICT") r = "NO ACTION";
  // What reaches the statement is the result of known_rule, not the design's own text.
  const auto known = common::known_rule(r, MssqlDialect::fk_rules());
  return known ? ::fmt::format(" ON {} {}", word, *known) : std::string();
}

}  // namespace

// Writes name, type, collation, identity and nullability, in that order. The default is left out
// because ALTER COLUMN can't carry one and the other callers differ in whether they name its
// constraint.
std::string MssqlDialect::column_body(const ColumnDef& c) {
  std::string out = ident(c.name) + " ";
  // A computed column returns early: SQL Server derives its type from the expression, so no type,
  // identity or nullability may follow here. PERSISTED makes the server store the value.
  if (c.generated) {
    out += ::fmt::format("AS ({}){}", chars::trim_white_space(c.generated->expression),
                         c.generated->kind == GeneratedKind::Stored ? " PERSISTED" : "");
    return out;
  }
  out += type_sql(c.ty);
  // COLLATE takes a bare word that can't be quoted, so the name has to pass plain_word first. The
  // clause is limited to character families, as SQL Server rejects it on a type such as INT.
  if (common::plain_word(c.collation)) {
    const TypeSpec* spec = type_spec(c.ty.name);
    if (spec && (spec->family == Family::String || spec->family == Family::Text || spec->family == Family::EnumSet))
      out += " COLLATE " + c.collation;
  }
  if (c.auto_increment) out += " IDENTITY(1,1)";
  // Spelled out in both cases, since otherwise session and database settings could decide whether
  // the column accepts NULL.
  out += c.nullable ? " NULL" : " NOT NULL";
  return out;
}

// No value means that the column has no default, while the text NULL stands for an explicit NULL
// default. Callers filter out that text, so it must stay exactly "NULL".
std::optional<std::string> MssqlDialect::default_sql(const ColumnDef& c) {
  const DefaultValue& d = c.default_value;
  switch (d.kind) {
    case DefaultValue::Kind::None:
      return std::nullopt;
    case DefaultValue::Kind::Null:
      return "NULL";
    case DefaultValue::Kind::Literal: {
      // A number is written bare just for numeric and bit columns: 5 stays 5 on INT but becomes a
      // quoted string on NVARCHAR. Text that isn't a number is quoted even on a numeric column.
      const Family f = family_of(c.ty);
      if ((f == Family::Integer || f == Family::FixedPoint || f == Family::FloatingPoint || f == Family::Bit) &&
          common::is_number(d.text))
        return std::string(chars::trim_white_space(d.text));
      // T-SQL has no TRUE or FALSE literal, so the words become 1 and 0 in any letter case.
      if (f == Family::Bit && chars::iequals(d.text, "true")) return "1";
      if (f == Family::Bit && chars::iequals(d.text, "false")) return "0";
      return unicode(d.text);
    }
    case DefaultValue::Kind::Expression: {
      const std::string_view t = chars::trim_white_space(d.text);
      // Adds parentheses unless the text already starts and ends with them: getdate() becomes
      // (getdate()), and (0) stays. The empty test must come first because front and back are
      // undefined on an empty view.
      if (t.empty() || t.front() != '(' || t.back() != ')') return "(" + std::string(t) + ")";
      return std::string(t);
    }
    case DefaultValue::Kind::CurrentTimestamp: {
      // Picks the function that suits the column: a cast drops the time for DATE, and
      // SYSDATETIMEOFFSET keeps the UTC offset. The names are compared in upper case, the form
      // parse_type produces.
      const std::string& n = c.ty.name;
      if (n == "DATE") return "CAST(GETDATE() AS date)";
      if (n == "DATETIME" || n == "SMALLDATETIME") return "GETDATE()";
      if (n == "DATETIMEOFFSET") return "SYSDATETIMEOFFSET()";
      return "SYSDATETIME()";
    }
  }
  return std::nullopt;
}

std::string MssqlDialect::column_sql(const ColumnDef& c) {
  std::string out = column_body(c);
  if (!c.generated) {
    const auto def = default_sql(c);
    // Leaves the constraint unnamed, so the server generates a name, unlike create_sql and the
    // ALTER code.
    if (def && *def != "NULL") out += " DEFAULT " + *def;
  }
  return out;
}

std::string MssqlDialect::parts_sql(const std::vector<IndexPart>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ", ";
    // An expression wins over the column name and is written as it stands, whereas a column name
    // is quoted. Columns a and b, with b descending, give [a], [b] DESC.
    const std::string_view expr = chars::trim_white_space(parts[i].expression);
    out += expr.empty() ? ident(parts[i].column) : std::string(expr);
    if (parts[i].descending) out += " DESC";
  }
  return out;
}

// An empty name, or "primary" in any case, becomes PK_ plus the base name: PK_orders for
// sales.orders. Creating and dropping a key both come here, so the names agree.
std::string MssqlDialect::pk_name(std::string_view index_name, std::string_view table) {
  if (!index_name.empty() && !chars::iequals(index_name, "primary")) return std::string(index_name);
  return "PK_" + std::string(split_name(table).base);
}

std::string MssqlDialect::index_sql(const IndexDef& ix, std::string_view full_ref, std::string_view table) {
  // CLUSTERED and NONCLUSTERED are the two words let through. For other text the clause is omitted
  // and SQL Server applies its default for that kind of index.
  const std::string upper = common::to_upper(ix.method);
  const std::string method = upper == "CLUSTERED" || upper == "NONCLUSTERED" ? upper + " " : std::string();
  switch (ix.kind) {
    case IndexKind::Primary:
      return ::fmt::format("ALTER TABLE {} ADD CONSTRAINT {} PRIMARY KEY {}({})", full_ref,
                           ident(pk_name(ix.name, table)), method, parts_sql(ix.parts));
    default: {
      // A covering or filtered index keeps its INCLUDE columns and its filter.
      const std::string include = ix.include.empty() ? std::string() : " INCLUDE (" + mssql::qlist(ix.include) + ")";
      const std::string_view filter = chars::trim_white_space(ix.predicate);
      return ::fmt::format("CREATE {}{}INDEX {} ON {} ({}){}{}", ix.kind == IndexKind::Unique ? "UNIQUE " : "", method,
                           ident(ix.name), full_ref, parts_sql(ix.parts), include,
                           filter.empty() ? std::string() : " WHERE " + std::string(filter));
    }
  }
}

std::string MssqlDialect::fk_sql(const ForeignKeyDef& fk, std::string_view database) {
  std::string out = fk.name.empty() ? std::string() : "CONSTRAINT " + ident(fk.name) + " ";
  // The referenced schema is written through qualified_for if it is set and differs from the
  // database argument, ignoring case. Otherwise the table name alone decides, so "orders" refers
  // to [dbo].[orders].
  const std::string ref = !fk.ref_schema.empty() && !chars::iequals(fk.ref_schema, database)
                              ? sql::qualified_for(Driver::Mssql, fk.ref_schema, fk.ref_table)
                              : mssql::two_part(fk.ref_table);
  out += ::fmt::format("FOREIGN KEY ({}) REFERENCES {} ({}){}{}", mssql::qlist(fk.columns), ref,
                       mssql::qlist(fk.ref_columns), rule_clause("DELETE", fk.on_delete),
                       rule_clause("UPDATE", fk.on_update));
  return out;
}

std::string MssqlDialect::comment_sql(std::string_view table, std::optional<std::string_view> column,
                                      std::string_view comment) {
  const SplitName n = split_name(table);
  const std::string o = unicode(mssql::two_part(table));
  // In sys.extended_properties a minor_id of 0 means the table itself, and a column's description
  // is stored under its column id.
  const std::string minor =
      column ? ::fmt::format("COLUMNPROPERTY(OBJECT_ID({}), {}, 'ColumnId')", o, unicode(*column)) : "0";
  // The existence test is needed because adding a property that exists, or updating or dropping
  // one that doesn't, raises an error.
  const std::string exists = ::fmt::format(
      "EXISTS (SELECT 1 FROM sys.extended_properties WHERE class = 1 AND name = N'MS_Description' AND major_id = "
      "OBJECT_ID({}) AND minor_id = {})",
      o, minor);
  const std::string target = ::fmt::format(
      "@level0type = N'SCHEMA', @level0name = {}, @level1type = N'TABLE', @level1name = {}{}", unicode(n.schema),
      unicode(n.base), column ? ::fmt::format(", @level2type = N'COLUMN', @level2name = {}", unicode(*column)) : "");
  // An empty comment removes the description, and does nothing if there is none. This is how
  // clearing a comment in the draft reaches the server.
  if (comment.empty())
    return ::fmt::format("IF {} EXEC sys.sp_dropextendedproperty @name = N'MS_Description', {}", exists, target);
  const std::string value = unicode(comment);
  return ::fmt::format(
      "IF {0} EXEC sys.sp_updateextendedproperty @name = N'MS_Description', @value = {1}, {2}\nELSE EXEC "
      "sys.sp_addextendedproperty @name = N'MS_Description', @value = {1}, {2}",
      exists, value, target);
}

std::string MssqlDialect::create_sql(const TableDesign& d, const ServerInfo&) {
  const std::string r = sql::qualified_for(Driver::Mssql, d.schema, d.name);
  const std::string base(split_name(d.name).base);
  std::vector<std::string> elements;
  for (const auto& c : d.columns) {
    std::string e = column_body(c);
    if (!c.generated) {
      const auto def = default_sql(c);
      // Naming the constraint keeps it predictable: qty in orders gets DF_orders_qty.
      if (def && *def != "NULL")
        e += ::fmt::format(" CONSTRAINT {} DEFAULT {}", ident("DF_" + base + "_" + c.name), *def);
    }
    elements.push_back(std::move(e));
  }
  // The first primary index becomes a table constraint and the search stops, since a table can
  // have one primary key. The index loop below skips the primary kind.
  for (const auto& ix : d.indexes) {
    if (ix.kind == IndexKind::Primary) {
      elements.push_back(
          ::fmt::format("CONSTRAINT {} PRIMARY KEY ({})", ident(pk_name(ix.name, d.name)), parts_sql(ix.parts)));
      break;
    }
  }
  for (const auto& fk : d.foreign_keys) elements.push_back(fk_sql(fk, d.schema));
  std::string out = ::fmt::format("CREATE TABLE {} (\n  {}\n)", r, ::fmt::join(elements, ",\n  "));
  // These statements follow the closed CREATE TABLE, separated by a semicolon and a line break
  // within the one returned string.
  for (const auto& ix : d.indexes)
    if (ix.kind != IndexKind::Primary) out += ";\n" + index_sql(ix, r, d.name);
  if (!d.options.comment.empty()) out += ";\n" + comment_sql(d.name, std::nullopt, d.options.comment);
  for (const auto& c : d.columns)
    if (!c.comment.empty()) out += ";\n" + comment_sql(d.name, c.name, c.comment);
  return out;
}

}  // namespace tavix_core::ddl
