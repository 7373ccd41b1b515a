#pragma once
// Shared by the layout's two files.

#include <cstddef>
#include <span>
#include <vector>

#include "tavix/erd/layout.hpp"

namespace tavix_core::erd {

// Lists of nodes per node in two flat arrays, so a large component costs a
// few allocations instead of several per node.
struct Lists {
  std::vector<std::size_t> start{0};
  std::vector<std::size_t> items;

  std::span<const std::size_t> of(std::size_t i) const { return {items.data() + start[i], start[i + 1] - start[i]}; }
  std::size_t size(std::size_t i) const { return start[i + 1] - start[i]; }
  std::size_t nodes() const { return start.size() - 1; }
  void close() { start.push_back(items.size()); }
};

// Lists from (owner, item) pairs; each list keeps the pairs' order.
template <class Pairs, class Owner, class Item>
Lists grouped(std::size_t n, const Pairs& pairs, Owner owner, Item item) {
  Lists out;
  out.start.assign(n + 1, 0);
  for (const auto& p : pairs) ++out.start[owner(p) + 1];
  for (std::size_t i = 0; i < n; ++i) out.start[i + 1] += out.start[i];
  out.items.resize(pairs.size());
  std::vector<std::size_t> at(out.start.begin(), out.start.end() - 1);
  for (const auto& p : pairs) out.items[at[owner(p)]++] = item(p);
  return out;
}

/// layout_component on a pre-sliced edge list (both ends members, sorted,
/// unique); local_of maps a table index of a member to its member position.
std::vector<Point> layout_members(const std::vector<std::size_t>& members, const std::vector<Size>& sizes,
                                  const std::vector<EdgePair>& edges, const std::vector<std::size_t>& local_of,
                                  const LayoutGaps& gaps);

}  // namespace tavix_core::erd
