/*
 * Computes where to draw the boxes of a diagram from their sizes and the edges between them.
 * layout() cleans the edges, splits the nodes into connected groups, lets layout_members draw each
 * group of two or more, packs these drawings into rows with the largest first, and sets the
 * unconnected boxes in a grid below. place_new() works on its own: it takes the existing boxes as
 * fixed and stacks new ones in columns to their right. Positions are returned in the order of the
 * sizes passed in, and nothing is kept between calls.
 */
#include "tavix/erd/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout_internal.hpp"

namespace tavix_core::erd {

namespace {

// Drops edges that point outside the nodes or back to their own node. Sorting first is needed
// because unique() only removes equal neighbours; (0,1) and (1,0) both stay. Later steps rely on
// the sorted order.
std::vector<EdgePair> clean_edges(const std::vector<EdgePair>& edges, std::size_t n) {
  std::vector<EdgePair> out;
  out.reserve(edges.size());
  for (const auto& [a, b] : edges)
    if (a < n && b < n && a != b) out.push_back({a, b});
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Largest first; an area that cannot be compared counts as the smallest.
double area_key(const Placed& p) {
  const double a = static_cast<double>(p.width) * static_cast<double>(p.height);
  // A NaN would make ka != kb true and ka > kb false both ways round, which is no consistent order
  // for the sort.
  return std::isnan(a) ? -std::numeric_limits<double>::infinity() : a;
}

}  // namespace

std::vector<Point> layout(const std::vector<Size>& sizes, const std::vector<EdgePair>& edges, const LayoutGaps& gaps) {
  const std::size_t n = sizes.size();
  std::vector<Point> pos(n, {0.0f, 0.0f});
  if (n == 0) return pos;
  const auto cleaned = clean_edges(edges, n);

  // Undirected neighbours: each pair in both directions, in pair order.
  std::vector<EdgePair> both;
  both.reserve(cleaned.size() * 2);
  for (const auto& [a, b] : cleaned) {
    both.push_back({a, b});
    both.push_back({b, a});
  }
  const auto nbrs = grouped(
      n, both, [](const EdgePair& e) { return e.first; }, [](const EdgePair& e) { return e.second; });
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> component(n, kNone);
  std::vector<std::vector<std::size_t>> components;
  for (std::size_t s = 0; s < n; ++s) {
    if (component[s] != kNone) continue;
    const std::size_t id = components.size();
    std::vector<std::size_t> members{s};
    component[s] = id;
    // members is also the queue of a breadth-first search: it grows while it is read by index. A
    // node is marked when it is added, so it enters only once.
    for (std::size_t at = 0; at < members.size(); ++at)
      for (auto v : nbrs.of(members[at]))
        if (component[v] == kNone) {
          component[v] = id;
          members.push_back(v);
        }
    // In ascending order, front() is the smallest index, which breaks ties between drawings of
    // equal area, and local indices rise with the global ones.
    std::sort(members.begin(), members.end());
    components.push_back(std::move(members));
  }

  // Each component's edges, sliced once so that the per-component work stays
  // proportional to its own size.
  std::vector<std::vector<EdgePair>> edges_of(components.size());
  for (const auto& e : cleaned) edges_of[component[e.first]].push_back(e);  // stays sorted
  // Maps a node to its place within its own component. One array serves all components, because
  // each node belongs to exactly one.
  std::vector<std::size_t> local_of(n, kNone);
  for (const auto& members : components)
    for (std::size_t i = 0; i < members.size(); ++i) local_of[members[i]] = i;

  std::vector<Placed> placed;
  for (std::size_t c = 0; c < components.size(); ++c) {
    // Components of one node go into the grid at the bottom instead.
    if (components[c].size() < 2) continue;
    Placed p;
    p.members = components[c];
    p.local = layout_members(p.members, sizes, edges_of[c], local_of, gaps);
    for (std::size_t i = 0; i < p.members.size(); ++i) {
      p.width = std::max(p.width, p.local[i].first + sizes[p.members[i]].first);
      p.height = std::max(p.height, p.local[i].second + sizes[p.members[i]].second);
    }
    placed.push_back(std::move(p));
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    const double ka = area_key(a), kb = area_key(b);
    if (ka != kb) return ka > kb;
    return a.members.front() < b.members.front();
  });

  double area = 0;
  for (const auto& [w, h] : sizes) area += static_cast<double>(gaps.x_gap + w) * static_cast<double>(gaps.y_gap + h);
  // The row width aims at a drawing wider than high. Sixteen boxes that take 250 by 160 with their
  // gaps cover 640000, whose root is 800, so rows become 1280 wide. The loop below widens them to
  // the widest drawing, so each one fits a row.
  double row_w = std::max(std::sqrt(area) * 1.6, 800.0);
  for (const auto& p : placed) row_w = std::max(row_w, static_cast<double>(p.width));

  double cursor = 0, top = 0, row_h = 0;
  for (const auto& p : placed) {
    // The first drawing in a row is placed without a test, so no row stays empty. With rows of
    // 1280 and a gap of 80, widths 700 and 500 share a row, since 780 + 500 just fits, and the
    // next drawing starts a new one.
    if (cursor > 0 && cursor + p.width > row_w) {
      top += gaps.component_gap + row_h;
      cursor = 0;
      row_h = 0;
    }
    for (std::size_t i = 0; i < p.members.size(); ++i)
      pos[p.members[i]] = {static_cast<float>(cursor + p.local[i].first), static_cast<float>(top + p.local[i].second)};
    cursor += gaps.component_gap + p.width;
    row_h = std::max(row_h, static_cast<double>(p.height));
  }
  // Closes the last row. Without any connected drawing the grid starts at 0.
  if (!placed.empty()) top += gaps.component_gap + row_h;

  std::vector<std::size_t> singles;
  float widest = 0;
  for (const auto& members : components)
    if (members.size() == 1) {
      singles.push_back(members.front());
      widest = std::max(widest, sizes[members.front()].first);
    }
  std::sort(singles.begin(), singles.end());
  const double cell = widest + 0.6 * gaps.x_gap;
  const double fit = std::floor(row_w / cell);
  // A cell width of 0 makes fit infinite, and converting that to an integer is undefined. At least
  // one box per row also keeps the loop below moving, as per_row is its step.
  const std::size_t per_row = std::isfinite(fit) && fit >= 1 ? static_cast<std::size_t>(fit) : 1;
  for (std::size_t at = 0; at < singles.size(); at += per_row) {
    float tallest = 0;
    for (std::size_t k = 0; k < per_row && at + k < singles.size(); ++k) {
      const std::size_t t = singles[at + k];
      pos[t] = {static_cast<float>(cell * static_cast<double>(k)), static_cast<float>(top)};
      tallest = std::max(tallest, sizes[t].second);
    }
    top += gaps.y_gap + tallest;
  }
  return pos;
}

std::vector<Point> place_new(const std::vector<Rect>& existing, const std::vector<Size>& sizes,
                             const LayoutGaps& gaps) {
  float x = 0, top = 0, limit = 900;
  if (!existing.empty()) {
    float right = existing.front().right();
    float upper = existing.front().y, lower = existing.front().bottom();
    for (const auto& r : existing) {
      right = std::max(right, r.right());
      upper = std::min(upper, r.y);
      lower = std::max(lower, r.bottom());
    }
    x = right + gaps.layer_gap;
    top = upper;
    // New columns may be as long as the existing drawing is high, but get at least 900 to fill.
    limit = upper + std::max(lower - upper, 900.0f);
  }
  std::vector<Point> out;
  out.reserve(sizes.size());
  float y = top, column_w = 0;
  for (const auto& [w, h] : sizes) {
    // The test on y lets a box that is taller than the limit still stand alone at the top of a
    // column. From 0 with a limit of 900 and a gap of 40, heights 400 and 400 fit, while a third
    // box of 300 would start at 880 and goes into the next column.
    if (y > top && y + h > limit) {
      x += column_w + gaps.x_gap;
      y = top;
      column_w = 0;
    }
    out.push_back({x, y});
    y += gaps.y_gap + h;
    column_w = std::max(column_w, w);
  }
  return out;
}

}  // namespace tavix_core::erd
