// MySQL and MariaDB CREATE TABLE text: column, key and foreign-key clauses.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tavix/ddl/mysql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

// Builds the text of a table from its parts: create_sql joins the lines of column_sql, index_sql
// and fk_sql and appends the table options. alter_statements puts the same three clause builders
// after ADD, CHANGE or MODIFY, so their output must suit both statements. Identifiers are quoted
// through q, text through the server's quoting rules, and option words stay bare only when they
// are plain. The builders keep no state.
std::string q(std::string_view name) { return MySqlDialect::quote_ident(name); }

// A default or ON UPDATE must have the column's own fractional precision: DATETIME(6) gives
// CURRENT_TIMESTAMP(6), while a missing or zero length gives no parentheses.
std::string timestamp(const ColumnType& type) {
  return type.length && *type.length != 0 ? fmt::format("CURRENT_TIMESTAMP({})", *type.length)
                                          : std::string("CURRENT_TIMESTAMP");
}

// Returns what follows the word DEFAULT. An empty result stands for no default, and column_sql
// tests for that kind first so the word is never left alone.
std::string default_text(const ColumnDef& c, const sql::ValueQuoting& quoting) {
  const DefaultValue& d = c.default_value;
  switch (d.kind) {
    case DefaultValue::Kind::None:
      return {};
    case DefaultValue::Kind::Null:
      return "NULL";
    case DefaultValue::Kind::Literal: {
      const Family f = mysql::family_of(c.ty);
      std::string trimmed(chars::trim_white_space(d.text));
      // Numbers go bare only into numeric columns: 5 stays 5 for INT but becomes '5' for VARCHAR.
      if ((f == Family::Integer || f == Family::FixedPoint || f == Family::FloatingPoint) && mysql::is_number(d.text))
        return trimmed;
      // Quoting b'101' would turn it into a string, so bit literals and integers are passed
      // through.
      if (f == Family::Bit && (mysql::is_bit_literal(d.text) || mysql::is_integer_text(trimmed))) return trimmed;
      return mysql::literal(d.text, quoting);
    }
    case DefaultValue::Kind::Expression: {
      std::string e(chars::trim_white_space(d.text));
      // MySQL wants expression defaults in parentheses, apart from the current-timestamp forms:
      // uuid() becomes (uuid()), and text already wrapped isn't wrapped again.
      if (mysql::is_now_expr(e) || (e.starts_with('(') && e.ends_with(')'))) return e;
      return "(" + e + ")";
    }
    case DefaultValue::Kind::CurrentTimestamp:
      return timestamp(c.ty);
  }
  return {};
}

constexpr std::string_view kRules[] = {"RESTRICT", "CASCADE", "SET NULL", "NO ACTION", "SET DEFAULT"};

}  // namespace

// A type name the dialect doesn't list gives Other, so it gets no charset clause and its literal
// defaults are quoted.
Family mysql::family_of(const ColumnType& type) {
  const TypeSpec* spec = MySqlDialect::type_spec(type.name);
  return spec ? spec->family : Family::Other;
}

bool mysql::has_charset(const ColumnType& type) {
  const Family f = family_of(type);
  return f == Family::String || f == Family::Text || f == Family::EnumSet;
}

std::string mysql::literal(std::string_view text, const sql::ValueQuoting& quoting) {
  return sql::quote_value_for(Driver::Mysql, text, quoting);
}

// With backslash escapes off, a backslash is an ordinary character and only the quote is doubled:
// it's becomes 'it''s'.
std::string mysql::text_literal(std::string_view text, const sql::ValueQuoting& quoting) {
  if (quoting.backslash_escapes) return sql::quote_value(text);
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// False for empty text, which lets callers use it as a test for "set and writable without quotes".
bool mysql::is_plain_word(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!chars::is_alnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// utf8mb4 is written bare; a value with a space or a hyphen is written as a quoted string.
std::string mysql::option_word(std::string_view text, const sql::ValueQuoting& quoting) {
  return is_plain_word(text) ? std::string(text) : text_literal(text, quoting);
}

// An empty rule is spelled out as RESTRICT. An unknown one gives none, and fk_sql then leaves the
// clause out.
std::optional<std::string> mysql::fk_rule_sql(std::string_view rule) {
  const std::string up = rule.empty() ? std::string("RESTRICT") : common::to_upper(rule);
  for (std::string_view r : kRules)
    if (up == r) return up;
  return std::nullopt;
}

// An empty or unknown method gives none, so index_sql writes no USING and the server picks.
std::optional<std::string> mysql::index_method_sql(std::string_view method) {
  const std::string up = common::to_upper(method);
  if (up == "BTREE" || up == "HASH") return up;
  return std::nullopt;
}

std::string MySqlDialect::column_sql(const ColumnDef& c, const ServerInfo& s) {
  std::string out = q(c.name) + " " + mysql::type_sql(c.ty, s.quoting);
  // A charset left over on a non-text column, for instance after its type was changed to INT, is
  // not written.
  if (mysql::has_charset(c.ty)) {
    if (!c.charset.empty()) out += " CHARACTER SET " + mysql::option_word(c.charset, s.quoting);
    if (!c.collation.empty()) out += " COLLATE " + mysql::option_word(c.collation, s.quoting);
  }
  // NULL is written out too: on servers without explicit_defaults_for_timestamp a bare TIMESTAMP
  // column is NOT NULL.
  const char* null_word = c.nullable ? " NULL" : " NOT NULL";
  // A generated column takes no DEFAULT, ON UPDATE or AUTO_INCREMENT, so those fields are passed
  // over even when set.
  if (c.generated) {
    // MariaDB before 10.2 knows a stored column only as PERSISTENT.
    const bool persistent = s.flavor == Flavor::MariaDb && !s.at_least(10, 2);
    const char* storage = c.generated->kind == GeneratedKind::Virtual ? "VIRTUAL"
                          : persistent                                ? "PERSISTENT"
                                                                      : "STORED";
    out += fmt::format(" GENERATED ALWAYS AS ({}) {}", chars::trim_white_space(c.generated->expression), storage);
    // MariaDB refuses NULL and NOT NULL on a generated column.
    if (s.flavor != Flavor::MariaDb) out += null_word;
  } else {
    out += null_word;
    if (c.default_value.kind != DefaultValue::Kind::None) out += " DEFAULT " + default_text(c, s.quoting);
    if (c.on_update_now) out += " ON UPDATE " + timestamp(c.ty);
    if (c.auto_increment) out += " AUTO_INCREMENT";
  }
  if (c.invisible) out += " INVISIBLE";
  if (!c.comment.empty()) out += " COMMENT " + mysql::text_literal(c.comment, s.quoting);
  return out;
}

// Gives the clause without ADD, so it serves inside CREATE TABLE and, with "ADD " in front, in
// ALTER TABLE.
std::string MySqlDialect::index_sql(const IndexDef& ix, const ServerInfo& s) {
  std::string parts;
  for (std::size_t i = 0; i < ix.parts.size(); ++i) {
    const IndexPart& p = ix.parts[i];
    if (i) parts += ", ";
    // An expression wins over a column name, is wrapped in its own parentheses and ignores any
    // prefix length. A column with prefix 10 in descending order gives `name`(10) DESC.
    const std::string_view expr = chars::trim_white_space(p.expression);
    if (!expr.empty()) {
      parts += fmt::format("({})", expr);
    } else {
      parts += q(p.column);
      if (p.prefix) parts += fmt::format("({})", *p.prefix);
    }
    if (p.descending) parts += " DESC";
  }
  std::string out;
  switch (ix.kind) {
    case IndexKind::Primary:
      out = fmt::format("PRIMARY KEY ({})", parts);
      break;
    case IndexKind::Unique:
      out = fmt::format("UNIQUE KEY {} ({})", q(ix.name), parts);
      break;
    case IndexKind::Index:
      out = fmt::format("KEY {} ({})", q(ix.name), parts);
      break;
    case IndexKind::Fulltext:
      out = fmt::format("FULLTEXT KEY {} ({})", q(ix.name), parts);
      break;
    case IndexKind::Spatial:
      out = fmt::format("SPATIAL KEY {} ({})", q(ix.name), parts);
      break;
  }
  // FULLTEXT and SPATIAL keys have no choice of method, so a method set on them is skipped.
  const bool plain = ix.kind == IndexKind::Primary || ix.kind == IndexKind::Unique || ix.kind == IndexKind::Index;
  if (plain && !ix.method.empty())
    if (auto method = mysql::index_method_sql(ix.method)) out += " USING " + *method;
  if (!ix.comment.empty()) out += " COMMENT " + mysql::text_literal(ix.comment, s.quoting);
  // A primary key can't be hidden. The two servers use different words for the same thing.
  if (ix.kind != IndexKind::Primary && !ix.visible) out += s.flavor == Flavor::MariaDb ? " IGNORED" : " INVISIBLE";
  return out;
}

std::string MySqlDialect::fk_sql(const ForeignKeyDef& fk, std::string_view schema) {
  // The schema is left out when it is empty or the table's own, compared without case.
  const std::string ref = fk.ref_schema.empty() || chars::iequals(fk.ref_schema, schema)
                              ? q(fk.ref_table)
                              : q(fk.ref_schema) + "." + q(fk.ref_table);
  std::string out;
  // Without a name the server makes one up.
  if (!fk.name.empty()) out = "CONSTRAINT " + q(fk.name) + " ";
  out += fmt::format("FOREIGN KEY ({}) REFERENCES {} ({})", mysql::ident_list(fk.columns), ref,
                     mysql::ident_list(fk.ref_columns));
  // As an empty rule reads as RESTRICT, a key with both rules unset still gets both clauses.
  if (auto r = mysql::fk_rule_sql(fk.on_delete)) out += " ON DELETE " + *r;
  if (auto r = mysql::fk_rule_sql(fk.on_update)) out += " ON UPDATE " + *r;
  return out;
}

std::string MySqlDialect::create_sql(const TableDesign& d, const ServerInfo& s) {
  std::vector<std::string> lines;
  for (const auto& c : d.columns) lines.push_back(column_sql(c, s));
  // Two passes put the primary key ahead of the other keys wherever it stands in the design.
  for (const auto& ix : d.indexes)
    if (ix.kind == IndexKind::Primary) lines.push_back(index_sql(ix, s));
  for (const auto& ix : d.indexes)
    if (ix.kind != IndexKind::Primary) lines.push_back(index_sql(ix, s));
  for (const auto& fk : d.foreign_keys) lines.push_back(fk_sql(fk, d.schema));

  const TableOptions& o = d.options;
  std::vector<std::string> options;
  if (!o.engine.empty()) options.push_back("ENGINE=" + mysql::option_word(o.engine, s.quoting));
  if (!o.charset.empty()) options.push_back("DEFAULT CHARSET=" + mysql::option_word(o.charset, s.quoting));
  if (!o.collation.empty()) options.push_back("COLLATE=" + mysql::option_word(o.collation, s.quoting));
  // The plain-word test covers an unset format as well as one that can't be written bare.
  if (mysql::is_plain_word(o.row_format)) options.push_back("ROW_FORMAT=" + common::to_upper(o.row_format));
  // Counting starts at 1 anyway, so only a higher start is worth a clause.
  if (o.auto_increment && *o.auto_increment > 1) options.push_back(fmt::format("AUTO_INCREMENT={}", *o.auto_increment));
  if (!o.comment.empty()) options.push_back("COMMENT=" + mysql::text_literal(o.comment, s.quoting));

  return fmt::format("CREATE TABLE {} (\n  {}\n){}{}", sql::qualified(d.schema, d.name), fmt::join(lines, ",\n  "),
                     options.empty() ? "" : " ", fmt::join(options, " "));
}

}  // namespace tavix_core::ddl
