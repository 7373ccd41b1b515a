/*
 * Builds lookup tables for one catalog and keeps them with it. index_of returns the CatalogIndex
 * stored in catalog.derived or puts a new one there; a new one records only the catalog's stamp,
 * list sizes, database and driver. keys, names and joins each run their build function under their
 * own once flag on the first call and return the same object afterwards, while prepare_catalog
 * forces all three ahead of time. The index holds no reference to the catalog, so callers pass it
 * in on each call, and the stored positions have meaning only for that catalog.
 */
#include "catalog_index.hpp"

#include <algorithm>

#include "tavix/join/relations.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::complete::detail {
namespace {

std::string without_underscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s)
    if (ch != '_') out += ch;
  return out;
}

// Callers pass rising positions, so comparing with the last one is enough to keep a list ascending
// and free of duplicates. A foreign key from a table to itself, say number 4, arrives twice under
// one name and is kept once.
void add_to(PositionsByText& map, std::string key, std::uint32_t at) {
  auto& list = map[std::move(key)];
  if (list.empty() || list.back() != at) list.push_back(at);
}

std::unique_ptr<TableKeys> build_keys(const Catalog& cat) {
  auto out = std::make_unique<TableKeys>();
  out->lowered.reserve(cat.tables.size());
  for (std::uint32_t i = 0; i < cat.tables.size(); ++i) {
    const std::string& key = cat.tables[i];
    out->lowered.push_back(chars::lowered(key));
    // emplace leaves an existing entry alone: with "Users" at 2 and "users" at 5, "users" maps to
    // 2.
    out->first.emplace(out->lowered.back(), i);
    const std::size_t dot = key.find('.');
    // "dbo.users" is filed under "dbo", while ".users" and "users." count as unqualified. The
    // offset found in the original key also fits the lowered one, because ASCII lower-casing keeps
    // byte positions.
    if (dot != std::string::npos && dot != 0 && dot + 1 != key.size())
      add_to(out->by_schema, out->lowered.back().substr(0, dot), i);
    else
      out->unqualified.push_back(i);
  }
  return out;
}

std::unique_ptr<ColumnNames> build_names(const Catalog& cat) {
  auto out = std::make_unique<ColumnNames>();
  // The views point into the catalog's strings, not into entries, whose strings can move when the
  // vector grows. Matching is exact, so "Id" and "id" become two entries.
  std::unordered_map<std::string_view, std::size_t> at;
  for (std::uint32_t t = 0; t < cat.tables.size(); ++t) {
    const auto& cols = cat.columns(cat.tables[t]);
    for (std::uint32_t c = 0; c < cols.size(); ++c)
      if (at.try_emplace(cols[c].name, out->entries.size()).second)
        out->entries.push_back({chars::lowered(cols[c].name), cols[c].name, t, c});
  }
  // with_prefix searches by bisection and depends on this order.
  std::sort(out->entries.begin(), out->entries.end(),
            [](const ColumnNames::Entry& a, const ColumnNames::Entry& b) { return a.lowered < b.lowered; });
  return out;
}

std::unique_ptr<JoinTables> build_joins(const Catalog& cat) {
  auto out = std::make_unique<JoinTables>();
  out->tables.reserve(cat.tables.size());
  for (std::uint32_t t = 0; t < cat.tables.size(); ++t) {
    const std::string& key = cat.tables[t];
    out->tables.push_back({join::key_col(cat, key)});
    auto [snake, compact] = join::table_stems(key);
    // Must run before compact is moved from below.
    add_to(out->by_bare_compact, without_underscores(compact), t);
    add_to(out->by_snake, std::move(snake), t);
    add_to(out->by_compact, std::move(compact), t);
    for (const auto& col : cat.columns(key)) {
      const auto stem = join::raw_id_stem(col.name);
      if (!stem) continue;
      // Taken before the push_back, so it is the position the new column gets.
      const auto n = static_cast<std::uint32_t>(out->id_columns.size());
      out->id_columns.push_back({t, col.name});
      std::string lowered = chars::lowered(*stem);
      add_to(out->by_bare_stem, without_underscores(lowered), n);
      add_to(out->by_stem, std::move(lowered), n);
    }
  }
  for (std::uint32_t i = 0; i < cat.foreign_keys.size(); ++i) {
    const ForeignKey& fk = cat.foreign_keys[i];
    add_to(out->foreign_keys_of, fk.table, i);
    add_to(out->foreign_keys_of, fk.ref_table, i);
  }
  return out;
}

}  // namespace

// Names sharing a prefix are adjacent once sorted, so two binary searches find both ends: "user"
// over "id", "user_id", "username", "zip" gives the middle two. An empty prefix gives all entries.
// The span points into entries and lives no longer than they do.
std::span<const ColumnNames::Entry> ColumnNames::with_prefix(std::string_view prefix) const {
  auto from = std::partition_point(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return std::string_view(e.lowered) < prefix; });
  auto to = std::partition_point(from, entries.end(),
                                 [&](const Entry& e) { return std::string_view(e.lowered).starts_with(prefix); });
  return {from, to};
}

CatalogIndex::CatalogIndex(const Catalog& catalog)
    : stamp_(catalog.stamp.value()),
      tables_(catalog.tables.size()),
      columns_(catalog.table_columns.size()),
      foreign_keys_(catalog.foreign_keys.size()),
      database_(catalog.database),
      driver_(catalog.driver) {}

bool CatalogIndex::made_for(const Catalog& catalog) const {
  return stamp_ == catalog.stamp.value() && tables_ == catalog.tables.size() &&
         columns_ == catalog.table_columns.size() && foreign_keys_ == catalog.foreign_keys.size() &&
         database_ == catalog.database && driver_ == catalog.driver;
}

const TableKeys& CatalogIndex::keys(const Catalog& catalog) const {
  // If the build throws, the flag stays unset and the next call tries again; the counter rises
  // only after the part is stored.
  std::call_once(keys_once_, [&] {
    keys_ = build_keys(catalog);
    parts_built_.fetch_add(1, std::memory_order_release);
  });
  return *keys_;
}

const ColumnNames& CatalogIndex::names(const Catalog& catalog) const {
  std::call_once(names_once_, [&] {
    names_ = build_names(catalog);
    parts_built_.fetch_add(1, std::memory_order_release);
  });
  return *names_;
}

const JoinTables& CatalogIndex::joins(const Catalog& catalog) const {
  std::call_once(joins_once_, [&] {
    joins_ = build_joins(catalog);
    parts_built_.fetch_add(1, std::memory_order_release);
  });
  return *joins_;
}

void CatalogIndex::build_all(const Catalog& catalog) const {
  keys(catalog);
  names(catalog);
  joins(catalog);
}

// 3 is the number of parts, each counted once, so a new part has to raise it too.
bool CatalogIndex::built() const { return parts_built_.load(std::memory_order_acquire) == 3; }

std::shared_ptr<const CatalogIndex> index_of(const Catalog& catalog) {
  // Only this function stores there, always a CatalogIndex.
  return std::static_pointer_cast<const CatalogIndex>(
      catalog.derived.update([&](const std::shared_ptr<const void>& kept) -> std::shared_ptr<const void> {
        if (kept && static_cast<const CatalogIndex*>(kept.get())->made_for(catalog)) return kept;
        // Cheap to create here, as no table is built until it is asked for. Holders of a replaced
        // index keep it alive through their own pointer.
        return std::make_shared<const CatalogIndex>(catalog);
      }));
}

}  // namespace tavix_core::complete::detail

namespace tavix_core::complete {

void prepare_catalog(const Catalog& catalog) { detail::index_of(catalog)->build_all(catalog); }

}  // namespace tavix_core::complete

namespace tavix_core::complete::detail {

// The pointer leads into the catalog's own column list, so it must not outlive the catalog.
const ColumnInfo* column_at(const Catalog& catalog, std::uint32_t table, std::uint32_t column) {
  if (table >= catalog.tables.size()) return nullptr;
  const auto& cols = catalog.columns(catalog.tables[table]);
  return column < cols.size() ? &cols[column] : nullptr;
}

}  // namespace tavix_core::complete::detail
