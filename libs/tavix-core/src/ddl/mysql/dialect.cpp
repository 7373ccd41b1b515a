// MySqlDialect's names, rules, quoting, new objects and foreign-key pairing.

#include <array>

#include "tavix/ddl/mysql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

// Supplies MySqlDialect's fixed lists, the defaults for new columns and tables, and the test that
// tells whether a foreign key can stay as it is. The lists are constants, so the returned spans
// stay valid for the whole run. same_fk is called by alter_statements for each original key that
// has a draft partner; a false answer there means the key is dropped and added again.
constexpr std::array<IndexKind, 5> kKinds{IndexKind::Primary, IndexKind::Unique, IndexKind::Index, IndexKind::Fulltext,
                                          IndexKind::Spatial};
constexpr std::array<std::string_view, 5> kRules{"RESTRICT", "CASCADE", "SET NULL", "NO ACTION", "SET DEFAULT"};
// The empty first entry stands for no explicit format.
constexpr std::array<std::string_view, 6> kRowFormats{"", "DYNAMIC", "COMPACT", "COMPRESSED", "REDUNDANT", "FIXED"};

using T = ColumnType;

ColumnDef stamp(std::string name) {
  ColumnDef c = ColumnDef::create(std::move(name), T::named("TIMESTAMP"));
  c.nullable = false;
  c.default_value = DefaultValue::current_timestamp();
  return c;
}

// A referenced schema that is empty or the table's own compares as "".
std::string ref_schema(std::string_view ref, std::string_view own) {
  if (ref.empty() || chars::iequals(ref, own)) return {};
  return chars::lowered(ref);
}

// Not trimmed: an empty rule is RESTRICT, MySQL's default.
std::string rule(std::string_view text) { return text.empty() ? std::string("RESTRICT") : common::to_upper(text); }

// The columns must be the index's leading parts, in the same order: an index on (a, b, c) covers
// {a, b} but not {b, a}. An expression part never matches.
bool covers(const IndexDef& index, const std::vector<std::string>& columns) {
  if (index.parts.size() < columns.size()) return false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const IndexPart& p = index.parts[i];
    if (!chars::trim_white_space(p.expression).empty() || !chars::iequals(p.column, columns[i])) return false;
  }
  return true;
}

bool any_covers(const std::vector<IndexDef>& indexes, const std::vector<std::string>& columns) {
  for (const auto& ix : indexes)
    if (covers(ix, columns)) return true;
  return false;
}

}  // namespace

std::string_view MySqlDialect::name() { return "MySQL"; }

std::span<const IndexKind> MySqlDialect::index_kinds() { return kKinds; }

std::span<const std::string_view> MySqlDialect::fk_rules() { return kRules; }

std::span<const std::string_view> MySqlDialect::row_formats() { return kRowFormats; }

std::string MySqlDialect::quote_ident(std::string_view ident) { return sql::quote_ident_for(Driver::Mysql, ident); }

ColumnDef MySqlDialect::new_column(std::string name) {
  return ColumnDef::create(std::move(name), T::named("VARCHAR", 255));
}

// Fills in a design that can be created as it stands. It sets no original_name on the table, which
// marks it as new.
TableDesign MySqlDialect::starter_table(std::string schema, const ServerMeta& meta) {
  TableDesign d;
  d.schema = std::move(schema);
  d.name = "new_table";
  T id_type = T::named("BIGINT");
  id_type.is_unsigned = true;
  ColumnDef id = ColumnDef::create("id", std::move(id_type));
  id.nullable = false;
  id.auto_increment = true;
  d.columns.push_back(std::move(id));
  d.columns.push_back(ColumnDef::create("name", T::named("VARCHAR", 255)));
  d.columns.push_back(stamp("created_at"));
  d.columns.push_back(stamp("updated_at"));
  // Relies on updated_at being the column pushed last.
  d.columns.back().on_update_now = true;
  d.indexes.push_back(IndexDef::create("PRIMARY", IndexKind::Primary, {"id"}));

  // With no engine list, as when SHOW ENGINES failed, InnoDB is assumed. With a list it must be
  // present and usable; otherwise the server's default engine is taken.
  bool innodb = meta.engines.empty();
  for (const auto& e : meta.engines)
    if (chars::iequals(e.name, "InnoDB") && e.usable()) innodb = true;
  d.options.engine = innodb ? std::string("InnoDB") : meta.default_engine;
  d.options.charset = meta.default_charset.empty() ? std::string("utf8mb4") : meta.default_charset;
  d.options.collation = meta.default_collation;
  return d;
}

// `renames` leads from original to draft column names, so a key whose columns were only renamed
// still counts as the same. The last two checks are not about the key's own definition but about
// changes around it that the server refuses while the key exists.
bool MySqlDialect::same_fk(const ForeignKeyDef& original, const ForeignKeyDef& draft, const common::RenameMap& renames,
                           std::string_view schema, const std::vector<IndexDef>& original_indexes,
                           const std::vector<IndexDef>& draft_indexes, const std::unordered_set<std::string>& retyped) {
  if (original.name != draft.name || !common::same_columns(original.columns, draft.columns, renames)) return false;
  if (ref_schema(original.ref_schema, schema) != ref_schema(draft.ref_schema, schema)) return false;
  if (!chars::iequals(original.ref_table, draft.ref_table) || original.ref_columns != draft.ref_columns) return false;
  if (rule(original.on_delete) != rule(draft.on_delete) || rule(original.on_update) != rule(draft.on_update))
    return false;
  // A column that changes type can't be altered under a live foreign key, so the key has to go
  // first and come back afterwards.
  for (const auto& c : draft.columns)
    if (retyped.contains(c)) return false;
  std::vector<std::string> renamed;
  // The draft indexes use the new names, so the key's columns are translated before the lookup; a
  // column without an entry keeps its name.
  for (const auto& c : original.columns) {
    const auto it = renames.find(c);
    renamed.push_back(it == renames.end() ? c : it->second);
  }
  // InnoDB won't drop the last index that supports a foreign key. If an original index on user_id
  // served the key and no draft index starts with that column, the key is rebuilt. Where no
  // original index covered it, nothing is demanded of the draft.
  return !any_covers(original_indexes, original.columns) || any_covers(draft_indexes, renamed);
}

}  // namespace tavix_core::ddl
