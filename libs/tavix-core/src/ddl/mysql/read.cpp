// Reading a MySQL or MariaDB table's design and the server's metadata from
// the answers of the catalog statements. Pure; the statements are sent by
// ddl::load_on.

#include <type_traits>

#include <fmt/format.h>

#include "tavix/ddl/mysql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl::mysql {

namespace {

using Row = std::vector<std::optional<std::string>>;

// The select lists of the statements below, in order (the foreign keys' is
// common::ForeignKeyRowCol).
enum class CharsetCol : std::size_t { Name, DefaultCollation, MaxLength, Description };
enum class CollationCol : std::size_t { Name, Charset, IsDefault };
enum class SchemaCol : std::size_t { Charset, Collation, Engine };
enum class TableCol : std::size_t { Engine, Charset, Collation, Comment, AutoIncrement, RowFormat, CreateOptions };
// Follows the select list of the column query in design_statements; a field put in one must go in
// the same place in the other, or the later cells are read under the wrong names.
enum class ColumnCol : std::size_t {
  Name,
  ColumnType,
  DataType,
  Nullable,
  Default,
  Extra,
  Comment,
  Charset,
  Collation,
  Generation
};

// Lets a cell be named by an enumerator, whose value is its place in the select list.
template <class Col>
std::string row_str(const Row& row, Col col) requires(std::is_enum_v<Col>) {
  return mysql::row_str(row, static_cast<std::size_t>(col));
}

std::string lit(std::string_view text, const ServerInfo& s) { return literal(text, s.quoting); }

// Matches whole words separated by white space, with case, so the caller lowers the text first.
// "visible" isn't found in "invisible".
bool has_word(std::string_view text, std::string_view word) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && chars::is_space(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !chars::is_space(static_cast<unsigned char>(text[i]))) ++i;
    if (text.substr(start, i - start) == word) return true;
  }
  return false;
}

// Works on the table's CREATE_OPTIONS, which lists only options given explicitly, so a format the
// server chose itself comes back empty. "stats_persistent=0 row_format=compressed" gives
// COMPRESSED.
std::string row_format_of(std::string_view create_options) {
  const std::string l = chars::lowered(create_options);
  std::size_t i = 0;
  while (i < l.size()) {
    while (i < l.size() && chars::is_space(static_cast<unsigned char>(l[i]))) ++i;
    const std::size_t start = i;
    while (i < l.size() && !chars::is_space(static_cast<unsigned char>(l[i]))) ++i;
    const std::string_view w = std::string_view(l).substr(start, i - start);
    // 11 is the length of "row_format=".
    if (w.starts_with("row_format=")) return common::to_upper(w.substr(11));
  }
  return {};
}

// Reads by column name, for answers of SHOW statements, whose column order isn't set by a select
// list here. NULL or a missing column gives an empty string.
std::string cell(const driver::TextRows& rows, std::size_t r, std::string_view name) {
  const auto v = rows.get(r, name);
  return v ? std::string(*v) : std::string();
}

}  // namespace

// NULL, an empty string and an index past the end all read as "". Code that must tell NULL apart
// has to look at the cell itself, as build_design does for defaults.
std::string row_str(const Row& row, std::size_t index) {
  return index < row.size() && row[index] ? *row[index] : std::string();
}

// The order matters: load_statements picks these four by index.
std::vector<std::string> metadata_statements(std::string_view database, const ServerInfo& server) {
  return {
      "SELECT CHARACTER_SET_NAME, DEFAULT_COLLATE_NAME, MAXLEN, DESCRIPTION FROM information_schema.CHARACTER_SETS "
      "ORDER BY CHARACTER_SET_NAME",
      "SELECT COLLATION_NAME, CHARACTER_SET_NAME, IS_DEFAULT FROM information_schema.COLLATIONS WHERE "
      "CHARACTER_SET_NAME IS NOT NULL ORDER BY CHARACTER_SET_NAME, COLLATION_NAME",
      "SHOW ENGINES",
      "SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME, @@default_storage_engine FROM "
      "information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
          lit(database, server),
  };
}

// A failed charset, collation or schema query fails the whole result, reported in that order. A
// failed engine query only leaves the engine list empty, which starter_table takes as "assume
// InnoDB".
Result<ServerMeta> server_meta(const Result<driver::TextRows>& charsets, const Result<driver::TextRows>& collations,
                               const Result<driver::TextRows>& engines, const Result<driver::TextRows>& schema,
                               const ServerInfo& server) {
  if (!charsets) return charsets.error();
  if (!collations) return collations.error();
  if (!schema) return schema.error();
  ServerMeta m;
  m.charsets.reserve(charsets->rows.size());
  m.collations.reserve(collations->rows.size());
  for (const Row& r : charsets->rows) {
    using C = CharsetCol;
    // A length that is missing, padded or not a number becomes 4, the most bytes utf8mb4 needs for
    // one character.
    const std::string raw = row_str(r, C::MaxLength);
    const auto maxlen = common::parse_u32(raw);
    // Only digits with one optional "+": parse_u32 also trims.
    const bool plain = !raw.empty() && raw == chars::trim_white_space(raw);
    m.charsets.push_back({row_str(r, C::Name), row_str(r, C::DefaultCollation), maxlen && plain ? *maxlen : 4,
                          row_str(r, C::Description)});
  }
  for (const Row& r : collations->rows)
    m.collations.push_back({row_str(r, CollationCol::Name), row_str(r, CollationCol::Charset),
                            row_str(r, CollationCol::IsDefault) == "Yes"});
  if (engines)
    for (std::size_t i = 0; i < engines->rows.size(); ++i)
      m.engines.push_back({cell(*engines, i, "Engine"), cell(*engines, i, "Support"), cell(*engines, i, "Comment")});
  set_schema_defaults(m, *schema);
  m.server = server;
  return m;
}

// Without a row, as for a database that doesn't exist, the earlier defaults stay in place.
void set_schema_defaults(ServerMeta& meta, const driver::TextRows& schema) {
  if (schema.rows.empty()) return;
  const Row& r = schema.rows.front();
  meta.default_charset = row_str(r, SchemaCol::Charset);
  meta.default_collation = row_str(r, SchemaCol::Collation);
  meta.default_engine = row_str(r, SchemaCol::Engine);
}

// Gives the table, column, index and foreign-key queries in that order. On MySQL 8 and later a SET
// comes before them and moves each one place further, which whoever matches the answers must allow
// for.
std::vector<std::string> design_statements(std::string_view database, std::string_view table,
                                           const ServerInfo& server) {
  std::vector<std::string> out;
  // MySQL 8 caches table statistics, AUTO_INCREMENT among them; an expiry of 0 makes this session
  // read current values.
  if (server.flavor == Flavor::MySql && server.major >= 8)
    out.emplace_back("SET SESSION information_schema_stats_expiry = 0");
  // The LEFT JOIN keeps the table's row when its collation has no entry in the joined view;
  // build_design then finds the charset through the collation list.
  out.push_back(fmt::format(
      "SELECT T.ENGINE, CCSA.CHARACTER_SET_NAME, T.TABLE_COLLATION, T.TABLE_COMMENT, T.AUTO_INCREMENT, T.ROW_FORMAT, "
      "T.CREATE_OPTIONS FROM information_schema.TABLES T LEFT JOIN "
      "information_schema.COLLATION_CHARACTER_SET_APPLICABILITY CCSA ON CCSA.COLLATION_NAME = T.TABLE_COLLATION "
      "WHERE T.TABLE_SCHEMA = {} AND T.TABLE_NAME = {}",
      lit(database, server), lit(table, server)));
  // Servers without generated columns lack GENERATION_EXPRESSION; selecting '' in its place keeps
  // the number and order of the cells.
  out.push_back(fmt::format(
      "SELECT COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA, COLUMN_COMMENT, "
      "COALESCE(CHARACTER_SET_NAME,''), COALESCE(COLLATION_NAME,''), COALESCE({},'') FROM information_schema.COLUMNS "
      "WHERE TABLE_SCHEMA = {} AND TABLE_NAME = {} ORDER BY ORDINAL_POSITION",
      server.generated_columns() ? "GENERATION_EXPRESSION" : "''", lit(database, server), lit(table, server)));
  out.push_back("SHOW INDEX FROM " + sql::qualified(database, table));
  // The rules come from subqueries with the schema and table as constants:
  // joined, REFERENTIAL_CONSTRAINTS is read for every table of the server.
  const std::string rule = fmt::format(
      "(SELECT R.{{}} FROM information_schema.REFERENTIAL_CONSTRAINTS R WHERE R.CONSTRAINT_SCHEMA = {} AND "
      "R.TABLE_NAME = {} AND R.CONSTRAINT_NAME = K.CONSTRAINT_NAME)",
      lit(database, server), lit(table, server));
  // Primary and unique keys also appear in KEY_COLUMN_USAGE, but without a referenced table, so
  // the last condition leaves them out. Ordering by constraint and position matters because
  // build_design appends the columns of a key as the rows come.
  out.push_back(fmt::format(
      "SELECT K.CONSTRAINT_NAME, K.COLUMN_NAME, K.REFERENCED_TABLE_SCHEMA, K.REFERENCED_TABLE_NAME, "
      "K.REFERENCED_COLUMN_NAME, {} AS UPDATE_RULE, {} AS DELETE_RULE FROM information_schema.KEY_COLUMN_USAGE K "
      "WHERE K.TABLE_SCHEMA = {} AND K.TABLE_NAME = {} AND K.REFERENCED_TABLE_NAME IS NOT NULL ORDER BY "
      "K.CONSTRAINT_NAME, K.ORDINAL_POSITION",
      fmt::format(fmt::runtime(rule), "UPDATE_RULE"), fmt::format(fmt::runtime(rule), "DELETE_RULE"),
      lit(database, server), lit(table, server)));
  return out;
}

// Collations, charsets and engines come first, then the table's own queries if one is named, and
// the schema defaults last. That makes four statements without a table, and with one eight, or
// nine on MySQL 8 and later.
std::vector<std::string> load_statements(std::string_view database, std::optional<std::string_view> table,
                                         const ServerInfo& server) {
  std::vector<std::string> meta = metadata_statements(database, server);
  std::vector<std::string> out;
  // The indexes are places in metadata_statements' result, which has another order than this one.
  out.push_back(std::move(meta[1]));
  out.push_back(std::move(meta[0]));
  out.push_back(std::move(meta[2]));
  if (table)
    for (auto& statement : design_statements(database, *table, server)) out.push_back(std::move(statement));
  out.push_back(std::move(meta[3]));
  return out;
}

// The words are looked up in lower case. "DEFAULT_GENERATED on update CURRENT_TIMESTAMP" sets
// on_update and default_generated but leaves `generated` empty, since the space in "stored
// generated" and "virtual generated" keeps them apart from the default's marker.
ExtraFlags parse_extra(std::string_view extra) {
  const std::string e = chars::lowered(extra);
  ExtraFlags f;
  f.auto_increment = e.find("auto_increment") != std::string::npos;
  f.on_update = e.find("on update") != std::string::npos;
  // PERSISTENT is MariaDB's older word for STORED; both become the same kind.
  if (e.find("stored generated") != std::string::npos || e.find("persistent generated") != std::string::npos)
    f.generated = GeneratedKind::Stored;
  else if (e.find("virtual generated") != std::string::npos)
    f.generated = GeneratedKind::Virtual;
  f.default_generated = e.find("default_generated") != std::string::npos;
  f.invisible = has_word(e, "invisible");
  return f;
}

namespace {

// Backslash escapes decoded, and with `quotes` doubled quotes too.
std::string decode(std::string_view body, bool quotes) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // Tested before the backslash; both quotes are consumed and one is kept.
    if (quotes && c == '\'' && i + 1 < body.size() && body[i + 1] == '\'') {
      out += '\'';
      ++i;
    } else if (c == '\\') {
      // A lone backslash at the end has nothing to escape and is dropped.
      if (i + 1 >= body.size()) break;
      const char n = body[++i];
      // Characters without a special meaning stand for themselves, so an escaped backslash or
      // quote yields just that character.
      out += n == '0' ? '\0' : n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Cuts off the first and last character without looking at them, so the caller checks for the
// quotes. 'it''s' becomes it's, and text shorter than two characters becomes empty.
std::string unquote(std::string_view text) {
  return decode(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view(), true);
}

// The same catalog cell means different things by server: MySQL reports a string default bare and
// flags expressions in EXTRA, while MariaDB from 10.2.7 reports SQL text with strings in quotes.
// So abc on MySQL and 'abc' on MariaDB 10.5 both become the literal abc.
DefaultValue parse_default(const std::optional<std::string>& value, bool nullable, std::string_view data_type,
                           const ExtraFlags& flags, const ServerInfo& server) {
  // These columns can't have a default of their own, whatever the cell holds.
  if (flags.generated || flags.auto_increment) return DefaultValue::none();
  // SQL NULL in the cell means DEFAULT NULL for a nullable column and no default for a NOT NULL
  // one.
  if (!value) return nullable ? DefaultValue::null() : DefaultValue::none();
  const std::string& v = *value;
  const std::string type = chars::lowered(data_type);
  const bool temporal = type == "datetime" || type == "timestamp";
  if (server.flavor == Flavor::MariaDb) {
    if (chars::iequals(v, "null")) return DefaultValue::null();
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return DefaultValue::literal(unquote(v));
    if (is_number(v) || is_bit_literal(v)) return DefaultValue::literal(v);
    // Only DATETIME and TIMESTAMP columns get the "now" kind; on other types the same text goes on
    // to the next test.
    if (temporal && is_now_expr(v)) return DefaultValue::current_timestamp();
    // What is left on newer servers is neither quoted, a number nor "now", so it is an expression
    // such as uuid(). Older servers don't quote strings, so there it is taken as a literal.
    return server.at_least(10, 2, 7) ? DefaultValue::expression(v) : DefaultValue::literal(v);
  }
  if (temporal && is_now_expr(v)) return DefaultValue::current_timestamp();
  // Without the flag the text is a plain value, even when it looks like a function call.
  return flags.default_generated ? DefaultValue::expression(v) : DefaultValue::literal(v);
}

// Copies the answers into a design in which each column, as well as the table itself, has
// original_name equal to its name. alter_statements pairs on these, so a later rename in the draft
// shows as a difference between the two.
TableDesign build_design(const ServerInfo& server, std::string_view database, std::string_view table,
                         const Row& options, const driver::TextRows& columns, const driver::TextRows& indexes,
                         const driver::TextRows& foreign_keys, std::span<const Collation> collations) {
  TableDesign d;
  TableOptions& o = d.options;
  using T = TableCol;
  o.engine = row_str(options, T::Engine);
  o.charset = row_str(options, T::Charset);
  o.collation = row_str(options, T::Collation);
  // Fallback for when the join gave no charset: the collation's own entry names it.
  if (o.charset.empty() && !o.collation.empty())
    for (const Collation& c : collations)
      if (chars::iequals(c.name, o.collation)) {
        o.charset = c.charset;
        break;
      }
  o.comment = row_str(options, T::Comment);
  {
    const std::string raw = row_str(options, T::AutoIncrement);
    // Views and tables without a counter report NULL, which reads as empty and leaves the value
    // unset. Padded text is refused because parse_u64 would trim it.
    if (!raw.empty() && raw == chars::trim_white_space(raw)) o.auto_increment = common::parse_u64(raw);
  }
  // Taken from the explicit options rather than the ROW_FORMAT cell, so a format the server chose
  // isn't written back as if it had been requested.
  o.row_format = row_format_of(row_str(options, T::CreateOptions));
  d.schema = std::string(database);
  d.name = std::string(table);
  d.original_name = d.name;

  for (const Row& r : columns.rows) {
    using C = ColumnCol;
    constexpr auto kType = static_cast<std::size_t>(C::ColumnType);
    constexpr auto kDefault = static_cast<std::size_t>(C::Default);
    ColumnDef c;
    c.nullable = row_str(r, C::Nullable) == "YES";
    const ExtraFlags flags = parse_extra(row_str(r, C::Extra));
    c.ty = MySqlDialect::parse_type(row_str(r, C::ColumnType));
    // A type spelled "bool" carries no display length, so the usual TINYINT(1) is put in.
    if (c.ty.name == "TINYINT" && chars::iequals(row_str(r, C::DataType), "tinyint") && r.size() > kType && r[kType] &&
        chars::lowered(*r[kType]).starts_with("bool"))
      c.ty.length = 1;
    // COLUMN_TYPE writes a backslash in a member as two, in any sql_mode.
    for (auto& v : c.ty.values) v = decode(v, false);
    const std::string collation = row_str(r, C::Collation);
    // A column with the table's collation keeps both fields empty, meaning it inherits.
    // alter_statements relies on this when it decides which columns to pin.
    if (!collation.empty() && !chars::iequals(collation, o.collation)) {
      c.charset = row_str(r, C::Charset);
      c.collation = collation;
    }
    c.id = next_id();
    c.name = row_str(r, C::Name);
    c.original_name = c.name;
    // Passes the raw cell, because row_str would make NULL and an empty-string default look alike.
    // A row that is too short counts as NULL.
    c.default_value = parse_default(r.size() > kDefault ? r[kDefault] : std::nullopt, c.nullable,
                                    row_str(r, C::DataType), flags, server);
    c.comment = row_str(r, C::Comment);
    if (flags.generated) c.generated = Generated{row_str(r, C::Generation), *flags.generated};
    c.auto_increment = flags.auto_increment;
    c.on_update_now = flags.on_update;
    c.invisible = flags.invisible;
    d.columns.push_back(std::move(c));
  }

  // SHOW INDEX gives one row per index part. The first row of a key creates the index and the
  // later ones only add parts, so the row order becomes the part order.
  for (std::size_t i = 0; i < indexes.rows.size(); ++i) {
    const auto get = [&](std::string_view name) { return indexes.get(i, name); };
    IndexPart part;
    part.column = std::string(get("column_name").value_or(""));
    part.expression = std::string(get("expression").value_or(""));
    // Set only for a prefix index, where it holds the number of indexed characters or bytes; NULL
    // means the whole column.
    if (const auto sub = get("sub_part")) {
      const std::string raw(*sub);
      if (!raw.empty() && raw == chars::trim_white_space(raw)) part.prefix = common::parse_u32(raw);
    }
    // "D" marks a descending part; "A" and NULL both leave it ascending.
    part.descending = get("collation") == std::optional<std::string_view>("D");
    const std::string key(get("key_name").value_or(""));
    bool added = false;
    IndexDef& ix = common::named(d.indexes, key, added);
    ix.parts.push_back(std::move(part));
    // The remaining cells repeat on each row of the index, so reading them once is enough.
    if (!added) continue;
    const std::string type = common::to_upper(get("index_type").value_or(""));
    // The name is tested first because a primary key also reports non_unique 0 and would otherwise
    // pass as a plain unique key. SPATIAL and FULLTEXT are told by type before uniqueness is
    // looked at.
    ix.kind = key == "PRIMARY"                                            ? IndexKind::Primary
              : type == "SPATIAL"                                         ? IndexKind::Spatial
              : type == "FULLTEXT"                                        ? IndexKind::Fulltext
              : get("non_unique") == std::optional<std::string_view>("0") ? IndexKind::Unique
                                                                          : IndexKind::Index;
    // MySQL 8 reports Visible, MariaDB Ignored.
    ix.visible = !(get("visible") == std::optional<std::string_view>("NO") ||
                   get("ignored") == std::optional<std::string_view>("YES"));
    // BTREE is left empty, so the usual method isn't written out as USING BTREE when the index is
    // added again.
    ix.method = type == "HASH" ? "HASH" : "";
    ix.comment = std::string(get("index_comment").value_or(""));
  }

  using K = common::ForeignKeyRowCol;
  // One row per key column. The target and the rules are taken from the first row of a constraint,
  // the columns from each.
  for (std::size_t r = 0; r < foreign_keys.rows.size(); ++r) {
    bool added = false;
    ForeignKeyDef& fk = common::named(d.foreign_keys, foreign_keys.s(r, K::Name), added);
    if (added) {
      const std::string schema = foreign_keys.s(r, K::RefSchema);
      // A key within the same database keeps no schema, which fk_sql writes as a bare table name.
      fk.ref_schema = chars::iequals(schema, database) ? std::string() : schema;
      fk.ref_table = foreign_keys.s(r, K::RefTable);
      fk.on_update = foreign_keys.s(r, K::OnUpdate);
      fk.on_delete = foreign_keys.s(r, K::OnDelete);
    }
    // Both lists grow together, so columns[i] refers to ref_columns[i].
    fk.columns.push_back(foreign_keys.s(r, K::Column));
    fk.ref_columns.push_back(foreign_keys.s(r, K::RefColumn));
  }
  return d;
}

}  // namespace tavix_core::ddl::mysql
