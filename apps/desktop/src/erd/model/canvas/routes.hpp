#pragma once
// The canvas half of connector routing: which card rows the connectors meet
// and the lane of each parent table. Painting, export and hit testing all
// route through here.

#include <cstddef>
#include <cstdint>
#include <memory>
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

/// The routes of the last frames, kept while the model, the geometry, the
/// visibility and the card rectangles stay the same: a frame whose inputs
/// repeat routes every relationship once, and later frames (pans and zooms
/// included) reuse them. Frames whose cards move (a drag) route as `routes`
/// does with their view. One thread at a time.
class RouteCache {
 public:
  /// The routes for these inputs: all of them, or none where a route cannot
  /// meet `view` (as `routes`).
  const std::vector<std::optional<Route>>& get(const std::shared_ptr<const tavix_core::erd::ErdModel>& model,
                                               const std::shared_ptr<const std::vector<CardGeom>>& geoms,
                                               const std::vector<Rect>& cards,
                                               const std::shared_ptr<const std::vector<bool>>& visible, Rect view);
  /// Changes whenever the inputs of `get` change; no two caches share one.
  std::uint64_t stamp() const { return stamp_; }
  /// The last routes hold every relationship.
  bool whole() const { return whole_; }

 private:
  std::uint64_t stamp_ = 0;
  std::shared_ptr<const tavix_core::erd::ErdModel> model_;
  std::shared_ptr<const std::vector<CardGeom>> geoms_;
  std::shared_ptr<const std::vector<bool>> visible_;
  std::vector<Rect> cards_;
  /// The routes hold every relationship, not only those meeting a view.
  bool whole_ = false;
  std::vector<std::optional<Route>> routes_;
};

}  // namespace tavix::erd::canvas
