#pragma once
// Helpers shared by the engine dialects: number and literal reading, rule
// normalisation, type parameters, and the pairing of an edited design with
// its loaded original. Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tavix/ddl/design.hpp"
#include "tavix/ddl/types.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core {
struct Catalog;
struct ColumnInfo;
}  // namespace tavix_core

namespace tavix_core::ddl::common {

// Trimming, lowering and case-blind comparison are chars::trim_white_space,
// chars::lowered and chars::iequals (tavix/text).

/// A copy with a to z raised; every other byte kept.
std::string to_upper(std::string_view text);

/// A foreign-key rule normalised: trimmed, upper case, "_" as " ", and
/// "NO ACTION" when empty ("set_null" gives "SET NULL").
std::string norm_rule(std::string_view rule);

/// The value of one quoted SQL string literal ('..', N'..', n'..' or E'..'
/// with doubled quotes inside), or none when the text is not exactly one.
std::optional<std::string> string_literal(std::string_view text);

/// After trimming and at most one leading sign: digits and at most one ".",
/// at least one character.
bool is_number(std::string_view text);

/// An unsigned 32-bit decimal: an optional "+" then digits, no overflow.
/// The text is trimmed first.
std::optional<std::uint32_t> parse_u32(std::string_view text);

/// The same for an unsigned 64-bit decimal.
std::optional<std::uint64_t> parse_u64(std::string_view text);

/// The pieces between commas that are numbers as parse_u32 reads them, in
/// order; the others are skipped ("x, 5" gives 5).
std::vector<std::uint32_t> numbers(std::string_view args);

/// NAME(length,scale), NAME(length) or NAME: the parameters a type text
/// carries, in decimal without blanks.
std::string with_params(std::string_view name, std::optional<std::uint32_t> length,
                        std::optional<std::uint32_t> scale = {});

/// Column names on the server mapped to their names in the draft, for every
/// draft column whose original name is an original column's name.
using RenameMap = std::unordered_map<std::string, std::string>;

/// The rename map of a draft against the loaded columns (a later draft
/// column with the same original name wins).
RenameMap renames(const std::vector<ColumnDef>& original, const std::vector<ColumnDef>& draft);

/// True when the original column list, mapped through `renames`, equals the
/// draft's (same count, byte-exact).
bool same_columns(const std::vector<std::string>& original, const std::vector<std::string>& draft,
                  const RenameMap& renames);

/// True when a paired index is unchanged: kind, method (ASCII case ignored)
/// and the parts (original columns through `renames`, trimmed expressions,
/// order), the trimmed predicate and the INCLUDE columns (through `renames`). Names, comments, visibility and prefixes
/// are not compared.
bool same_index(const IndexDef& original, const IndexDef& draft, const RenameMap& renames);

/// True when a paired foreign key is unchanged: name, columns through
/// `renames`, referenced table (ASCII case ignored) and columns, and the
/// normalised rules; with `restrict_is_no_action` RESTRICT equals NO ACTION.
/// The referenced schema is not compared.
bool same_fk(const ForeignKeyDef& original, const ForeignKeyDef& draft, const RenameMap& renames,
             bool restrict_is_no_action);

/// The entry of `list` (indexes or foreign keys) with that name, or a new one
/// appended with a fresh id and the name as name and original name; `added`
/// tells which.
template <class Def>
Def& named(std::vector<Def>& list, const std::string& name, bool& added) {
  for (auto& def : list)
    if (def.name == name) {
      added = false;
      return def;
    }
  Def& def = list.emplace_back();
  def.id = next_id();
  def.name = name;
  def.original_name = name;
  added = true;
  return def;
}

/// The cells of a catalogue row of a foreign-key column, in order; an
/// engine's statement may select more after them.
enum class ForeignKeyRowCol : std::size_t { Name, Column, RefSchema, RefTable, RefColumn, OnUpdate, OnDelete };

/// Adds catalogue rows of foreign-key columns to the design: per row the
/// constraint name, the column, the referenced schema, table and column, and
/// the update and delete rules; rows of one constraint name are its column
/// pairs in order. `ref_table(schema, table)` gives the referenced key and
/// `rule(text)` the normalised rule.
template <class Rows, class RefTable, class Rule>
void add_foreign_key_rows(TableDesign& d, const Rows& fks, RefTable&& ref_table, Rule&& rule) {
  using C = ForeignKeyRowCol;
  for (std::size_t r = 0; r < fks.rows.size(); ++r) {
    bool added = false;
    ForeignKeyDef& fk = named(d.foreign_keys, fks.s(r, C::Name), added);
    if (added) {
      fk.ref_table = ref_table(fks.s(r, C::RefSchema), fks.s(r, C::RefTable));
      fk.on_update = rule(fks.s(r, C::OnUpdate));
      fk.on_delete = rule(fks.s(r, C::OnDelete));
    }
    fk.columns.push_back(fks.s(r, C::Column));
    fk.ref_columns.push_back(fks.s(r, C::RefColumn));
  }
}

/// "Table {table} not found in {database}", a server error.
Error table_not_found(std::string_view database, std::string_view table);

/// A loaded table's design begun from its catalogue column rows: the table
/// not found when there are none, else the schema, name and original name,
/// and `column(r)` for every row r with its original name set.
template <class Rows, class Column>
Result<TableDesign> design_with_columns(std::string_view database, std::string_view table, const Rows& columns,
                                        Column&& column) {
  if (columns.rows.empty()) return table_not_found(database, table);
  TableDesign d;
  d.schema = std::string(database);
  d.name = std::string(table);
  d.original_name = d.name;
  d.columns.reserve(columns.rows.size());
  for (std::size_t r = 0; r < columns.rows.size(); ++r) {
    ColumnDef c = column(r);
    c.original_name = c.name;
    d.columns.push_back(std::move(c));
  }
  return d;
}

/// One catalogue row of an index: the index it belongs to, what that index
/// is (read from its first row only), and one key part or INCLUDE column.
struct IndexRow {
  std::string name;
  IndexKind kind = IndexKind::Index;
  std::string method;
  bool visible = true;
  std::string predicate;
  IndexPart part;
  /// The row's column is an INCLUDE column, not a key part.
  bool included = false;
};

/// Adds an index row to the design: to the index of that name, begun from
/// this row when it is the first.
void add_index_row(TableDesign& d, IndexRow row);

/// True for a plain word of [A-Za-z0-9_], at least one character: what the
/// generators splice unquoted (index methods, collations).
bool plain_word(std::string_view text);

/// norm_rule of `text` when it is one of `rules`, else none.
std::optional<std::string> known_rule(std::string_view text, std::span<const std::string_view> rules);

/// The loaded object (column, index or foreign key) a draft object edits:
/// the one named its original name, byte-exact or ignoring ASCII case with
/// `fold_case` (indexes); none for a new object.
template <class Def>
const Def* partner_of(const std::vector<Def>& originals, const Def& draft, bool fold_case) {
  if (!draft.original_name) return nullptr;
  for (const auto& o : originals)
    if (fold_case ? chars::iequals(o.name, *draft.original_name) : o.name == *draft.original_name) return &o;
  return nullptr;
}

/// The last draft object that edits a loaded one, or none when it is dropped.
template <class Def>
const Def* draft_of(const std::vector<Def>& drafts, const Def& original, bool fold_case) {
  const Def* out = nullptr;
  for (const auto& d : drafts)
    if (d.original_name &&
        (fold_case ? chars::iequals(*d.original_name, original.name) : *d.original_name == original.name))
      out = &d;
  return out;
}

/// Loaded and draft columns paired by original name (byte-exact), looked up
/// in constant time. Holds pointers into both lists: they must outlive it.
class ColumnPairs {
 public:
  ColumnPairs(const std::vector<ColumnDef>& original, const std::vector<ColumnDef>& draft);
  /// The loaded column a draft column edits, or none for a new column.
  const ColumnDef* partner(const ColumnDef& draft) const;
  /// True when some draft column edits the loaded column.
  bool kept(const ColumnDef& original) const;

 private:
  std::unordered_map<std::string_view, const ColumnDef*> loaded_;
  std::unordered_map<std::string_view, bool> kept_;
};

/// One rename, old name to new name.
using Rename = std::pair<std::string, std::string>;

/// The renames in an order where no new name is still held by another
/// object (`names` is every name in use before them); a cycle goes through
/// a free temporary name first. Names compare byte-exact, or ignoring ASCII
/// case with `fold_case`.
std::vector<Rename> rename_order(std::vector<Rename> renames, std::vector<std::string> names, bool fold_case);

/// The limits of an engine that the shared validation checks against.
struct EngineRules {
  /// The engine as messages name it ("PostgreSQL").
  std::string_view engine;
  /// Upper-case type names an identity column may have.
  std::span<const std::string_view> identity_types;
  /// Longest table, column and index name, in bytes.
  std::size_t max_name_len = 0;
  /// At most one identity column per table.
  bool single_identity = false;
  /// Primary-key columns must be NOT NULL.
  bool pk_not_null = false;
};

/// The shared findings on a PostgreSQL or SQL Server design, in check order:
/// table name, columns, identity count, primary keys, indexes, foreign keys
/// (referenced tables through `catalog` when given). Never fails.
std::vector<Issue> validate(const TableDesign& design, const EngineRules& rules,
                            const TypeSpec* (*type_spec)(std::string_view), const Catalog* catalog);

/// Whether `columns` (in any order, ignoring ASCII case) are exactly the
/// primary key or a unique key of `design`; expression parts match nothing.
bool is_key(const TableDesign& design, const std::vector<std::string>& columns);

/// Whether `columns` of a catalog table may be its primary key or a unique
/// key. The catalog's marks tell only the first column of a unique key
/// ("UNI") and the primary key's columns ("PRI"), so a set of which no column
/// carries either mark is surely no key; any other set may be one.
bool may_be_key(const std::vector<ColumnInfo>& table, const std::vector<std::string>& columns);

/// The sentence of a foreign key onto columns that are no key of their
/// table: "{table} has no primary or unique key on {columns}", each name
/// wrapped in `quote` and the columns joined by ", ".
std::string not_a_key(std::string_view table, const std::vector<std::string>& columns, char quote);

/// "{engine} can't change this in place: drop the column and add it again".
std::string not_in_place(std::string_view engine);

/// The schema in front of a table name (split at the first "." with text on
/// both sides), or `fallback` when it has none.
std::string_view schema_prefix(std::string_view table, std::string_view fallback);

/// The table name without that schema.
std::string_view base_name(std::string_view table);

}  // namespace tavix_core::ddl::common
