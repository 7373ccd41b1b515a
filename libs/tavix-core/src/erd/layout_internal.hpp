#pragma once
// Shared by the layout's two files.

#include <vector>

#include "tavix/erd/layout.hpp"

namespace tavix_core::erd {

/// layout_component on a pre-sliced edge list (both ends members, sorted,
/// unique); local_of maps a table index of a member to its member position.
std::vector<Point> layout_members(const std::vector<std::size_t>& members, const std::vector<Size>& sizes,
                                  const std::vector<EdgePair>& edges, const std::vector<std::size_t>& local_of,
                                  const LayoutGaps& gaps);

}  // namespace tavix_core::erd
