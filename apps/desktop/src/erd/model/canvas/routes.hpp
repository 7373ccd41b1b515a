#pragma once
// The canvas half of connector routing: which card rows the connectors meet
// and the lane of each parent table. Painting, export and hit testing all
// route through here.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "erd/model/card_geom.hpp"
#include "tavix/erd/model.hpp"
#include "tavix/erd/route.hpp"

namespace tavix::erd::canvas {

using tavix_core::erd::Rect;
using tavix_core::erd::Route;

/// The y at which a connector meets card `t` for `column` (ASCII case
/// ignored): its row's centre, the overflow row's when it is cut off, else
/// the header's. `t` must index all three lists.
float anchor(const std::vector<tavix_core::erd::ErdTable>& tables, const std::vector<CardGeom>& geoms,
             const std::vector<Rect>& cards, std::size_t t, std::string_view column);

/// One route per model relationship, none where an end has no card or is
/// hidden (an index beyond `visible` counts as shown), and with `view` (world
/// units) none either where the route cannot meet it: a route stays within
/// its two cards' box widened by its clearance and lane.
std::vector<std::optional<Route>> routes(const tavix_core::erd::ErdModel& model, const std::vector<CardGeom>& geoms,
                                         const std::vector<Rect>& cards, const std::vector<bool>& visible,
                                         std::optional<Rect> view = std::nullopt);

}  // namespace tavix::erd::canvas
