// The layered drawing of one connected component.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "layout_internal.hpp"

namespace tavix_core::erd {

namespace {

using Nodes = std::vector<std::size_t>;

// A run of neighbouring boxes in a column that move together. sum / weight is the mean of the
// starts they want, each less its tight offset, and count says how many boxes the run covers.
struct Block {
  double sum;
  double weight;
  std::size_t count;
};

// Drops back edges found by an iterative depth-first search; returns the
// kept (acyclic) edges as (from, to) pairs in the order they were kept.
std::vector<std::pair<std::size_t, std::size_t>> remove_cycles(const Lists& succ) {
  const std::size_t n = succ.nodes();
  // kPath marks nodes on the path from the root to the current node, kDone those whose successors
  // have all been followed.
  enum : std::uint8_t { kNew, kPath, kDone };
  std::vector<std::uint8_t> state(n, kNew);
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next successor
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  kept.reserve(succ.items.size());
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root] != kNew) continue;
    state[root] = kPath;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto& [u, next] = stack.back();
      if (next == succ.size(u)) {
        state[u] = kDone;
        stack.pop_back();
        continue;
      }
      const std::size_t from = u;
      // next is advanced before the push below, because push_back may move the stack's storage and
      // leave u and next dangling.
      const std::size_t v = succ.of(u)[next++];
      // An edge back to a node on the path closes a cycle and is left out: of 0→1, 1→2, 2→0 the
      // last is dropped. An edge to a finished node cannot close one and is kept.
      if (state[v] == kPath) continue;
      kept.push_back({from, v});
      if (state[v] == kNew) {
        state[v] = kPath;
        stack.push_back({v, 0});
      }
    }
  }
  return kept;
}

// Nodes without successors get layer 0, and every other node one more than its highest successor:
// 0→1, 1→2 and 0→2 give the layers 2, 1, 0. The edges must be free of cycles, or the nodes on a
// cycle would never enter the queue.
std::vector<std::size_t> longest_path_layers(const Lists& d_succ, const Lists& d_pred) {
  const std::size_t n = d_succ.nodes();
  std::vector<std::size_t> layer(n, 0), remaining(n);
  std::vector<std::size_t> queue;  // first in, first out: read from `head`
  queue.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    remaining[i] = d_succ.size(i);
    if (remaining[i] == 0) queue.push_back(i);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t u = queue[head];
    for (auto p : d_pred.of(u)) {
      layer[p] = std::max(layer[p], layer[u] + 1);
      // A node is queued when its last successor has been handled, so its layer is final by the
      // time its own predecessors read it.
      if (--remaining[p] == 0) queue.push_back(p);
    }
  }
  // A sink moves next to its nearest referencing table.
  for (std::size_t i = 0; i < n; ++i) {
    // With a→b→c and a→d, the node d starts in layer 0 and moves to layer 1, next to a in layer 2.
    // Predecessors have successors themselves and are not moved by this loop, so the order of the
    // nodes does not matter. Nodes without any edge stay where they are.
    if (d_succ.size(i) != 0 || d_pred.size(i) == 0) continue;
    std::size_t lowest = std::numeric_limits<std::size_t>::max();
    for (auto p : d_pred.of(i)) lowest = std::min(lowest, layer[p]);
    layer[i] = lowest == 0 ? 0 : lowest - 1;
  }
  return layer;
}

// Gives each node the middle of its slot on a scale from 0 to 1, so that layers of different
// length can be compared. Four nodes get 0.125, 0.375, 0.625 and 0.875.
void relative_positions(const Nodes& order, std::vector<double>& rel) {
  const double k = static_cast<double>(std::max<std::size_t>(order.size(), 1));
  for (std::size_t i = 0; i < order.size(); ++i) rel[order[i]] = (static_cast<double>(i) + 0.5) / k;
}

// Each node's neighbours for which keep(node, neighbour) holds, in order.
template <class Keep>
Lists filtered(const Lists& nbrs, Keep keep) {
  Lists out;
  out.items.reserve(nbrs.items.size());
  for (std::size_t u = 0; u < nbrs.nodes(); ++u) {
    for (auto v : nbrs.of(u))
      if (keep(u, v)) out.items.push_back(v);
    // Ends the list of u even when nothing was kept, so that list numbers and node numbers stay in
    // step.
    out.close();
  }
  return out;
}

// Eight barycentre sweeps, alternately down and up the layers.
void order_layers(std::vector<Nodes>& layers, const std::vector<std::size_t>& layer, const Lists& all_nbrs) {
  // Only neighbours in the layers next to a node's own count.
  const auto nbrs = filtered(
      all_nbrs, [&](std::size_t u, std::size_t v) { return layer[v] + 1 == layer[u] || layer[v] == layer[u] + 1; });
  std::vector<double> rel(layer.size(), 0.0);
  for (const auto& l : layers) relative_positions(l, rel);
  if (layers.size() < 2) return;
  const std::size_t highest = layers.size() - 1;
  struct Key {
    double bary;
    std::size_t j;
    std::size_t node;
  };
  std::vector<Key> keys;
  for (int sweep = 0; sweep < 8; ++sweep) {
    for (std::size_t step = 0; step < highest; ++step) {
      // With four layers, even sweeps visit 1, 2, 3 and odd ones 2, 1, 0. The layer at which a
      // sweep starts is left as it is and serves as its reference.
      const std::size_t l = sweep % 2 == 0 ? step + 1 : highest - 1 - step;
      auto& nodes = layers[l];
      keys.clear();
      for (std::size_t j = 0; j < nodes.size(); ++j) {
        const std::size_t u = nodes[j];
        double sum = 0;
        std::size_t count = 0;
        for (auto v : nbrs.of(u)) {
          sum += rel[v];
          ++count;
        }
        // The mean covers neighbours on both sides. A node without any keeps its present place as
        // its key.
        double bary = count ? sum / static_cast<double>(count) : rel[u];
        if (std::isnan(bary)) bary = rel[u];  // keeps the order strict and weak
        keys.push_back({bary, j, u});
      }
      // (barycentre, index) is a strict total order, so this equals the
      // stable sort by barycentre without its buffer.
      std::sort(keys.begin(), keys.end(),
                [](const Key& a, const Key& b) { return a.bary < b.bary || (a.bary == b.bary && a.j < b.j); });
      for (std::size_t j = 0; j < nodes.size(); ++j) nodes[j] = keys[j].node;
      // Updated at once, so the next layer in this sweep already follows the new order.
      relative_positions(nodes, rel);
    }
  }
}

// Least-squares y values that keep the column's order and gaps: pool adjacent
// violators over target minus tight offset.
void align_column(const Nodes& column, const std::vector<Size>& size_of, const std::vector<double>& target, float y_gap,
                  std::vector<double>& y, std::vector<Block>& blocks, std::vector<double>& offset) {
  blocks.clear();
  offset.assign(column.size(), 0.0);
  // offset is where each box would start if the column were packed tightly from 0.
  for (std::size_t k = 1; k < column.size(); ++k) offset[k] = offset[k - 1] + size_of[column[k - 1]].second + y_gap;
  // Take heights of 100, a gap of 20 and the targets 0, 50, 300. Less the offsets 0, 120, 240 they
  // are 0, -70, 60. The first two are out of order and merge to a mean of -35, so the boxes land
  // at -35, 85 and 300.
  for (std::size_t k = 0; k < column.size(); ++k) {
    blocks.push_back({target[k] - offset[k], 1.0, 1});
    while (blocks.size() > 1) {
      auto& last = blocks.back();
      auto& prev = blocks[blocks.size() - 2];
      // Written as a negated comparison so that a NaN mean also ends the merging.
      if (!(prev.sum / prev.weight > last.sum / last.weight)) break;
      prev.sum += last.sum;
      prev.weight += last.weight;
      prev.count += last.count;
      blocks.pop_back();
    }
  }
  std::size_t k = 0;
  for (const auto& b : blocks) {
    // The means do not fall from one block to the next, so adding the offsets back keeps every box
    // at least y_gap below the one before it.
    const double mean = b.sum / b.weight;
    for (std::size_t i = 0; i < b.count; ++i, ++k) y[column[k]] = mean + offset[k];
  }
}

}  // namespace

// Draws one component: assign layers, order the nodes within them, split the layers into columns,
// then shift boxes towards their neighbours. members must be ascending, both ends of each edge
// must be members, and local_of must give their index in members. The result follows the order of
// members.
std::vector<Point> layout_members(const std::vector<std::size_t>& members, const std::vector<Size>& sizes,
                                  const std::vector<EdgePair>& edges, const std::vector<std::size_t>& local_of,
                                  const LayoutGaps& gaps) {
  const std::size_t n = members.size();
  std::vector<Size> size_of(n);
  for (std::size_t i = 0; i < n; ++i) size_of[i] = sizes[members[i]];

  // Edges come sorted by (child, parent), so both list kinds are ascending.
  const auto succ = grouped(
      n, edges, [&](const EdgePair& e) { return local_of[e.first]; },
      [&](const EdgePair& e) { return local_of[e.second]; });
  const auto pred = grouped(
      n, edges, [&](const EdgePair& e) { return local_of[e.second]; },
      [&](const EdgePair& e) { return local_of[e.first]; });

  std::vector<std::size_t> layer;
  {
    auto kept = remove_cycles(succ);
    // The search keeps edges in the order it visits them, so they are sorted again before they are
    // grouped.
    std::sort(kept.begin(), kept.end());
    using Kept = std::pair<std::size_t, std::size_t>;
    const auto d_succ = grouped(
        n, kept, [](const Kept& e) { return e.first; }, [](const Kept& e) { return e.second; });
    const auto d_pred = grouped(
        n, kept, [](const Kept& e) { return e.second; }, [](const Kept& e) { return e.first; });
    layer = longest_path_layers(d_succ, d_pred);
  }
  const std::size_t layer_count = n ? *std::max_element(layer.begin(), layer.end()) + 1 : 0;

  // Neighbours are taken from all edges, including those dropped to break cycles, so these still
  // draw their two boxes together.
  Lists nbrs;
  nbrs.items.reserve(succ.items.size() + pred.items.size());
  for (std::size_t i = 0; i < n; ++i) {
    // merge needs both lists ascending, which puts a neighbour that is linked in both directions
    // twice in a row. unique then removes the second, as it would count double in the averages.
    const auto from = nbrs.items.size();
    std::merge(succ.of(i).begin(), succ.of(i).end(), pred.of(i).begin(), pred.of(i).end(),
               std::back_inserter(nbrs.items));
    const auto end = std::unique(nbrs.items.begin() + static_cast<std::ptrdiff_t>(from), nbrs.items.end());
    nbrs.items.erase(std::remove(nbrs.items.begin() + static_cast<std::ptrdiff_t>(from), end, i), nbrs.items.end());
    nbrs.close();
  }

  // The node with the most edges, or the first of several. The search from it sets the starting
  // order within the layers, so that linked nodes begin close together before the sweeps.
  std::size_t hub = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (succ.size(i) + pred.size(i) > succ.size(hub) + pred.size(hub)) hub = i;
  std::vector<std::size_t> order;
  order.reserve(n);
  std::vector<bool> reached(n, false);
  if (n) {
    reached[hub] = true;
    order.push_back(hub);
    for (std::size_t at = 0; at < order.size(); ++at)
      for (auto v : nbrs.of(order[at]))
        if (!reached[v]) {
          reached[v] = true;
          order.push_back(v);
        }
    // Nodes that the search did not reach are added at the end; otherwise they would be missing
    // from the layers and columns.
    for (std::size_t i = 0; i < n; ++i)
      if (!reached[i]) order.push_back(i);
  }
  std::vector<Nodes> layers(layer_count);
  for (auto u : order) layers[layer[u]].push_back(u);
  order_layers(layers, layer, nbrs);

  // Tall layers wrap into several columns.
  double area = 0;
  float tallest = 0;
  for (const auto& [w, h] : size_of) {
    area += static_cast<double>(gaps.x_gap + w) * static_cast<double>(gaps.y_gap + h);
    tallest = std::max(tallest, h);
  }
  // A column may grow to 0.85 times the side of a square with the boxes' total area, but the limit
  // is never below 600 or the tallest box.
  const double wrap = std::max({std::sqrt(area) * 0.85, static_cast<double>(tallest), 600.0});
  std::vector<Nodes> columns;
  std::vector<std::size_t> column_layer;
  std::vector<double> column_height;
  std::vector<std::size_t> column_of(n, 0);
  for (std::size_t l = 0; l < layers.size(); ++l) {
    // Each layer opens a column of its own, so a column never holds nodes of two layers.
    bool open = false;
    for (auto u : layers[l]) {
      const double h = size_of[u].second;
      if (!open || !(column_height.back() + gaps.y_gap + h <= wrap)) {
        columns.emplace_back();
        column_layer.push_back(l);
        // Starting at minus one gap means the first box adds only its height. With a gap of 40,
        // heights 100 and 200 give 100 and then 340.
        column_height.push_back(-static_cast<double>(gaps.y_gap));
        open = true;
      }
      columns.back().push_back(u);
      column_height.back() += gaps.y_gap + h;
      column_of[u] = columns.size() - 1;
    }
  }

  std::vector<double> x(n, 0.0), y(n, 0.0);
  double cx = 0;
  double tallest_column = 0;
  for (auto h : column_height) tallest_column = std::max(tallest_column, h);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // Columns of the same layer stand closer or wider apart by x_gap, and a new layer begins after
    // layer_gap.
    if (c > 0) cx += column_layer[c] == column_layer[c - 1] ? gaps.x_gap : gaps.layer_gap;
    float widest = 0;
    // Centres each column against the tallest one, as a starting point for the sweeps below.
    double cy = (tallest_column - column_height[c]) * 0.5;
    for (auto u : columns[c]) {
      x[u] = cx;
      y[u] = cy;
      cy += size_of[u].second + gaps.y_gap;
      widest = std::max(widest, size_of[u].first);
    }
    cx += widest;
  }

  std::vector<double> target;
  std::vector<Block> blocks;
  std::vector<double> offset;
  // Neighbours in the same column are in neither list, as they cannot pull a box to the side being
  // looked at.
  const auto left_nbrs = filtered(nbrs, [&](std::size_t u, std::size_t v) { return column_of[v] < column_of[u]; });
  const auto right_nbrs = filtered(nbrs, [&](std::size_t u, std::size_t v) { return column_of[v] > column_of[u]; });
  for (int sweep = 0; sweep < 4; ++sweep) {
    const bool down = sweep % 2 == 0;
    const Lists& looked_at = down ? left_nbrs : right_nbrs;
    for (std::size_t step = 0; step < columns.size(); ++step) {
      // Even sweeps go from left to right and look at left neighbours, odd ones the other way
      // round. The columns looked at have thus already been moved in the same sweep.
      const std::size_t c = down ? step : columns.size() - 1 - step;
      const auto& column = columns[c];
      target.assign(column.size(), 0.0);
      for (std::size_t k = 0; k < column.size(); ++k) {
        const std::size_t u = column[k];
        double sum = 0;
        std::size_t count = 0;
        for (auto v : looked_at.of(u)) {
          sum += y[v] + size_of[v].second * 0.5;
          ++count;
        }
        // Aims the middle of the box at the mean of its neighbours' middles: for middles at 100
        // and 300 and a height of 80 the target is 200 - 40 = 160. Without neighbours on that side
        // the box wants to stay where it is.
        target[k] = count ? sum / static_cast<double>(count) - size_of[u].second * 0.5 : y[u];
      }
      align_column(column, size_of, target, gaps.y_gap, y, blocks, offset);
    }
  }

  // The sweeps can push boxes above 0, so everything is shifted to make the topmost start there. x
  // already begins at 0.
  double top = std::numeric_limits<double>::infinity();
  for (auto v : y) top = std::min(top, v);
  std::vector<Point> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = {static_cast<float>(x[i]), static_cast<float>(y[i] - top)};
  return out;
}

// Does the same for a caller that has no local_of at hand, building it from members and leaving
// out edges that do not join two of them. The edges keep their order, so cleaned must already be
// sorted.
std::vector<Point> layout_component(const std::vector<std::size_t>& members, const std::vector<Size>& sizes,
                                    const std::vector<EdgePair>& cleaned, const LayoutGaps& gaps) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> local_of(sizes.size(), kNone);
  for (std::size_t i = 0; i < members.size(); ++i) local_of[members[i]] = i;
  std::vector<EdgePair> inside;
  for (const auto& [a, b] : cleaned)
    if (a < sizes.size() && b < sizes.size() && local_of[a] != kNone && local_of[b] != kNone) inside.push_back({a, b});
  return layout_members(members, sizes, inside, local_of, gaps);
}

}  // namespace tavix_core::erd
