// MySQL and MariaDB ALTER TABLE text: at most three statements (foreign-key
// drops, every other change, foreign-key additions).

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tavix/ddl/mysql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

// Turns the difference between an original and a draft design into ALTER TABLE clauses. Draft
// objects are matched to original ones through original_name; what has no match is dropped or
// added. Clauses gather in separate lists and are joined so that foreign-key drops run first, the
// main change second and foreign-key additions last. The main change may rename the table, so the
// first two statements use the old name and the last one the new name; they must run in that
// order.
std::string q(std::string_view name) { return MySqlDialect::quote_ident(name); }

// A primary key is dropped without a name, as a table has only one.
std::string drop_index(const IndexDef& ix) {
  return ix.kind == IndexKind::Primary ? std::string("DROP PRIMARY KEY") : "DROP INDEX " + q(ix.name);
}

// Covers only what makes up the stored type; nullability, default and comment don't count. INT to
// INT UNSIGNED is a change, while charset "UTF8MB4" against "utf8mb4" is not. The result feeds
// `retyped`, which makes same_fk rebuild foreign keys on the column.
bool type_changed(const ColumnDef& a, const ColumnDef& b) {
  return a.ty.is_unsigned != b.ty.is_unsigned || a.ty.zerofill != b.ty.zerofill || a.ty.name != b.ty.name ||
         a.ty.length != b.ty.length || a.ty.scale != b.ty.scale || a.ty.values != b.ty.values ||
         !chars::iequals(a.charset, b.charset) || !chars::iequals(a.collation, b.collation);
}

// Name and visibility are left to the caller, which can often change them without a rebuild. The
// loop reads b.parts at a's indexes, so it relies on common::same_index to refuse differing part
// counts.
bool same_index_definition(const IndexDef& a, const IndexDef& b, const common::RenameMap& renames) {
  if (!common::same_index(a, b, renames) || a.comment != b.comment) return false;
  for (std::size_t i = 0; i < a.parts.size(); ++i)
    if (a.parts[i].prefix != b.parts[i].prefix) return false;
  return true;
}

// Where this is false, a renamed index is dropped and added again.
bool renames_index(const ServerInfo& s) {
  return (s.flavor == Flavor::MySql && s.at_least(5, 7)) || (s.flavor == Flavor::MariaDb && s.at_least(10, 5, 2));
}

// Where this is false, a rename needs CHANGE COLUMN with the full definition repeated.
bool renames_column(const ServerInfo& s) {
  return (s.flavor == Flavor::MySql && s.at_least(8, 0)) || (s.flavor == Flavor::MariaDb && s.at_least(10, 5, 2));
}

// The visibility clause of ALTER INDEX, or none where the server has none.
std::optional<std::string_view> visibility_word(const ServerInfo& s, bool visible) {
  if (s.flavor == Flavor::MySql && s.at_least(8, 0)) return visible ? "VISIBLE" : "INVISIBLE";
  if (s.flavor == Flavor::MariaDb && s.at_least(10, 6)) return visible ? "NOT IGNORED" : "IGNORED";
  // No clause means the caller falls back to dropping and adding the index.
  return std::nullopt;
}

// Indexes into `kept` of a longest run of strictly increasing original
// positions (patience method).
std::vector<bool> on_longest_run(const std::vector<std::size_t>& positions) {
  // tails[k] ends a run of length k + 1 with the smallest last value seen so far. For positions
  // {1, 2, 0}, tails becomes {0}, {0, 1}, then {2, 1}; the walk back from index 1 gives {true,
  // true, false}, so only the last column has to move.
  std::vector<std::size_t> tails;  // indexes into positions
  std::vector<std::ptrdiff_t> prev(positions.size(), -1);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Binary search for the first tail whose value isn't below the current one; `lo` is then the
    // length of the longest run this position can extend.
    std::size_t lo = 0, hi = tails.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (positions[tails[mid]] < positions[i])
        lo = mid + 1;
      else
        hi = mid;
    }
    // The link is taken before tails[lo] is replaced, so a run stays intact even when an entry of
    // tails is later overwritten.
    if (lo != 0) prev[i] = static_cast<std::ptrdiff_t>(tails[lo - 1]);
    if (lo == tails.size())
      tails.push_back(i);
    else
      tails[lo] = i;
  }
  std::vector<bool> on(positions.size(), false);
  // With no kept columns there is no last tail to start from.
  if (tails.empty()) return on;
  for (auto i = static_cast<std::ptrdiff_t>(tails.back()); i >= 0; i = prev[static_cast<std::size_t>(i)])
    on[static_cast<std::size_t>(i)] = true;
  return on;
}

// Callers pass a non-empty list; an empty one would leave ALTER TABLE without a clause.
std::string statement(const std::string& table, const std::vector<std::string>& clauses) {
  return fmt::format("ALTER TABLE {}\n  {}", table, fmt::join(clauses, ",\n  "));
}

}  // namespace

std::vector<std::string> MySqlDialect::alter_sql(const TableDesign& o, const TableDesign& d, const ServerInfo& s) {
  return statement_texts(alter_statements(o, d, s));
}

std::vector<AlterStatement> MySqlDialect::alter_statements(const TableDesign& o, const TableDesign& d,
                                                           const ServerInfo& s) {
  // The name the server knows now; o.name stands in when the design carries no original name.
  const std::string server_name = o.original_name.value_or(o.name);
  const std::string old_ref = sql::qualified(o.schema, server_name);
  // Built with the original's schema, so a rename keeps the table where it is.
  const std::string new_ref = sql::qualified(o.schema, d.name);

  std::unordered_map<std::string, std::size_t> original_at;
  for (std::size_t i = 0; i < o.columns.size(); ++i) original_at[o.columns[i].name] = i;
  const common::RenameMap renames = common::renames(o.columns, d.columns);

  // The original position of each draft column, or none for a new one.
  std::vector<std::optional<std::size_t>> paired(d.columns.size());
  std::unordered_set<std::string> kept_names, retyped;
  for (std::size_t i = 0; i < d.columns.size(); ++i) {
    const ColumnDef& c = d.columns[i];
    if (!c.original_name) continue;
    const auto it = original_at.find(*c.original_name);
    // A draft column whose original isn't in `o` stays unpaired and is added like a new one.
    if (it == original_at.end()) continue;
    paired[i] = it->second;
    kept_names.insert(*c.original_name);
    // Stored under the draft name, because same_fk looks up the draft key's columns in this set.
    if (type_changed(o.columns[it->second], c)) retyped.insert(c.name);
  }

  // `main` is filled in the order the clauses are written; index alterations and additions wait in
  // their own lists until the column clauses are in.
  std::vector<std::string> fk_drops, main, index_alters, index_adds, fk_adds;

  // 1-2. Foreign keys.
  std::unordered_set<std::string> original_fks;
  for (const auto& ofk : o.foreign_keys) {
    original_fks.insert(ofk.name);
    const ForeignKeyDef* partner = nullptr;
    for (const auto& dfk : d.foreign_keys)
      if (dfk.original_name == ofk.name) {
        partner = &dfk;
        break;
      }
    if (!partner) {
      fk_drops.push_back("DROP FOREIGN KEY " + q(ofk.name));
    } else if (!same_fk(ofk, *partner, renames, o.schema, o.indexes, d.indexes, retyped)) {
      // A changed key is dropped and added in different statements, so the old constraint is gone
      // before one of the same name arrives.
      fk_drops.push_back("DROP FOREIGN KEY " + q(ofk.name));
      fk_adds.push_back("ADD " + fk_sql(*partner, o.schema));
    }
  }
  // Takes in keys that are new and keys whose original_name matches nothing in the original.
  for (const auto& dfk : d.foreign_keys)
    if (!dfk.original_name || !original_fks.contains(*dfk.original_name))
      fk_adds.push_back("ADD " + fk_sql(dfk, o.schema));

  // 3-4. Indexes.
  for (const auto& oix : o.indexes) {
    const IndexDef* partner = nullptr;
    for (const auto& dix : d.indexes)
      if (dix.original_name && chars::iequals(*dix.original_name, oix.name)) {
        partner = &dix;
        break;
      }
    if (!partner) {
      main.push_back(drop_index(oix));
      continue;
    }
    const bool same = same_index_definition(oix, *partner, renames);
    // Compared with case, unlike the pairing above, so idx_a to IDX_A counts as a rename.
    const bool same_name = oix.name == partner->name;
    const bool same_visible = oix.visible == partner->visible;
    const bool primary = oix.kind == IndexKind::Primary;
    if (same && same_name && same_visible) continue;
    // Only a pure rename takes this path; a rename together with a visibility change falls through
    // to drop and add.
    if (same && !primary && !same_name && same_visible && renames_index(s)) {
      index_alters.push_back(fmt::format("RENAME INDEX {} TO {}", q(oix.name), q(partner->name)));
      continue;
    }
    if (same && !primary && same_name && !same_visible) {
      if (auto word = visibility_word(s, partner->visible)) {
        index_alters.push_back(fmt::format("ALTER INDEX {} {}", q(partner->name), *word));
        continue;
      }
    }
    // The drop goes ahead of the column clauses and the addition after them, so the new definition
    // is written once its columns have been added or renamed. A changed primary key also ends
    // here.
    main.push_back(drop_index(oix));
    index_adds.push_back("ADD " + index_sql(*partner, s));
  }
  for (const auto& dix : d.indexes) {
    bool known = false;
    if (dix.original_name)
      for (const auto& oix : o.indexes) known = known || chars::iequals(*dix.original_name, oix.name);
    if (!known) index_adds.push_back("ADD " + index_sql(dix, s));
  }

  // 5. Dropped columns.
  for (const auto& c : o.columns)
    if (!kept_names.contains(c.name)) main.push_back("DROP COLUMN " + q(c.name));

  // 6. Which kept columns move.
  std::vector<std::size_t> kept, positions;
  for (std::size_t i = 0; i < d.columns.size(); ++i)
    if (paired[i]) {
      // `kept` and `positions` run in parallel: entry k gives the draft index and the original
      // index of the same column.
      kept.push_back(i);
      positions.push_back(*paired[i]);
    }
  const std::vector<bool> on_run = on_longest_run(positions);
  std::vector<bool> moved(d.columns.size(), false);
  // Only columns off the longest run need a position; the others already stand in the right order
  // relative to each other.
  for (std::size_t k = 0; k < kept.size(); ++k) moved[kept[k]] = !on_run[k];
  // Names the preceding column as the draft does, since that column's own clause comes earlier in
  // the same statement.
  const auto position = [&](std::size_t i) {
    return i == 0 ? std::string(" FIRST") : " AFTER " + q(d.columns[i - 1].name);
  };

  // 8. Charset pinning when the table's character set changes without convert.
  const bool pin = (!chars::iequals(o.options.charset, d.options.charset) ||
                    !chars::iequals(o.options.collation, d.options.collation)) &&
                   !d.options.convert;

  // 9. Columns.
  std::vector<bool> kept_from(d.columns.size() + 1, false);
  // Tells whether a kept column stands at i or later; the extra last slot is the false starting
  // value for the backward pass.
  for (std::size_t i = d.columns.size(); i-- > 0;) kept_from[i] = kept_from[i + 1] || paired[i].has_value();
  for (std::size_t i = 0; i < d.columns.size(); ++i) {
    const ColumnDef& c = d.columns[i];
    if (!paired[i]) {
      // New columns after the last kept one are simply appended. With a and b kept in the draft a,
      // x, b, y, x gets AFTER `a` and y gets no position.
      const std::string where = i == 0 ? std::string(" FIRST") : kept_from[i] ? position(i) : std::string();
      main.push_back("ADD COLUMN " + column_sql(c, s) + where);
      continue;
    }
    const ColumnDef& oc = o.columns[*paired[i]];
    ColumnDef written = c;
    // An empty charset and collation mean the column follows the table. Writing the old table
    // values out keeps a redefined column from picking up the new default.
    if (pin && mysql::has_charset(c.ty) && c.charset.empty() && c.collation.empty()) {
      written.charset = o.options.charset;
      written.collation = o.options.collation;
    }
    // Compares `c`, not `written`, so pinning by itself never causes a clause for an unchanged
    // column.
    const bool changed = !c.same_definition(oc);
    const bool renamed = c.name != oc.name;
    const auto change = [&](const std::string& where) {
      return renamed ? fmt::format("CHANGE COLUMN {} {}{}", q(oc.name), column_sql(written, s), where)
                     : fmt::format("MODIFY COLUMN {}{}", column_sql(written, s), where);
    };
    // One clause per column at most: a move also carries any new definition and name, so it is
    // tested first. The light RENAME COLUMN is left for a change of name alone.
    if (moved[i])
      main.push_back(change(position(i)));
    else if (changed)
      main.push_back(change(""));
    else if (renamed && renames_column(s))
      main.push_back(fmt::format("RENAME COLUMN {} TO {}", q(oc.name), q(c.name)));
    else if (renamed)
      main.push_back(change(""));
  }

  // 10. Index renames and visibility, then additions.
  main.insert(main.end(), index_alters.begin(), index_alters.end());
  main.insert(main.end(), index_adds.begin(), index_adds.end());

  // 11. Table options.
  const TableOptions& oo = o.options;
  const TableOptions& dd = d.options;
  if (!dd.engine.empty() && !chars::iequals(dd.engine, oo.engine))
    main.push_back("ENGINE=" + mysql::option_word(dd.engine, s.quoting));
  if ((!chars::iequals(dd.charset, oo.charset) || !chars::iequals(dd.collation, oo.collation)) && !dd.charset.empty()) {
    // CONVERT TO rewrites the existing text columns, while DEFAULT only sets what columns added
    // later inherit.
    std::string clause = (dd.convert ? "CONVERT TO CHARACTER SET " : "DEFAULT CHARACTER SET ") +
                         mysql::option_word(dd.charset, s.quoting);
    if (!dd.collation.empty()) clause += " COLLATE " + mysql::option_word(dd.collation, s.quoting);
    main.push_back(std::move(clause));
  }
  if (dd.comment != oo.comment) main.push_back("COMMENT=" + mysql::text_literal(dd.comment, s.quoting));
  // An unset counter in the draft leaves the server's counter alone.
  if (dd.auto_increment && dd.auto_increment != oo.auto_increment)
    main.push_back(fmt::format("AUTO_INCREMENT={}", *dd.auto_increment));
  // Clearing the format needs an explicit DEFAULT. The value is written without quotes, so one
  // that isn't a plain word gives no clause.
  if (!chars::iequals(dd.row_format, oo.row_format)) {
    if (dd.row_format.empty())
      main.push_back("ROW_FORMAT=DEFAULT");
    else if (mysql::is_plain_word(dd.row_format))
      main.push_back("ROW_FORMAT=" + common::to_upper(dd.row_format));
  }
  if (d.name != server_name) main.push_back("RENAME TO " + new_ref);

  std::vector<AlterStatement> out;
  // Empty lists give no statement, so a draft without differences returns an empty vector.
  if (!fk_drops.empty()) out.push_back({StatementKind::DropForeignKey, statement(old_ref, fk_drops)});
  if (!main.empty()) out.push_back({StatementKind::Change, statement(old_ref, main)});
  if (!fk_adds.empty()) out.push_back({StatementKind::AddForeignKey, statement(new_ref, fk_adds)});
  return out;
}

}  // namespace tavix_core::ddl
