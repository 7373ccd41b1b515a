/*
 * Turns the known relations of the tables already in a statement into weighted JOIN suggestions.
 * References are visited from the last written to the first, each one's relations are looked up
 * through the catalog's join index, and each distinct pair of table and condition yields one
 * target. The result stays in that visiting order, with the ranking carried in the weights.
 */
#include "tavix/complete/join_suggest.hpp"

#include <algorithm>
#include <unordered_set>

#include "catalog_index.hpp"
#include "tavix/join/query.hpp"

namespace tavix_core::complete {

std::vector<JoinTarget> join_targets(const Catalog& catalog, const std::vector<TableRef>& refs,
                                     const TakenNames& taken) {
  const Driver d = DIALECT;
  std::vector<JoinTarget> out;
  if (refs.empty()) return out;

  std::vector<std::string> taken_aliases;
  for (const auto& [display, name] : taken) {
    taken_aliases.push_back(display);
    if (name != display) taken_aliases.push_back(name);
  }

  std::vector<const TableRef*> order;
  order.reserve(refs.size());
  for (const auto& r : refs) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](const TableRef* a, const TableRef* b) { return a->pos > b->pos; });

  // Table and condition of every target so far, the table length-prefixed.
  std::unordered_set<std::string> seen;
  const auto& index = detail::index_of(catalog)->joins(catalog);
  for (std::size_t place = 0; place < order.size(); ++place) {
    const TableRef& ref = *order[place];
    for (const auto& rel : detail::relations(catalog, index, ref.name)) {
      std::string alias = join::alias_for(d, rel.to, taken_aliases);
      std::string cond = join::condition(d, ref.sql_name(), alias, rel.pairs);
      // The visit starts at the latest reference, so of equal suggestions the one with the
      // smallest distance penalty stays.
      if (!seen.insert(std::to_string(rel.to.size()) + ':' + rel.to + cond).second) continue;
      std::int32_t weight = rel.kind == join::RelationKind::NameMatch ? 300 : 600;
      // Every reference of the statement counts here, also those not given
      // as join partners (later ones, other subquery levels).
      const bool in_statement =
          std::any_of(taken.begin(), taken.end(), [&](const auto& t) { return t.second == rel.to; });
      if (in_statement) weight -= 700;
      // Distance costs 60 a step and stops growing at 300: a declared key from the third-latest
      // reference weighs 600 - 120 = 480.
      weight -= 60 * static_cast<std::int32_t>(std::min<std::size_t>(place, 5));
      out.push_back({rel.to, std::move(alias), std::move(cond), weight, rel.hint()});
    }
  }
  return out;
}

}  // namespace tavix_core::complete
