#pragma once
// A seeded schema for the diagram benchmarks: hubs, chains, mutual and self
// references, repeated pairs, a few unrelated tables, 3 to 30 columns per
// table, and card sizes and anchors by the card rules at detail "all" (text
// widths estimated per character, since there is no text system here).

#include <cstdint>
#include <string>
#include <vector>

#include "tavix/erd/layout.hpp"
#include "tavix/erd/model.hpp"
#include "tavix/erd/route.hpp"

namespace erd_bench {

/// A generated diagram: the model, one card size per table, and the
/// (child, parent) pairs of its relationships in model order.
struct Schema {
  tavix_core::erd::ErdModel model;
  std::vector<tavix_core::erd::Size> sizes;
  std::vector<tavix_core::erd::EdgePair> edges;
};

/// The same schema for the same arguments on every run.
Schema generate(std::size_t tables, std::size_t foreign_keys, std::uint32_t seed);

/// The card's size at detail "all": at most 12 rows shown when it has 17 or
/// more columns, then the "+{} more" row.
tavix_core::erd::Size card_size(const tavix_core::erd::ErdTable& table);

/// The y at which a connector meets the card at `top` for that column: the
/// centre of its row, of the "+{} more" row when the column is cut, else of
/// the header.
float anchor_y(const tavix_core::erd::ErdTable& table, float top, const std::string& column);

/// Every relationship routed between the cards at `positions`, with the lane
/// of its parent table.
std::vector<tavix_core::erd::Route> routes(const Schema& s, const std::vector<tavix_core::erd::Point>& positions);

/// Crossings between different routes' segments and the routes' total length.
struct Score {
  std::uint64_t crossings = 0;
  double length = 0;
};
Score score(const std::vector<tavix_core::erd::Route>& routes);

}  // namespace erd_bench
