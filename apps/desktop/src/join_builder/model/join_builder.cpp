/*
 * Holds the query being built and keeps its joins, aliases and column picks in step with the
 * catalog. It starts as a placeholder until loaded() brings the catalog and rebuilds the query;
 * relations between tables then drive the defaults, the suggestions and the join conditions.
 * Tables are addressed by position, 0 for the base and k for steps[k - 1], whereas `active` and
 * refill() take a step index, one lower. built() renders the current state to SQL and finish()
 * hands that over.
 */
#include "join_builder/model/join_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tavix/complete/relations.hpp"
#include "tavix/ddl/common.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::join_builder {

namespace join = tavix_core::join;
using tavix_core::chars::iequals;

std::optional<std::uint64_t> parse_limit(std::string_view text) {
  std::string digits;
  // Separators are dropped wherever they stand, so "1,000" and "1_000" both give 1000.
  for (char ch : tavix_core::chars::trim_white_space(text))
    if (ch != ',' && ch != '_') digits += ch;
  auto value = tavix_core::ddl::common::parse_u64(digits);
  // A limit of 0 is treated as no limit, just like text that does not parse.
  if (value == 0u) return std::nullopt;
  return value;
}

JoinBuilder::JoinBuilder(Options options)
    : database(std::move(options.database)),
      session(std::move(options.session)),
      dialect(options.dialect),
      on_done(std::move(options.on_done)),
      dev(std::move(options.dev)),
      host(std::move(options.host)),
      count_limit(options.count_limit),
      first_(std::move(options.first)),
      second_(std::move(options.second)) {
  // Both handlers capture `this`, so the builder must stay at one address for as long as the
  // fields can call them.
  search.on_change([this](const std::string&) { redraw(); });
  limit.on_change([this](const std::string& text) {
    query.limit = parse_limit(text);
    redraw();
  });
  // Matches the "100" the limit field starts with, as the handler runs only on a change.
  query.limit = 100;
  query.base = first_.value_or("");
  query.base_alias = join::alias_for(dialect, query.base, {});
  pick_open = dev && dev->pick;
}

void JoinBuilder::redraw() const {
  if (host.redraw) host.redraw();
}

std::vector<join::Relation> JoinBuilder::relations_of(std::string_view table) const {
  if (!catalog) return {};
  return tavix_core::complete::relations(*catalog, table);
}

const std::string& JoinBuilder::table_at(std::size_t position) const {
  // Gives the past-the-end case something to refer to. The other results refer into `query`, so
  // they must not be kept across a change to its steps.
  static const std::string kNone;
  if (position == 0) return query.base;
  if (position - 1 < query.steps.size()) return query.steps[position - 1].table;
  return kNone;
}

std::vector<std::string> JoinBuilder::columns_of(std::size_t position) const {
  std::vector<std::string> out;
  if (!catalog) return out;
  for (const auto& column : catalog->columns(table_at(position))) out.push_back(column.name);
  return out;
}

std::optional<ActivePair> JoinBuilder::active_pair() const {
  if (active >= query.steps.size()) return std::nullopt;
  const join::Step& step = query.steps[active];
  ActivePair pair;
  // Without conditions the left side is the table just before the step: step `active` sits at
  // position active + 1, so its neighbour is at `active`.
  std::size_t left = active;
  if (!step.conds.empty()) {
    // A step may be joined to several earlier tables. Only the conditions that share the first
    // one's left table are collected, so the pair can hold fewer than the step has.
    left = step.conds.front().left_index;
    for (const auto& cond : step.conds)
      if (cond.left_index == left) pair.pairs.emplace_back(cond.left, cond.right);
  }
  pair.left = table_at(left);
  pair.right = step.table;
  return pair;
}

std::vector<TableChoice> JoinBuilder::table_choices(std::size_t position) const {
  std::vector<TableChoice> suggested, rest;
  if (!catalog) return suggested;
  auto listed = [&](std::string_view table) {
    return std::any_of(suggested.begin(), suggested.end(), [&](const TableChoice& c) { return c.value == table; });
  };
  const std::vector<std::string> aliases = query.aliases();
  // Walks back from the table nearest before `position`, and only earlier tables count, as a join
  // can refer only to those. Since a listed table is skipped, the nearest table's relation
  // supplies the detail. Position 0 gets no suggestions.
  for (std::size_t q = std::min(position, query.steps.size() + 1); q-- > 0;) {
    for (const auto& rel : relations_of(table_at(q))) {
      if (listed(rel.to)) continue;
      std::string detail;
      for (const auto& [mine, theirs] : rel.pairs) {
        if (!detail.empty()) detail += ", ";
        detail += ::fmt::format("{}.{} = {}", aliases[q], mine, theirs);
      }
      if (rel.kind == join::RelationKind::NameMatch) detail = ::fmt::format("{} (name match)", detail);
      suggested.push_back({rel.to, rel.to, std::move(detail), true});
    }
  }
  for (const auto& table : catalog->tables) {
    if (listed(table)) continue;
    const std::size_t n = catalog->columns(table).size();
    rest.push_back({table, table, ::fmt::format("{} col{}", n, n == 1 ? "" : "s"), false});
  }
  // Suggestions stay in front; the remaining tables follow in catalog order.
  suggested.insert(suggested.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return suggested;
}

void JoinBuilder::add_table(std::optional<std::string> table) {
  // Three steps and the base make the four tables a query may have.
  if (query.steps.size() >= 3 || !catalog) return;
  if (!table) {
    std::vector<std::string> in_query{query.base};
    for (const auto& step : query.steps) in_query.push_back(step.table);
    auto used = [&](std::string_view t) { return std::find(in_query.begin(), in_query.end(), t) != in_query.end(); };
    // Searches from the latest table back to the base for a relation to a table not yet in the
    // query. The break leaves only the inner loop; the `!table` test ends the outer one.
    for (std::size_t p = in_query.size(); p-- > 0 && !table;)
      for (const auto& rel : relations_of(in_query[p]))
        if (!used(rel.to)) {
          table = rel.to;
          break;
        }
    // With no related table left, the first unused one in the catalog is taken, and if all are in
    // use nothing is added.
    if (!table)
      for (const auto& t : catalog->tables)
        if (!used(t)) {
          table = t;
          break;
        }
    if (!table) return;
  }
  query.add_step(catalog.get(), *table, JoinKind::Inner, dialect,
                 [this](std::string_view t) { return relations_of(t); });
  // The new step becomes the active one; apply_dev relies on this.
  active = query.steps.size() - 1;
}

// Expects the caller to have put the new table name into the step already. The step is remade as
// if it had just been added after the steps before it, and whatever depended on the old table is
// then dropped.
void JoinBuilder::refill(std::size_t index) {
  if (!catalog || index >= query.steps.size()) return;
  const std::string table = query.steps[index].table;
  const JoinKind kind = query.steps[index].kind;
  // Holds only the earlier steps, so the new conditions cannot refer to a table that is joined
  // later.
  JoinQuery head;
  head.base = query.base;
  head.base_alias = query.base_alias;
  head.steps.assign(query.steps.begin(), query.steps.begin() + static_cast<std::ptrdiff_t>(index));
  head.add_step(catalog.get(), table, kind, dialect, [this](std::string_view t) { return relations_of(t); });
  join::Step step = std::move(head.steps.back());
  // The alias from `head` is unique among the earlier tables only, so it is chosen again with the
  // later steps' aliases taken into account.
  std::vector<std::string> others{query.base_alias};
  for (std::size_t i = 0; i < query.steps.size(); ++i)
    if (i != index) others.push_back(query.steps[i].alias);
  step.alias = join::alias_for(dialect, table, others);
  step.kind = kind;
  query.steps[index] = std::move(step);

  const std::size_t position = index + 1;
  const std::vector<std::string> names = columns_of(position);
  for (std::size_t i = index + 1; i < query.steps.size(); ++i) {
    auto& conds = query.steps[i].conds;
    // Later steps may join on a column of the replaced table. Those conditions stay only if the
    // new table has a column of the same name.
    std::erase_if(conds, [&](const join::Cond& c) {
      return c.left_index == position && std::find(names.begin(), names.end(), c.left) == names.end();
    });
  }
  // Picked columns belong to the old table and are all dropped, even where the new one has the
  // same names.
  std::erase_if(chosen, [&](const auto& entry) { return entry.first == position; });
}

join::BuiltSql JoinBuilder::built() const {
  if (query.base.empty()) return {};
  // Works on a copy, so the picks made here never reach `query`. With choosing on but no column
  // chosen, the query's own picks stand.
  JoinQuery copy = query;
  if (choose && !chosen.empty()) {
    copy.picks.clear();
    for (const auto& [position, column] : chosen) copy.picks.emplace_back(join::PickColumn{column, position});
  }
  return join::build(copy, dialect);
}

void JoinBuilder::finish(bool run) {
  // Built before the menu is cancelled, and an empty result leaves the builder open.
  std::string sql = built().sql;
  if (sql.empty()) return;
  if (host.focus) host.focus();
  if (host.dispatch) host.dispatch(keys::Action::MenuCancel);
  auto callback = on_done;
  // Carries its own copies of the callback, the SQL and the flag, so it does not touch the builder
  // when it runs later.
  auto call = [callback, sql = std::move(sql), run] {
    if (callback && *callback) (*callback)(sql, run);
  };
  if (host.defer)
    host.defer(std::move(call));
  else
    call();
}

void JoinBuilder::loaded(tavix_core::Result<std::shared_ptr<const Catalog>> result) {
  if (!result.ok()) {
    error = result.error().text();
  } else {
    std::shared_ptr<const Catalog> cat = std::move(result).value();
    catalog = cat;  // the relations below read it
    // Finds the asked name without regard to case and returns the catalog's spelling, which the
    // exact comparisons elsewhere need.
    auto spelled = [&](const std::optional<std::string>& asked) -> std::optional<std::string> {
      if (!asked) return std::nullopt;
      for (const auto& t : cat->tables)
        if (iequals(t, *asked)) return t;
      return std::nullopt;
    };
    std::string base;
    if (auto named = spelled(first_)) {
      base = *named;
    } else {
      // Without a usable first name, the base is the first table with an outgoing relation, so
      // that a join can be offered at once; failing that, it is the first table.
      for (const auto& t : cat->tables) {
        auto rels = relations_of(t);
        if (std::any_of(rels.begin(), rels.end(),
                        [](const join::Relation& r) { return r.kind == join::RelationKind::Outgoing; })) {
          base = t;
          break;
        }
      }
      if (base.empty() && !cat->tables.empty()) base = cat->tables.front();
    }
    JoinQuery fresh;
    // The limit is carried over because it may have been typed while the catalog was loading.
    fresh.limit = query.limit;
    fresh.base = base;
    fresh.base_alias = join::alias_for(dialect, base, {});
    query = std::move(fresh);
    std::optional<std::string> second = spelled(second_);
    if (!second)
      for (const auto& rel : relations_of(base))
        if (rel.to != base) {
          second = rel.to;
          break;
        }
    if (second)
      query.add_step(cat.get(), *second, JoinKind::Inner, dialect,
                     [this](std::string_view t) { return relations_of(t); });
    active = 0;
  }
  apply_dev();
  redraw();
}

void JoinBuilder::apply_dev() {
  if (!dev) return;
  // Moved out and reset first, so the settings cannot be applied twice.
  JoinDevSettings settings = std::move(*dev);
  dev.reset();
  if (settings.add) add_table(settings.add);
  // Comes after add_table, so with both settings the kind goes to the added step.
  if (settings.kind && active < query.steps.size()) query.steps[active].kind = *settings.kind;
  if (settings.columns) {
    choose = true;
    if (catalog) {
      if (auto cols = columns_of(0); cols.size() >= 2) chosen.emplace_back(0, cols[1]);
      if (!query.steps.empty())
        if (auto cols = columns_of(1); cols.size() >= 2) chosen.emplace_back(1, cols[1]);
    }
  }
  // Counting and finishing come last because both read the query that the settings above have
  // changed.
  if (settings.counts) count_regions();
  if (settings.insert != JoinDevSettings::Insert::None)
    finish(settings.insert == JoinDevSettings::Insert::InsertAndRun);
}

std::optional<std::string> JoinBuilder::count_key() const {
  auto pair = active_pair();
  if (!pair || active >= query.steps.size()) return std::nullopt;
  const join::Step& step = query.steps[active];
  // Differing sizes mean that some condition refers to another left table, which a count over two
  // tables cannot express.
  if (pair->pairs.empty() || pair->pairs.size() != step.conds.size() || step.kind == JoinKind::Cross)
    return std::nullopt;
  return join::region_counts_sql(dialect, pair->left, pair->right, pair->pairs);
}

void JoinBuilder::counted(const std::string& key, Count count) {
  // A late outcome lands under the key it was started with, so it does not overwrite the count of
  // a pair chosen since.
  counts[key] = std::move(count);
  redraw();
}

}  // namespace tavix::join_builder
