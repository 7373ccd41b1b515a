/*
 * Turns a database catalog into tables joined by foreign-key edges and answers lookups on that
 * graph. from_catalog gathers the tables and the keys that stay inside the schema; build then
 * resolves names to indices, marks key columns and works out what each edge allows at its ends.
 * Edges hold positions in the table list, so that list must keep its order once build has run.
 * adjacency and neighbours follow edges in both directions.
 */
#include "tavix/erd/model.hpp"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <utility>

#include "tavix/text/ascii.hpp"

namespace tavix_core::erd {

namespace {

ErdColumn column_of(const ColumnInfo& c) {
  ErdColumn out;
  out.name = c.name;
  out.type_text = c.full_type();
  out.nullable = c.nullable;
  out.pk = c.key == "PRI";
  out.unique = c.key == "UNI";
  out.indexed = c.key == "MUL";
  constexpr std::string_view kAuto = "auto_increment";
  // Looks for the word anywhere in the extra text. Adding to i, rather than subtracting lengths,
  // keeps a short or empty text from wrapping the unsigned bound.
  for (std::size_t i = 0; !out.auto_increment && i + kAuto.size() <= c.extra.size(); ++i)
    out.auto_increment = chars::istarts_with(std::string_view(c.extra).substr(i), kAuto);
  return out;
}

// First column index per ASCII-lowered name, built on first use per wide
// table so that resolving many keys stays linear.
class ColumnIndex {
  static constexpr std::size_t kScanned = 32;

 public:
  explicit ColumnIndex(const std::vector<ErdTable>& tables) : tables_(tables), maps_(tables.size()) {}

  std::optional<std::size_t> find(std::size_t table, std::string_view name) {
    // A narrow table is scanned: cheaper than making its map.
    if (tables_[table].columns.size() <= kScanned) return tables_[table].column(name);
    auto& slot = maps_[table];
    if (!slot) {
      slot.emplace();
      const auto& cols = tables_[table].columns;
      // try_emplace keeps the first index when names differ only in case, the same answer
      // ErdTable::column gives by scanning.
      for (std::size_t i = 0; i < cols.size(); ++i) slot->try_emplace(chars::lowered(cols[i].name), i);
    }
    auto it = slot->find(chars::lowered(name));
    if (it == slot->end()) return std::nullopt;
    return it->second;
  }

 private:
  // Held by reference, so the vector must outlive the index, and column names must not change once
  // a map is made. build only sets flags meanwhile.
  const std::vector<ErdTable>& tables_;
  std::vector<std::optional<std::unordered_map<std::string, std::size_t>>> maps_;
};

}  // namespace

std::optional<std::size_t> ErdTable::column(std::string_view wanted) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (chars::iequals(columns[i].name, wanted)) return i;
  return std::nullopt;
}

std::vector<ErdTable> ErdModel::tables_of(const Catalog& catalog) {
  std::vector<std::string> names = catalog.tables;
  // The views point into the strings of `names`, so the set must not be used after the insert
  // below, which may move them.
  std::unordered_set<std::string_view> listed(names.begin(), names.end());
  std::vector<std::string> extra;
  for (const auto& [key, cols] : catalog.table_columns)
    if (!listed.contains(key)) extra.push_back(key);
  std::sort(extra.begin(), extra.end());
  names.insert(names.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));

  std::vector<ErdTable> tables;
  tables.reserve(names.size());
  for (auto& name : names) {
    ErdTable t;
    const auto& columns = catalog.columns(name);
    t.columns.reserve(columns.size());
    for (const auto& c : columns) t.columns.push_back(column_of(c));
    t.name = std::move(name);
    tables.push_back(std::move(t));
  }
  return tables;
}

ErdModel ErdModel::from_catalog(const Catalog& catalog) {
  std::vector<ErdTable> tables = tables_of(catalog);
  std::vector<FkSpec> specs;
  for (const auto& fk : catalog.foreign_keys) {
    // A key into another schema is dropped, or it could be tied to a table here that merely has
    // the same name. An empty ref_schema counts as this schema.
    if (!fk.ref_schema.empty() && !chars::iequals(fk.ref_schema, catalog.database)) continue;
    specs.push_back(FkSpec{fk.name, fk.table, fk.columns, fk.ref_table, fk.ref_columns, fk.on_update, fk.on_delete});
  }
  return build(catalog.database, std::move(tables), specs);
}

ErdModel ErdModel::build(std::string schema, std::vector<ErdTable> tables, const std::vector<FkSpec>& specs) {
  ErdModel m;
  m.schema = std::move(schema);
  m.tables = std::move(tables);
  m.by_name.reserve(m.tables.size());
  for (std::size_t i = 0; i < m.tables.size(); ++i) m.by_name.insert_or_assign(m.tables[i].name, i);

  ColumnIndex index(m.tables);
  for (const auto& spec : specs) {
    auto from = m.table(spec.table);
    if (!from) continue;
    auto to = m.table(spec.ref_table);
    if (!to) continue;
    auto& child = m.tables[*from];

    ErdEdge e;
    std::optional<std::size_t> single;
    for (const auto& name : spec.columns) {
      auto c = index.find(*from, name);
      // A column the table lacks is passed over, but the edge is still made and keeps the name as
      // given.
      if (!c) continue;
      child.columns[*c].fk = true;
      e.optional = e.optional || child.columns[*c].nullable;
      if (spec.columns.size() == 1) single = c;
    }

    const auto pk_count = static_cast<std::size_t>(
        std::count_if(child.columns.begin(), child.columns.end(), [](const auto& c) { return c.pk; }));

    if (single) {
      const auto& c = child.columns[*single];
      e.one_to_one = c.unique || (c.pk && pk_count == 1);
    }
    // A key that covers the whole primary key can occur once per child row. With primary key (a,
    // b), a key on (b, a) is one to one, while a key on (a) alone is not. The empty check matters
    // because all_of is true for no columns, which would match a table without a primary key.
    if (!e.one_to_one && !spec.columns.empty() && spec.columns.size() == pk_count)
      e.one_to_one = std::all_of(spec.columns.begin(), spec.columns.end(), [&](const std::string& n) {
        return std::any_of(child.columns.begin(), child.columns.end(),
                           [&](const ErdColumn& c) { return c.pk && chars::iequals(c.name, n); });
      });

    e.name = spec.name;
    e.from = *from;
    e.to = *to;
    e.from_columns = spec.columns;
    e.to_columns = spec.ref_columns;
    e.on_update = spec.on_update;
    e.on_delete = spec.on_delete;
    m.edges.push_back(std::move(e));
  }
  return m;
}

std::optional<std::size_t> ErdModel::table(std::string_view name) const {
  auto it = by_name.find(name);
  if (it == by_name.end()) return std::nullopt;
  return it->second;
}

std::vector<std::vector<std::size_t>> ErdModel::adjacency() const {
  std::vector<std::vector<std::size_t>> adj(tables.size());
  for (const auto& e : edges) {
    if (e.from == e.to) continue;
    adj[e.from].push_back(e.to);
    adj[e.to].push_back(e.from);
  }
  // Two keys between the same tables, or keys pointing both ways, would otherwise list a neighbour
  // twice.
  for (auto& list : adj) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return adj;
}

std::set<std::size_t> ErdModel::neighbours(std::size_t start, unsigned depth) const {
  const auto adj = adjacency();
  std::set<std::size_t> seen{start};
  // Breadth first: the queue hands out tables by rising distance, so each is first seen at its
  // shortest one. Depth 0 gives just the start, depth 1 adds its direct neighbours. `start` must
  // be a valid table index.
  std::deque<std::pair<std::size_t, unsigned>> queue{{start, 0}};
  while (!queue.empty()) {
    auto [t, d] = queue.front();
    queue.pop_front();
    if (d >= depth) continue;
    for (auto n : adj[t])
      if (seen.insert(n).second) queue.emplace_back(n, d + 1);
  }
  return seen;
}

}  // namespace tavix_core::erd
