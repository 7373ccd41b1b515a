/*
 * Works out where each relationship's line runs between its two cards and keeps the result between
 * frames. RouteCache::get calls routes, which asks anchor for the height at both ends. The list
 * runs parallel to the model's edges, with an empty entry where no line is drawn.
 */
#include "erd/model/canvas/routes.hpp"

#include <algorithm>
#include <atomic>

namespace tavix::erd::canvas {

float anchor(const std::vector<tavix_core::erd::ErdTable>& tables, const std::vector<CardGeom>& geoms,
             const std::vector<Rect>& cards, std::size_t t, std::string_view column) {
  float top = cards[t].y;
  auto c = tables[t].column(column);
  if (!c) return top + 17;
  const CardGeom& g = geoms[t];
  auto it = std::find(g.rows.begin(), g.rows.end(), *c);
  // Rows are 22 high below a header of 34, and 11 is half a row: the third row's centre is 44 + 34
  // + 11 = 89 below the card's top.
  if (it != g.rows.end()) return top + (22.0f * static_cast<float>(it - g.rows.begin()) + 34) + 11;
  if (g.hidden > 0 && g.overflow) return top + (22.0f * static_cast<float>(g.rows.size()) + 34) + 11;
  return top + 17;
}

std::vector<std::optional<Route>> routes(const tavix_core::erd::ErdModel& model, const std::vector<CardGeom>& geoms,
                                         const std::vector<Rect>& cards, const std::vector<bool>& visible,
                                         std::optional<Rect> view) {
  // Past the clearance (22), a self loop's 6 and the widest lane (27), with room to spare.
  constexpr float kReachX = 80, kReachY = 40;
  auto may_show = [&](const Rect& a, const Rect& b) {
    if (!view) return true;
    const float l = std::min(a.x, b.x) - kReachX, r = std::max(a.right(), b.right()) + kReachX;
    const float t = std::min(a.y, b.y) - kReachY, btm = std::max(a.bottom(), b.bottom()) + kReachY;
    return l < view->right() && view->x < r && t < view->bottom() && view->y < btm;
  };
  std::vector<std::optional<Route>> out;
  out.reserve(model.edges.size());
  auto shown = [&](std::size_t i) { return i >= visible.size() || visible[i]; };
  // The shortest list sets the limit, so an index below n is valid in all three.
  std::size_t n = std::min({cards.size(), geoms.size(), model.tables.size()});
  for (const auto& e : model.edges) {
    if (e.from >= n || e.to >= n || !shown(e.from) || !shown(e.to) || !may_show(cards[e.from], cards[e.to])) {
      out.emplace_back();
      continue;
    }
    std::string_view fc = e.from_columns.empty() ? std::string_view() : e.from_columns.front();
    std::string_view tc = e.to_columns.empty() ? std::string_view() : e.to_columns.front();
    float ya = anchor(model.tables, geoms, cards, e.from, fc);
    float yb = anchor(model.tables, geoms, cards, e.to, tc);
    out.emplace_back(
        tavix_core::erd::route(cards[e.from], cards[e.to], e.from == e.to, ya, yb, tavix_core::erd::lane_for(e.to)));
  }
  return out;
}

const std::vector<std::optional<Route>>& RouteCache::get(const std::shared_ptr<const tavix_core::erd::ErdModel>& model,
                                                         const std::shared_ptr<const std::vector<CardGeom>>& geoms,
                                                         const std::vector<Rect>& cards,
                                                         const std::shared_ptr<const std::vector<bool>>& visible,
                                                         Rect view) {
  // Lists are compared by address, cards by value. The cache holds the lists, so a new one cannot
  // reuse an old address.
  const bool same = model == model_ && geoms == geoms_ && visible == visible_ && cards == cards_;
  if (same && whole_) return routes_;
  model_ = model;
  geoms_ = geoms;
  visible_ = visible;
  if (!same) {
    cards_ = cards;
    // Unique across caches: the surfaces' layers key on it.
    static std::atomic<std::uint64_t> next{0};
    stamp_ = ++next;
  }
  // A first frame with new inputs routes only what may meet the view. A second with the same
  // inputs routes everything and sets this, and from the third on the kept list is returned above.
  // The stamp stays the same throughout.
  whole_ = same;
  routes_ = routes(*model, *geoms, cards, *visible, same ? std::nullopt : std::optional<Rect>(view));
  return routes_;
}

}  // namespace tavix::erd::canvas
