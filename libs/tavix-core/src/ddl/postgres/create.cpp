// PostgreSQL CREATE TABLE generation.

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

// Turns a table design into the PostgreSQL statements that create it. create_sql puts the script
// together: sequences first, then CREATE TABLE with its columns and constraints, and after it
// whatever needs the table to exist, with row security last. The other methods each return one
// clause or statement as text; column_sql builds on default_sql, and pk_clause and index_sql share
// parts_sql. Names go through ident or table_ref, while expressions, definitions and predicates
// are inserted as the SQL they already are. Statements are separated by ";\n", and the last one
// has no semicolon.
std::string ident(std::string_view name) { return sql::quote_ident_for(Driver::Postgres, name); }
std::string literal(std::string_view text) { return sql::quote_value_for(Driver::Postgres, text); }
std::string table_ref(std::string_view name) { return sql::qualified_for(Driver::Postgres, "", name); }

// " INCLUDE (...)" of a covering index, or nothing.
std::string include_sql(const IndexDef& index) {
  return index.include.empty() ? std::string() : " INCLUDE (" + postgres::qlist(index.include) + ")";
}

// The definition follows the name unchanged, so it has to bring its own CHECK keyword and
// parentheses, as in "CHECK (price > 0)".
std::string check_clause(const CheckDef& check) {
  return ::fmt::format("CONSTRAINT {} {}", ident(check.name), chars::trim_white_space(check.definition));
}

// A type without a spec becomes Other, which makes default_sql quote its literal default.
Family family_of(const ColumnType& type) {
  const TypeSpec* spec = PostgresDialect::type_spec(type.name);
  return spec ? spec->family : Family::Other;
}

}  // namespace

std::string postgres::qlist(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += ident(names[i]);
  }
  return out;
}

// No value means that the column has no default, while the text "NULL" means an explicit one. A
// literal with the content NULL comes back in quotes, so the two can't be confused.
std::optional<std::string> PostgresDialect::default_sql(const ColumnDef& column) {
  const DefaultValue& d = column.default_value;
  switch (d.kind) {
    case DefaultValue::Kind::None:
      return std::nullopt;
    case DefaultValue::Kind::Null:
      return "NULL";
    case DefaultValue::Kind::Literal: {
      const Family f = family_of(column.ty);
      // Numbers go out bare and trimmed: " 42 " becomes 42. Text that is no number falls through
      // to the quoted form, even on a numeric column.
      if ((f == Family::Integer || f == Family::FixedPoint || f == Family::FloatingPoint) && common::is_number(d.text))
        return std::string(chars::trim_white_space(d.text));
      // Accepts the usual spellings in either case, so "T" and "1" both give true. Any other text
      // is quoted below.
      if (f == Family::Bit) {
        const std::string l = chars::lowered(d.text);
        if (l == "1" || l == "t" || l == "true") return "true";
        if (l == "0" || l == "f" || l == "false") return "false";
      }
      return literal(d.text);
    }
    case DefaultValue::Kind::Expression:
      return std::string(chars::trim_white_space(d.text));
    case DefaultValue::Kind::CurrentTimestamp: {
      // Each type gets the matching form of the current time. LOCALTIMESTAMP has no time zone,
      // like TIMESTAMP itself; types not named here, such as TIMESTAMPTZ, get now().
      const std::string& n = column.ty.name;
      if (n == "DATE") return "CURRENT_DATE";
      if (n == "TIME" || n == "TIMETZ") return "CURRENT_TIME";
      if (n == "TIMESTAMP") return "LOCALTIMESTAMP";
      return "now()";
    }
  }
  return std::nullopt;
}

// Clauses are appended in a fixed order: type, collation, generation or identity, NOT NULL, then
// default.
std::string PostgresDialect::column_sql(const ColumnDef& column) {
  std::string out = ident(column.name) + " " + type_sql(column.ty);
  // A collation left over on, say, an integer column is dropped here, because PostgreSQL rejects
  // COLLATE on a type that has none.
  if (!column.collation.empty()) {
    const TypeSpec* spec = type_spec(column.ty.name);
    if (spec && (spec->family == Family::String || spec->family == Family::Text || spec->family == Family::EnumSet))
      out += " COLLATE " + (column.collation_schema.empty() ? "" : ident(column.collation_schema) + ".") +
             ident(column.collation);
  }
  // A generated column takes precedence over an identity one. The identity clause leaves out the
  // sequence options when the column has an owned sequence, since create_sql writes them into
  // CREATE SEQUENCE instead.
  if (column.generated)
    out += ::fmt::format(" GENERATED ALWAYS AS ({}) STORED", chars::trim_white_space(column.generated->expression));
  else if (column.auto_increment)
    out += ::fmt::format(" GENERATED {} AS IDENTITY{}", column.identity_always ? "ALWAYS" : "BY DEFAULT",
                         column.sequence_options.empty() || !column.owned_sequence.empty()
                             ? std::string()
                             : " (" + column.sequence_options + ")");
  if (!column.nullable) out += " NOT NULL";
  // PostgreSQL refuses a DEFAULT next to a generation or identity clause, so a default still set
  // in the design is ignored for those columns.
  if (!column.generated && !column.auto_increment) {
    const auto def = default_sql(column);
    // DEFAULT NULL is omitted because a column without a default is filled with NULL anyway.
    if (def && *def != "NULL") out += " DEFAULT " + *def;
  }
  return out;
}

// A non-blank expression wins over the column name and gets its own parentheses: lower(name)
// becomes (lower(name)). Ascending order is the default and is not written.
std::string PostgresDialect::parts_sql(const std::vector<IndexPart>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ", ";
    const std::string_view expr = chars::trim_white_space(parts[i].expression);
    out += expr.empty() ? ident(parts[i].column) : "(" + std::string(expr) + ")";
    if (parts[i].descending) out += " DESC";
  }
  return out;
}

// An empty name, or "primary" in any case, is not written, which leaves the naming to the server.
std::string PostgresDialect::pk_clause(const IndexDef& index) {
  const std::string prefix =
      index.name.empty() || chars::iequals(index.name, "primary") ? "" : "CONSTRAINT " + ident(index.name) + " ";
  return ::fmt::format("{}PRIMARY KEY ({}){}", prefix, parts_sql(index.parts), include_sql(index));
}

std::string PostgresDialect::index_sql(const IndexDef& index, std::string_view table) {
  const std::string t = table_ref(table);
  // The method goes into the statement unquoted, so text that plain_word does not accept is
  // dropped. btree is the default and is left out; "GIN" gives " USING gin".
  const std::string method = !common::plain_word(index.method) || chars::iequals(index.method, "btree")
                                 ? std::string()
                                 : " USING " + chars::lowered(index.method);
  // A primary key is a constraint and can't be made with CREATE INDEX. create_sql does not come
  // this way for it, as it puts pk_clause inside CREATE TABLE.
  if (index.kind == IndexKind::Primary) return ::fmt::format("ALTER TABLE {} ADD {}", t, pk_clause(index));
  const std::string_view predicate = chars::trim_white_space(index.predicate);
  return ::fmt::format("CREATE {}INDEX {} ON {}{} ({}){}{}", index.kind == IndexKind::Unique ? "UNIQUE " : "",
                       ident(index.name), t, method, parts_sql(index.parts), include_sql(index),
                       predicate.empty() ? std::string() : " WHERE " + std::string(predicate));
}

std::string PostgresDialect::fk_sql(const ForeignKeyDef& fk) {
  std::string out = fk.name.empty() ? std::string() : "CONSTRAINT " + ident(fk.name) + " ";
  // A rule PostgreSQL doesn't know is left out (validation reports it).
  const auto on_delete = common::known_rule(fk.on_delete, fk_rules());
  const auto on_update = common::known_rule(fk.on_update, fk_rules());
  out += ::fmt::format("FOREIGN KEY ({}) REFERENCES {} ({}){}{}{}", postgres::qlist(fk.columns),
                       table_ref(fk.ref_table), postgres::qlist(fk.ref_columns), fk.match_full ? " MATCH FULL" : "",
                       on_delete ? " ON DELETE " + *on_delete : std::string(),
                       on_update ? " ON UPDATE " + *on_update : std::string());
  // Only these two exact texts are appended, each with its leading space, so no separator is
  // added. Any other timing is left out.
  if (fk.timing == " DEFERRABLE" || fk.timing == " DEFERRABLE INITIALLY DEFERRED") out += fk.timing;
  return out;
}

// NOT VALID makes the server skip the check of existing rows. It belongs to ALTER TABLE, so
// create_sql adds unvalidated keys through this method.
std::string PostgresDialect::add_fk_sql(std::string_view table, const ForeignKeyDef& fk) {
  return ::fmt::format("ALTER TABLE {} ADD {}{}", table_ref(table), fk_sql(fk), fk.validated ? "" : " NOT VALID");
}

std::vector<std::string> PostgresDialect::row_security_sql(const TableDesign& design) {
  const std::string t = table_ref(design.name);
  std::vector<std::string> out;
  // Enabled before the policies: a policy that fails leaves the table closed.
  if (design.row_security) out.push_back(::fmt::format("ALTER TABLE {} ENABLE ROW LEVEL SECURITY", t));
  // FORCE makes the policies apply to the table's owner as well, whom ENABLE alone leaves exempt.
  if (design.force_row_security) out.push_back(::fmt::format("ALTER TABLE {} FORCE ROW LEVEL SECURITY", t));
  for (const auto& [name, rest] : design.policies)
    out.push_back(::fmt::format("CREATE POLICY {} ON {} {}", ident(name), t, rest));
  return out;
}

// An empty comment becomes NULL, which in PostgreSQL removes the comment.
std::string PostgresDialect::column_comment(std::string_view table, std::string_view column, std::string_view comment) {
  return ::fmt::format("COMMENT ON COLUMN {}.{} IS {}", table_ref(table), ident(column),
                       comment.empty() ? std::string("NULL") : literal(comment));
}

std::string PostgresDialect::create_sql(const TableDesign& design, const ServerInfo&) {
  const std::string t = table_ref(design.name);
  const bool partition = !design.partition_of.empty();
  const bool inherits = !chars::trim_white_space(design.inherits).empty();
  // The server's own texts of indexes hold the table's name as loaded.
  const bool as_loaded = design.original_name && *design.original_name == design.name;
  std::string out;
  // Sequences come before the table because a column default may already call nextval on them.
  // Their names are inserted without quoting, so owned_sequence must hold a name that is ready for
  // SQL.
  for (const auto& c : design.columns)
    if (!c.owned_sequence.empty())
      out += ::fmt::format("CREATE SEQUENCE IF NOT EXISTS {} {};\n", c.owned_sequence, c.sequence_options);
  std::vector<std::string> elements;
  // A partition takes its columns from its parent, a child of INHERITS
  // those it does not declare itself.
  if (!partition)
    for (const auto& c : design.columns)
      if (!inherits || !c.inherited) elements.push_back(column_sql(c));
  // Stops at the first primary key, since a table can have only one.
  for (const auto& ix : design.indexes) {
    if (ix.kind == IndexKind::Primary) {
      elements.push_back(pk_clause(ix));
      break;
    }
  }
  // CREATE TABLE would mark a NOT VALID check valid: those are added after it.
  for (const auto& ck : design.checks)
    if (ck.validated) elements.push_back(check_clause(ck));
  // For an index behind a constraint, the definition is the constraint's text, such as "UNIQUE
  // (a)", and belongs inside the table. The index loop further down skips by the same condition;
  // if the two drift apart, an index is created twice or not at all.
  for (const auto& ix : design.indexes)
    if (ix.kind != IndexKind::Primary && ix.constraint && !ix.definition.empty())
      elements.push_back(::fmt::format("CONSTRAINT {} {}", ident(ix.name), ix.definition));
  for (const auto& fk : design.foreign_keys)
    if (fk.validated) elements.push_back(fk_sql(fk));
  const std::string body =
      elements.empty() ? std::string() : ::fmt::format("(\n  {}\n)", ::fmt::join(elements, ",\n  "));
  const char* create = design.unlogged ? "CREATE UNLOGGED TABLE" : "CREATE TABLE";
  // A partition without elements of its own gets no parentheses, because PostgreSQL rejects an
  // empty pair there. An ordinary table needs them, hence the "()" in the other branch.
  if (partition) {
    out += ::fmt::format("{} {} PARTITION OF {}{}{} {}", create, t, table_ref(design.partition_of),
                         body.empty() ? "" : " ", body, chars::trim_white_space(design.partition_bound));
  } else {
    out += ::fmt::format("{} {} {}", create, t, body.empty() ? "()" : body);
  }
  // PostgreSQL's grammar wants INHERITS before PARTITION BY, so these two steps can't be swapped.
  if (inherits) out += ::fmt::format(" INHERITS ({})", chars::trim_white_space(design.inherits));
  if (!chars::trim_white_space(design.partition_by).empty())
    out += ::fmt::format(" PARTITION BY {}", chars::trim_white_space(design.partition_by));
  for (const auto& ck : design.checks)
    if (!ck.validated) out += ::fmt::format(";\nALTER TABLE {} ADD {}", t, check_clause(ck));
  for (const auto& fk : design.foreign_keys)
    if (!fk.validated) out += ";\n" + add_fk_sql(design.name, fk);
  for (const auto& ix : design.indexes) {
    if (ix.kind == IndexKind::Primary || (ix.constraint && !ix.definition.empty())) continue;
    // Here the definition is a whole CREATE INDEX statement that names the table. It is reused
    // only while the table keeps its loaded name; after a rename the index is built from its
    // parts.
    out += ";\n" + (as_loaded && !ix.definition.empty() ? ix.definition : index_sql(ix, design.name));
  }
  if (!design.options.comment.empty())
    out += ::fmt::format(";\nCOMMENT ON TABLE {} IS {}", t, literal(design.options.comment));
  for (const auto& c : design.columns)
    if (!c.comment.empty()) out += ";\n" + column_comment(design.name, c.name, c.comment);
  // These statements go out word for word, so they are used only when the table still has the name
  // it was loaded with.
  if (as_loaded)
    for (const auto& [constraint, statement] : design.object_comments) out += ";\n" + statement;
  // Ownership needs both the sequence and the column, so it can't be set where the sequence is
  // created. It ties the sequence to the column, and dropping the column then drops the sequence
  // too.
  for (const auto& c : design.columns)
    if (!c.owned_sequence.empty())
      out += ::fmt::format(";\nALTER SEQUENCE {} OWNED BY {}.{}", c.owned_sequence, t, ident(c.name));
  for (const auto& statement : row_security_sql(design)) out += ";\n" + statement;
  return out;
}

}  // namespace tavix_core::ddl
