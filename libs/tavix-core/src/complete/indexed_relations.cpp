// join::relations read through the catalog index: the same three phases,
// in the same order and with the same tests, but the tables and columns
// whose stems match are looked up instead of found by reading them all.

#include <algorithm>

#include "catalog_index.hpp"
#include "tavix/complete/relations.hpp"
#include "tavix/join/relation_set.hpp"
#include "tavix/join/relations.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::complete::detail {
namespace {

using chars::iequals;
using join::ColumnPair;
using join::Relation;
using join::RelationKind;

using join::RelationSet;
using join::zip;

std::string without_underscores(std::string_view s) {
  std::string out;
  for (char ch : s)
    if (ch != '_') out += ch;
  return out;
}

const Positions& at(const PositionsByText& map, std::string_view key) {
  static const Positions kNone;
  auto it = map.find(key);
  return it == map.end() ? kNone : it->second;
}

// The union of ascending lists, ascending, each number once.
Positions merged(std::initializer_list<const Positions*> lists) {
  Positions out;
  for (const Positions* l : lists) out.insert(out.end(), l->begin(), l->end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

std::vector<Relation> relations(const Catalog& catalog, const JoinTables& ix, std::string_view table) {
  std::vector<Relation> out;
  RelationSet found(out);
  const std::string subject(table);

  // Declared foreign keys.
  for (std::uint32_t i : at(ix.foreign_keys_of, table)) {
    if (i >= catalog.foreign_keys.size()) continue;
    const ForeignKey& fk = catalog.foreign_keys[i];
    if (!fk.ref_schema.empty() && !iequals(fk.ref_schema, catalog.database)) continue;
    if (fk.columns.empty() || fk.columns.size() != fk.ref_columns.size()) continue;
    if (fk.table == table)
      found.add({subject, fk.ref_table, zip(fk.columns, fk.ref_columns), fk.name, RelationKind::Outgoing});
    if (fk.ref_table == table && fk.table != table)
      found.add({subject, fk.table, zip(fk.ref_columns, fk.columns), fk.name, RelationKind::Incoming});
  }

  const auto own_key = join::key_col(catalog, table);

  // Columns of the subject that point at other tables: a stem s matches a
  // table whose snake stem is s, or whose compact stem equals s without
  // "_" on either side.
  for (const auto& col : catalog.columns(table)) {
    const auto stem = join::raw_id_stem(col.name);
    if (!stem) continue;
    const std::string lowered = chars::lowered(*stem);
    const std::string bare = without_underscores(lowered);
    for (std::uint32_t t :
         merged({&at(ix.by_snake, lowered), &at(ix.by_bare_compact, lowered), &at(ix.by_compact, bare)})) {
      if (t >= catalog.tables.size() || t >= ix.tables.size()) continue;
      const std::string& other = catalog.tables[t];
      if (other == table) continue;
      if (found.related(other, col.name, std::nullopt)) continue;
      if (own_key && *own_key == col.name) continue;
      const auto& k = ix.tables[t].key;
      if (!k) continue;
      if (found.related(other, col.name, *k)) continue;
      found.add({subject, other, {{col.name, *k}}, {}, RelationKind::NameMatch});
    }
  }

  // Columns of other tables that point at the subject.
  if (own_key) {
    const auto [snake, compact] = join::table_stems(table);
    const std::string bare = without_underscores(compact);
    for (std::uint32_t n : merged({&at(ix.by_stem, snake), &at(ix.by_stem, bare), &at(ix.by_bare_stem, compact)})) {
      const JoinTables::IdColumn& col = ix.id_columns[n];
      if (col.table >= catalog.tables.size()) continue;
      const std::string& other = catalog.tables[col.table];
      if (other == table) continue;
      if (found.related(other, *own_key, col.name)) continue;
      const auto& other_key = ix.tables[col.table].key;
      if (other_key && *other_key == col.name) continue;
      found.add({subject, other, {{*own_key, col.name}}, {}, RelationKind::NameMatch});
    }
  }
  return out;
}

}  // namespace tavix_core::complete::detail

namespace tavix_core::complete {

std::vector<join::Relation> relations(const Catalog& catalog, std::string_view table) {
  auto index = detail::index_of(catalog);
  return detail::relations(catalog, index->joins(catalog), table);
}

}  // namespace tavix_core::complete
