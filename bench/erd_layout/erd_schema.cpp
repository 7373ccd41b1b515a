/*
 * Builds a repeatable random schema and scores layouts of it. generate draws tables and foreign
 * keys from one seeded generator, builds the model, and stores a card size per table and an index
 * pair per edge. A caller lays those boxes out and hands the positions to routes, which connects
 * the cards edge by edge, and score reduces the routes to total length and crossings. Sizes,
 * positions and edge ends are all indexed by the model's table order, so no step may reorder them.
 */
#include "erd_schema.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "tavix/erd/route.hpp"

namespace erd_bench {

using namespace tavix_core::erd;

namespace {

// A table of 16 columns shows all 16 rows; one of 17 shows 12 rows and one more that stands for
// the rest.
constexpr std::size_t kCut = 17;
constexpr std::size_t kShown = 12;

// Rough widths of the card fonts: 12 px text, 13 px semibold header, 11 px mono.
float text_w(const std::string& s, float per_char) { return static_cast<float>(s.size()) * per_char; }

const char* kPrefixes[] = {"sales", "crm", "billing", "stock", "hr", "ops", "web", "audit"};
const char* kTypes[] = {"int",      "bigint", "varchar(255)", "decimal(12,2)",
                        "datetime", "text",   "tinyint(1)",   "enum('new','paid','shipped','cancelled')"};

}  // namespace

// Height depends on the rows alone: 3 columns give 34 + 66 + 6 = 106, and 20 columns give 13 rows,
// so 34 + 286 + 6 = 326. Width follows the wider of header and row, held between 170 and 380.
// Hidden columns don't widen the card.
Size card_size(const ErdTable& t) {
  const std::size_t n = t.columns.size();
  const std::size_t shown = n >= kCut ? kShown : n;
  float name_w = 0, type_w = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& c = t.columns[i];
    name_w = std::max(name_w, text_w(c.name, c.pk ? 7.0f : 6.6f));
    std::string type = c.type_text.size() > 26 ? c.type_text.substr(0, 24) + "…" : c.type_text;
    type_w = std::max(type_w, text_w(type, 6.6f) + (c.nullable ? 8.0f : 0.0f));
  }
  const float header = text_w(t.name, 7.6f) + 30;
  const float row = name_w + 32 + 20 + type_w + 10;
  const float w = std::ceil(std::min(std::max({header, row, 170.0f}), 380.0f));
  const std::size_t rows = shown + (n >= kCut ? 1 : 0);
  const float h = rows ? 34.0f + 22.0f * static_cast<float>(rows) + 6.0f : 34.0f;
  return {w, h};
}

// Returns the middle of the column's row: index 2 lies at top + 44 + 34 + 11 = top + 89. A column
// past the cut uses the extra row, so index 15 of 20 lands at top + 309. An unknown column anchors
// at the middle of the 34-unit header. The numbers must match those in card_size, or lines would
// miss their rows.
float anchor_y(const ErdTable& t, float top, const std::string& column) {
  const auto c = t.column(column);
  if (!c) return top + 17;
  const std::size_t shown = t.columns.size() >= kCut ? kShown : t.columns.size();
  if (*c < shown) return top + (22.0f * static_cast<float>(*c) + 34) + 11;
  return top + (22.0f * static_cast<float>(shown) + 34) + 11;
}

Schema generate(std::size_t tables, std::size_t foreign_keys, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // n must be at least one, since n - 1 wraps at zero. Every draw shares one generator, so adding,
  // removing or reordering a draw changes the rest of the schema for the same seed.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

  std::vector<ErdTable> list(tables);
  for (std::size_t i = 0; i < tables; ++i) {
    auto& t = list[i];
    t.name = std::string(kPrefixes[pick(std::size(kPrefixes))]) + "_table_" + std::to_string(i);
    // Gives 3 to 30 columns, on both sides of kCut. The minimum also ensures columns besides id,
    // which add needs for its modulus.
    const std::size_t cols = 3 + pick(28);
    ErdColumn id;
    id.name = "id";
    id.type_text = "bigint";
    id.pk = true;
    id.auto_increment = true;
    t.columns.push_back(id);
    for (std::size_t k = 1; k < cols; ++k) {
      ErdColumn c;
      c.name = "column_" + std::to_string(k) + (k % 3 ? "" : "_value");
      c.type_text = kTypes[pick(std::size(kTypes))];
      c.nullable = pick(3) == 0;
      t.columns.push_back(c);
    }
  }

  // About 5 % of the tables take part in no relationship. The others stand
  // in tiers as real schemas do: a few hubs (users, products) in tier 0, then
  // tables that mostly reference lower tiers, five tiers deep.
  const std::size_t lonely = std::max<std::size_t>(1, tables / 20);
  const std::size_t related = tables - lonely;
  const std::size_t hubs = std::max<std::size_t>(1, related / 60);
  constexpr std::size_t kTiers = 5;
  // For 500 tables, 25 are lonely, 475 related and 7 of those hubs, so tiers 1 to 5 start at 7,
  // 100, 194, 287 and 381. Tier 6 gives 475, the end of the last tier.
  auto tier_start = [&](std::size_t tier) { return tier == 0 ? 0 : hubs + (related - hubs) * (tier - 1) / kTiers; };
  auto tier_of = [&](std::size_t t) {
    std::size_t tier = 0;
    while (tier < kTiers && t >= tier_start(tier + 1)) ++tier;
    return tier;
  };
  auto in_tier = [&](std::size_t tier) { return tier_start(tier) + pick(tier_start(tier + 1) - tier_start(tier)); };
  // The child must not be a hub, as nothing lies below tier 0; any_child ensures that by starting
  // after the hubs. Child 150 is in tier 2, so its parent comes from tables 0 to 99.
  auto below = [&](std::size_t child) { return pick(tier_start(tier_of(child))); };  // any lower tier
  auto any_child = [&] { return hubs + pick(related - hubs); };

  std::vector<FkSpec> specs;
  auto add = [&](std::size_t child, std::size_t parent) {
    auto& c = list[child];
    // Skips id at index 0 and spreads the keys over the other columns: the first key, to parent 3
    // from a table of 10 columns, uses 1 + 3 % 9 = 4.
    const std::size_t col = 1 + (specs.size() * 7 + parent) % (c.columns.size() - 1);
    specs.push_back({"fk_" + std::to_string(specs.size()),
                     c.name,
                     {c.columns[col].name},
                     list[parent].name,
                     {"id"},
                     "",
                     pick(2) ? "CASCADE" : "RESTRICT"});
  };
  // Chains through every tier: a tier-5 table down to a hub.
  while (specs.size() + kTiers <= foreign_keys / 5) {
    // Each pass adds five keys, one per step down, until a fifth of the total is used: 800 keys
    // give 160, or 32 chains.
    std::size_t child = in_tier(kTiers);
    for (std::size_t tier = kTiers; tier-- > 0;) {
      const std::size_t parent = in_tier(tier);
      add(child, parent);
      child = parent;
    }
  }
  while (specs.size() < foreign_keys) {
    // Of 100 rolls, 40 go to a hub, 4 to a mutual pair, 3 to a self reference, 4 to a repeat and
    // 49 to a lower tier. A pair needs room for two keys; with one left, its rolls fall through to
    // the self reference, so the total is met exactly.
    const std::size_t roll = pick(100);
    const std::size_t child = any_child();
    if (roll < 40) {
      add(child, pick(hubs));  // into a hub
    } else if (roll < 44 && specs.size() + 1 < foreign_keys) {
      const std::size_t other = any_child();
      add(child, other);  // mutual pair
      add(other, child);
    } else if (roll < 47) {
      add(child, child);  // self reference
    } else if (roll < 51 && !specs.empty()) {
      specs.push_back(specs[pick(specs.size())]);  // repeated pair
      specs.back().name = "fk_" + std::to_string(specs.size());
    } else {
      add(child, below(child));
    }
  }
  Schema s;
  // The table list is moved away here, so add can't be used after this. Sizes and edges are then
  // read from the model, which keeps their indices in step with it.
  s.model = ErdModel::build("bench", std::move(list), specs);
  for (const auto& t : s.model.tables) s.sizes.push_back(card_size(t));
  for (const auto& e : s.model.edges) s.edges.push_back({e.from, e.to});
  return s;
}

std::vector<Route> routes(const Schema& s, const std::vector<Point>& positions) {
  std::vector<Route> out;
  out.reserve(s.model.edges.size());
  for (const auto& e : s.model.edges) {
    const Rect a{positions[e.from].first, positions[e.from].second, s.sizes[e.from].first, s.sizes[e.from].second};
    const Rect b{positions[e.to].first, positions[e.to].second, s.sizes[e.to].first, s.sizes[e.to].second};
    // A key over several columns is drawn from its first column only.
    const float ya = anchor_y(s.model.tables[e.from], a.y, e.from_columns.empty() ? "" : e.from_columns.front());
    const float yb = anchor_y(s.model.tables[e.to], b.y, e.to_columns.empty() ? "" : e.to_columns.front());
    out.push_back(route(a, b, e.from == e.to, ya, yb, lane_for(e.to)));
  }
  return out;
}

// Length adds horizontal and vertical distance, so a route from (0,0) over (10,0) to (10,5) counts
// 15. Two routes that cross twice count twice, while segments that run along each other count as
// no crossing.
Score score(const std::vector<Route>& routes) {
  struct Seg {
    float fixed, lo, hi;
    std::size_t owner;
  };
  std::vector<Seg> horizontal, vertical;
  Score sc;
  for (std::size_t r = 0; r < routes.size(); ++r) {
    const auto& p = routes[r].points;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
      const auto [x1, y1] = p[i];
      const auto [x2, y2] = p[i + 1];
      sc.length += std::fabs(x2 - x1) + std::fabs(y2 - y1);
      // The comparison is exact, so a slanted segment adds to the length but enters neither list
      // and can't cross anything.
      if (y1 == y2 && x1 != x2) horizontal.push_back({y1, std::min(x1, x2), std::max(x1, x2), r});
      if (x1 == x2 && y1 != y2) vertical.push_back({x1, std::min(y1, y2), std::max(y1, y2), r});
    }
  }
  // Vertical segments by x, so each horizontal one scans only its x range.
  std::sort(vertical.begin(), vertical.end(), [](const Seg& a, const Seg& b) { return a.fixed < b.fixed; });
  for (const auto& h : horizontal) {
    // Starts at the first vertical strictly right of the segment's left end, and the loop stops
    // before its right end. With the strict tests on height, segments that only touch at an end or
    // corner don't count.
    auto it =
        std::upper_bound(vertical.begin(), vertical.end(), h.lo, [](float x, const Seg& v) { return x < v.fixed; });
    for (; it != vertical.end() && it->fixed < h.hi; ++it)
      if (it->owner != h.owner && it->lo < h.fixed && h.fixed < it->hi) ++sc.crossings;
  }
  return sc;
}

}  // namespace erd_bench
