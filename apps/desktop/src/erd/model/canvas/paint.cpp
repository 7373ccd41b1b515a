/*
 * Paints one frame of the diagram from back to front: background, grid, groups, relationship
 * lines, cards, notes, the label of one relationship, then the overlays. The layers share a
 * PaintCtx holding the zoom, the widened view and the set of marked columns, which the edge step
 * fills before the cards are painted. The edge step also hands its label back, so that it can be
 * drawn above cards and notes. Lines go through a surface layer whose key stands for their look
 * but not for the pan, so the surface may reuse them. FrameMemo tells whether a frame repeats the
 * one kept before.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

#include "erd/model/canvas/paint_ctx.hpp"
#include "erd/model/canvas/routes.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::erd::canvas {

namespace {

using tavix_core::erd::ErdEdge;

void paint_grid(PaintCtx& c) {
  const Frame& f = c.f;
  float step = grid_step(c.z);
  float w = c.bounds.w / c.z, h = c.bounds.h / c.z;
  // The dots grow with the zoom only between 0.6 and 1.2, which gives diameters from 1 to 1.92 px.
  float d = std::max(std::clamp(c.z, 0.6f, 1.2f) * 1.6f, 1.0f);
  Hsla dot = alpha(c.p().text(), c.dark ? 0.07f : 0.1f);
  // Starting at a multiple of the step ties the dots to the world, so they move with the pan.
  // Floor also rounds down for a negative pan: at -10 with a step of 24 the grid starts at -24,
  // not at 0.
  float y0 = std::floor(f.pan_y / step) * step, x0 = std::floor(f.pan_x / step) * step;
  int ny = 0, nx = 0;
  for (float y = y0; y < f.pan_y + h + step; y += step) ++ny;
  for (float x = x0; x < f.pan_x + w + step; x += step) ++nx;
  c.s.dots(c.wx(x0), c.wy(y0), step * c.z, nx, ny, d, dot);
}

void paint_groups(PaintCtx& c) {
  for (const auto& g : c.f.groups) {
    // Only the box is tested, not the name above it. That name rises at most 1.9 × 15 = 28.5 px,
    // within the 40 px by which the view is widened, so a box just below the window still shows
    // it.
    if (!c.in_view(g.rect.x, g.rect.y, g.rect.w, g.rect.h)) continue;
    RectF box{c.wx(g.rect.x), c.wy(g.rect.y), g.rect.w * c.z, g.rect.h * c.z};
    Quad q = rounded(box, 14 * c.z, alpha(g.color, 0.07f));
    q.border = alpha(g.color, 0.35f);
    q.border_w = 1;
    q.dashed = true;
    c.s.quad(q);
    if (c.z <= 0.15f) continue;
    float size = std::clamp(13 * c.z, 9.0f, 15.0f);
    Font font{Face::Semibold, size};
    float tw = c.s.text_width(g.name, font);
    // The pill ends 0.2 × size above the box: at zoom 1 it starts 24.7 px above and is 22.1 px
    // high.
    RectF pill{box.x, box.y - 1.9f * size, tw + 18, 1.7f * size};
    c.s.quad(rounded(pill, 0.85f * size, alpha(g.color, 0.16f)));
    c.s.text(g.name, font, g.color, pill.x + 9, pill.y, 1.7f * size);
  }
}

void line(Surface& s, Hsla color, float x1, float y1, float x2, float y2, float width) {
  Path p{x1, y1, {Path::Seg{false, 0, 0, x2, y2}}};
  s.stroke(p, color, width, false);
}

void circle(Surface& s, float cx, float cy, float r, Hsla color, Hsla fill, float width) {
  Quad q = rounded({cx - r, cy - r, 2 * r, 2 * r}, r, fill);
  q.border = color;
  q.border_w = std::max(width, 1.0f);
  s.quad(q);
}

/// One cardinality marker: its lines, or (`circles`) its circle, so that the
/// lines of many markers are drawn together before the circles.
void marker(Surface& s, int kind, Hsla color, Hsla fill, float x, float y, float d, float zoom, float width,
            bool circles) {
  // `d` is 1 or -1, the side of the point the marker extends to. Kind 0 is two bars, kind 1 a bar
  // and a circle, higher kinds a fork with a bar, joined from 3 on by a circle. At zoom 1 the
  // fork's lines start 6.5 px above and below the point and meet 11 px out, with the bar at 14 and
  // the circle's centre at 17.
  float z = std::clamp(zoom, 0.35f, 1.6f);
  auto bar = [&](float at) { line(s, color, x + at * d * z, y - 6 * z, x + at * d * z, y + 6 * z, width); };
  if (circles) {
    if (kind == 1)
      circle(s, x + 15.5f * d * z, y, 3.6f * z, color, fill, width);
    else if (kind >= 3)
      circle(s, x + 17 * d * z, y, 3.6f * z, color, fill, width);
    return;
  }
  if (kind == 0) {
    bar(7);
    bar(12);
  } else if (kind == 1) {
    bar(7);
  } else {
    line(s, color, x, y - 6.5f * z, x + 11 * d * z, y, width);
    line(s, color, x, y + 6.5f * z, x + 11 * d * z, y, width);
    bar(14);
  }
}

/// The world box of a route's points.
struct Box {
  float x0, y0, x1, y1;
};

// The route must have at least one point, as the first one seeds the box.
Box route_box(const tavix_core::erd::Route& route) {
  Box b{route.points[0].first, route.points[0].second, route.points[0].first, route.points[0].second};
  for (const auto& [x, y] : route.points)
    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
  return b;
}

struct EdgeDraw {
  // Indexes both the model's edges and the list of routes, which run in parallel.
  std::size_t index;
  bool lit;
  Hsla color;
  float width;
  bool dashed;
  Box box;
};

struct Label {
  std::size_t index;
  Hsla color;
  // A copy, because the label is painted after paint_edges has returned and its local routes are
  // gone.
  tavix_core::erd::Route route;
};

/// Whether the box [x0, x1] × [y0, y1] meets `r` widened by `pad`.
bool meets(const RectF& r, float pad, float x0, float y0, float x1, float y1) {
  // The comparisons are strict, so boxes that only touch do not meet, while a single point (x0 =
  // x1, y0 = y1) inside the widened rectangle does.
  return x0 < r.x + r.w + pad && r.x - pad < x1 && y0 < r.y + r.h + pad && r.y - pad < y1;
}

/// The parts of a path that meet `r` widened by `pad`, each as a path of its
/// own: the segments past it are left out (their caps and joins lie outside).
void clip_path(const Path& path, const RectF& r, float pad, std::vector<Path>& out) {
  float x = path.x0, y = path.y0;
  // True while the previous segment was kept. If segments 1, 2 and 4 of a path meet the rectangle,
  // the result is two paths: 1 with 2, and 4 alone.
  bool open = false;
  for (const auto& s : path.segs) {
    float x0 = std::min(x, s.x), x1 = std::max(x, s.x), y0 = std::min(y, s.y), y1 = std::max(y, s.y);
    // A curve stays within the hull of its end and control points, so a box around them all cannot
    // miss a visible part.
    if (s.curve || s.cubic)
      x0 = std::min(x0, s.cx), x1 = std::max(x1, s.cx), y0 = std::min(y0, s.cy), y1 = std::max(y1, s.cy);
    if (s.cubic) x0 = std::min(x0, s.c2x), x1 = std::max(x1, s.c2x), y0 = std::min(y0, s.c2y), y1 = std::max(y1, s.c2y);
    if (meets(r, pad, x0, y0, x1, y1)) {
      if (!open) out.push_back(Path{x, y, {}});
      out.back().segs.push_back(s);
      open = true;
    } else {
      open = false;
    }
    // Skipped segments move the current point too, since the next piece starts where they end.
    x = s.x, y = s.y;
  }
}

// A marker reaches 17 × 1.6 + 3.6 × 1.6 px past its point, a line its half width.
constexpr float kReach = 40;

/// Where the lines are drawn: in window coordinates, or (`placed`) with the
/// world's origin at (0, 0), the surface moving them to the window.
struct Place {
  const PaintCtx& c;
  bool placed = false;
  float x(float wx) const { return placed ? wx * c.z : c.wx(wx); }
  float y(float wy) const { return placed ? wy * c.z : c.wy(wy); }
};

/// Whether a route of world box `b` can show in `r` (drawn coordinates).
bool route_meets(const Place& at, const Box& b, const RectF& r) {
  return meets(r, kReach, at.x(b.x0), at.y(b.y0), at.x(b.x1 + 1), at.y(b.y1 + 1));
}

/// The relationship lines and markers that meet `part` (drawn coordinates),
/// drawn on `s`.
void draw_edges(const PaintCtx& c, Surface& s, const Place& at,
                const std::vector<std::optional<tavix_core::erd::Route>>& rs, const std::vector<EdgeDraw>& order,
                const RectF& part) {
  const auto& model = *c.f.model;
  // The markers of each part (not lit, lit) follow that part's paths, so
  // that its paths can be stroked together.
  struct Mark {
    int kind;
    Hsla color;
    float x, y, dir, width;
  };
  std::vector<Mark> markers;
  bool markers_lit = false;
  // Draws the collected markers in two passes, lines and then circles filled with the background
  // colour, and empties the list for the next group.
  auto draw_markers = [&] {
    for (bool circles : {false, true})
      for (const Mark& m : markers) marker(s, m.kind, m.color, c.p().bg_app(), m.x, m.y, m.dir, c.z, m.width, circles);
    markers.clear();
  };
  std::vector<std::pair<float, float>> pts;
  std::vector<Path> pieces;
  Path hair;
  for (const EdgeDraw& d : order) {
    const ErdEdge& e = model.edges[d.index];
    const auto& route = *rs[d.index];
    if (!route_meets(at, d.box, part)) continue;
    Hsla color = d.color;
    // Far out, a route is drawn as straight hairlines, without rounded corners, dashes or markers.
    if (c.far()) {
      // A thinner line is drawn lighter, as the surface strokes it.
      if (d.width < 1) color.a *= d.width;
      hair.x0 = at.x(route.points[0].first), hair.y0 = at.y(route.points[0].second);
      hair.segs.clear();
      for (std::size_t k = 1; k < route.points.size(); ++k)
        hair.segs.push_back({false, 0, 0, at.x(route.points[k].first), at.y(route.points[k].second)});
      s.hairlines(hair, color);
      continue;
    }
    pts.clear();
    for (const auto& [x, y] : route.points) pts.push_back({at.x(x), at.y(y)});
    Path path{pts[0].first, pts[0].second, {}};
    float rmax = 9 * std::clamp(c.z, 0.4f, 1.4f);
    for (std::size_t k = 1; k + 1 < pts.size(); ++k) {
      auto [ax, ay] = pts[k - 1];
      auto [bx, by] = pts[k];
      auto [cx, cy] = pts[k + 1];
      float d1 = std::hypot(bx - ax, by - ay), d2 = std::hypot(cx - bx, cy - by);
      // Half of each leg at most, so that the roundings of two neighbouring corners cannot
      // overlap: between corners 10 px apart the radius is at most 5, even where the zoom allows
      // 9.
      float r = std::min({rmax, d1 / 2, d2 / 2});
      // Besides keeping tiny corners sharp, this catches repeated points, whose leg length of 0
      // would be a divisor below.
      if (r < 0.5f) {
        path.segs.push_back({false, 0, 0, bx, by});
        continue;
      }
      // The line stops r before the corner, and a quadratic curve with the corner as control point
      // leads to the point r after it.
      path.segs.push_back({false, 0, 0, bx + (ax - bx) * r / d1, by + (ay - by) * r / d1});
      path.segs.push_back({true, bx, by, bx + (cx - bx) * r / d2, by + (cy - by) * r / d2});
    }
    path.segs.push_back({false, 0, 0, pts.back().first, pts.back().second});
    // Unlit edges come first in `order`, so this draws their markers before the first lit line,
    // which then lies above them.
    if (d.lit != markers_lit) draw_markers();
    markers_lit = d.lit;
    if (d.dashed) {
      // Whole: a part would start the dashes afresh.
      s.stroke(path, color, d.width, true);
    } else {
      pieces.clear();
      // The padding exceeds half the line's width, so a segment whose centre line runs just
      // outside the part still paints its edge into it.
      clip_path(path, part, d.width + 2, pieces);
      for (const Path& piece : pieces) s.stroke(piece, color, d.width, false);
    }
    if (c.z >= 0.2f) {
      // Inside this loop `at` is an end point already in drawn coordinates and hides the Place of
      // that name. The first entry is the `from` end, the second the `to` end.
      for (const auto& [kind, at, right] : {std::tuple{e.one_to_one ? 1 : 3, pts.front(), route.from_right},
                                            std::tuple{e.optional ? 1 : 0, pts.back(), route.to_right}})
        if (meets(part, kReach, at.first, at.second, at.first, at.second))
          markers.push_back({kind, color, at.first, at.second, right ? 1.0f : -1.0f, d.width});
    }
  }
  draw_markers();
}

// Needs the frame's model, geometry and visibility to be set, which paint checks. Works out each
// relationship's look, mixes it into the layer key, and then draws the lines in order.
void paint_edges(PaintCtx& c, std::optional<Label>& label) {
  const Frame& f = c.f;
  const auto& model = *f.model;
  const Rect view{c.l, c.t, c.r - c.l, c.b - c.t};
  // Owns the routes when there is no cache. `rs` refers either to this list or to the cache's own,
  // so neither is copied.
  std::vector<std::optional<tavix_core::erd::Route>> fresh;
  const auto& rs = f.route_cache ? f.route_cache->get(f.model, f.geoms, f.cards, f.visible, view)
                                 : (fresh = routes(model, *f.geoms, f.cards, *f.visible, view));
  const Hit& hv = f.hover;
  // The hovered column, when the pointer is on one: (table, column index).
  std::optional<std::pair<std::size_t, std::size_t>> hcol;
  // `rows` maps a shown row to its column index in the model. A hovered row past the end of that
  // list leaves `hcol` empty.
  if ((hv.kind == Hit::Kind::Column || hv.kind == Hit::Kind::Handle) && hv.index < f.geoms->size() &&
      hv.row < (*f.geoms)[hv.index].rows.size())
    hcol = {hv.index, (*f.geoms)[hv.index].rows[hv.row]};
  auto pointer_on = [&](std::size_t t) { return hv.on_table(t); };

  float normal_w = std::clamp(1.25f * c.z, 0.7f, 1.8f), lit_w = std::clamp(2.1f * c.z, 1.3f, 3.0f);
  // A hovered relationship takes the label from the selected one.
  std::optional<std::size_t> label_edge;
  if (hv.kind == Hit::Kind::Edge)
    label_edge = hv.index;
  else
    label_edge = f.selected_edge;

  // The layer's key: what the lines look like, but not where the view is.
  std::uint64_t key = f.route_cache ? f.route_cache->stamp() : 0;
  // The line widths follow from the zoom, and `dark` from the background colour, so neither needs
  // mixing in by itself. Anything new that changes how lines look must be mixed in, or a kept
  // layer could show the old look.
  mix_key(key, c.z);
  for (const Hsla& h : {c.p().accent(), c.p().text_muted(), c.p().text_dim(), c.p().bg_app(), c.p().success(),
                        c.p().warning(), c.p().danger()})
    mix_key(key, h);
  if (f.focus_set) {
    // The added 1 keeps an empty focus set, which dims every unlit line, distinct from having no
    // set.
    mix_key(key, static_cast<std::uint64_t>(f.focus_set->size()) + 1);
    for (std::size_t t : *f.focus_set) mix_key(key, static_cast<std::uint64_t>(t));
  }
  const bool statuses = f.overlay && !f.overlay->edges.empty();
  std::vector<EdgeDraw> order;
  for (std::size_t i = 0; i < model.edges.size(); ++i) {
    const ErdEdge& e = model.edges[i];
    bool marks = (hv.kind == Hit::Kind::Edge && hv.index == i) || f.selected_edge == i;
    if (!marks && hcol && hcol->first < model.tables.size()) {
      const auto& cname = model.tables[hcol->first].columns[hcol->second].name;
      if (e.from == hcol->first &&
          std::find(e.from_columns.begin(), e.from_columns.end(), cname) != e.from_columns.end())
        marks = true;
      if (e.to == hcol->first && std::find(e.to_columns.begin(), e.to_columns.end(), cname) != e.to_columns.end())
        marks = true;
    }
    // A relationship is lit when it is marked itself or when either of its tables is selected or
    // under the pointer. In the key, i × 8 leaves room for lit (4) and the status: a lit edge 5
    // mixes in 44 plus the status's number.
    bool lit = marks || f.selection.count(e.from) || f.selection.count(e.to) || pointer_on(e.from) || pointer_on(e.to);
    St st = statuses ? f.overlay->edge(model.tables[e.from].name, e.name) : St::None;
    // Every relationship's look, also of those the routes leave out this frame.
    if (lit || st != St::None) mix_key(key, static_cast<std::uint64_t>(i) * 8 + (lit ? 4 : 0) + static_cast<int>(st));
    // Must come after the key is mixed: which routes are missing can depend on the view, and the
    // key must not change with a pan.
    if (!rs[i]) continue;
    if (marks) {
      for (const auto& n : e.from_columns)
        if (auto k = model.tables[e.from].column(n)) c.marked.insert({e.from, *k});
      for (const auto& n : e.to_columns)
        if (auto k = model.tables[e.to].column(n)) c.marked.insert({e.to, *k});
    }
    Hsla color;
    float width;
    // A status decides the colour even on a lit line, which then shows as lit only by its width.
    if (st != St::None) {
      color = status_color(c.p(), st);
      width = lit ? lit_w : normal_w;
    } else if (lit) {
      color = c.p().accent();
      width = lit_w;
    } else {
      color = c.dark ? alpha(c.p().text_muted(), 0.55f) : alpha(c.p().text_dim(), 0.6f);
      width = normal_w;
    }
    // Lines with an end outside the focus set keep 0.15 of their opacity, for example 0.09 instead
    // of 0.6.
    if (!lit && f.focus_set && !(f.focus_set->count(e.from) && f.focus_set->count(e.to))) color = times(color, 0.15f);
    const Box box = route_box(*rs[i]);
    // A relationship whose route lies outside the window gets no label.
    if (label_edge == i && route_meets(Place{c}, box, c.bounds)) label = Label{i, color, *rs[i]};
    order.push_back({i, lit, color, width, st == St::Dropped, box});
  }
  // Lit lines go last so that they cover the others. The partition is stable, which keeps the
  // model's order within both groups, and draw_edges relies on the two groups being contiguous.
  std::stable_partition(order.begin(), order.end(), [](const EdgeDraw& d) { return !d.lit; });

  // Far-zoom hairlines are cheap, and fall on whole window pixels.
  if (c.far()) {
    draw_edges(c, c.s, Place{c}, rs, order, c.bounds);
    return;
  }
  // Kept from the frame whose routes hold every relationship on: frames that
  // move cards route afresh each time.
  const bool keep = f.route_cache && f.route_cache->whole();
  // The window position of the world's origin, so that a window x equals ox + world x × zoom. With
  // bounds.x 0, pan 100 and zoom 1.5, ox is -150: world 120 is drawn at 180 and lands at window
  // 30.
  const double ox = static_cast<double>(c.bounds.x) - static_cast<double>(f.pan_x) * c.z;
  const double oy = static_cast<double>(c.bounds.y) - static_cast<double>(f.pan_y) * c.z;
  const auto parts = c.s.begin_layer(key, c.bounds, ox, oy, keep);
  const Place at{c, parts.placed};
  c.s.draw_layer_parts(
      parts.rects.size(),
      [&](Surface& s, std::size_t k) {
        // A copy, moved from window to drawn coordinates when the surface places the layer. This
        // callback may run on several threads at once, so it only reads the shared context, routes
        // and order.
        RectF part = parts.rects[k];
        if (at.placed) part.x = static_cast<float>(part.x - ox), part.y = static_cast<float>(part.y - oy);
        draw_edges(c, s, at, rs, order, part);
      },
      // The texts the cards draw next are prepared while the lines draw.
      [&] { prepare_card_texts(c); });
  c.s.end_layer();
}

void paint_label(PaintCtx& c, const Label& label) {
  const auto& e = c.f.model->edges[label.index];
  Hsla color = label.color;
  const auto& pts = label.route.points;
  std::size_t n = pts.size();
  // The middle of the middle segment: with 4 points, between the second and the third. The route
  // needs at least two points.
  float mx = c.wx((pts[n / 2 - 1].first + pts[n / 2].first) / 2);
  float my = c.wy((pts[n / 2 - 1].second + pts[n / 2].second) / 2);
  std::string text = edge_label(e);
  Font font{Face::Regular, 11.5f};
  // Leaves 8 px on each side of the text. Label and font keep their size at every zoom.
  float w = c.s.text_width(text, font) + 16;
  Quad q = rounded({mx - w / 2, my - 12, w, 24}, 12, c.p().bg_elevated());
  q.border = color;
  q.border_w = 1;
  c.s.quad(q);
  c.s.text(text, font, c.p().text(), q.r.x + 8, q.r.y, 24);
}

}  // namespace

// Doubles the step from 24 until the dots are at least 16 px apart: at zoom 0.3, 24 gives 7.2 px
// and 48 gives 14.4, so the step is 96.
float grid_step(float zoom) {
  float step = 24;
  // The negated test catches NaN along with zero and negative zooms, for which doubling could
  // never reach a spacing of 16 px.
  if (!(zoom > 0)) return step;
  while (step * zoom < 16) step *= 2;
  return step;
}

// Gives texts such as "fk_a · N : 1 · ON DELETE CASCADE". The delete rule is left out when it is
// empty or RESTRICT in any letter case.
std::string edge_label(const ErdEdge& e) {
  std::string text =
      (e.name.empty() ? std::string("(new)") : e.name) + " \xC2\xB7 " + (e.one_to_one ? "1 : 1" : "N : 1");
  if (!e.on_delete.empty() && !tavix_core::chars::iequals(e.on_delete, "RESTRICT"))
    text += " \xC2\xB7 ON DELETE " + e.on_delete;
  return text;
}

// Joins the rectangles of the members' cards. Names without a table or card are skipped, and the
// result is empty when none remains.
std::optional<Rect> group_rect(const std::vector<std::string>& members, const tavix_core::erd::ErdModel& model,
                               const std::vector<Rect>& cards) {
  std::optional<Rect> box;
  for (const auto& name : members) {
    auto i = model.table(name);
    if (!i || *i >= cards.size()) continue;
    const Rect& r = cards[*i];
    if (!box) {
      box = r;
      continue;
    }
    float x = std::min(box->x, r.x), y = std::min(box->y, r.y);
    float rr = std::max(box->right(), r.right()), bb = std::max(box->bottom(), r.bottom());
    box = Rect{x, y, rr - x, bb - y};
  }
  if (!box) return std::nullopt;
  // Adds 22 on the left, right and bottom and 18 on top: a single card at (100, 100) of 200 × 80
  // gives (78, 82) with 244 × 120.
  return Rect{box->x - 22, box->y - 18, box->w + 44, box->h + 40};
}

void paint(Surface& s, RectF bounds, const Frame& f) {
  auto start = std::chrono::steady_clock::now();
  if (f.bounds_cell) *f.bounds_cell = bounds;
  PaintCtx c{f, s, bounds, 1, true, 0, 0, 0, 0, {}};
  c.z = f.zoom;
  c.dark = f.palette.bg_app().l < 0.5f;
  // The margin is 40 px at any zoom, here in world units: 80 at zoom 0.5. The zoom must not be
  // zero.
  float m = 40 / c.z;
  c.l = f.pan_x - m;
  c.t = f.pan_y - m;
  c.r = f.pan_x + bounds.w / c.z + m;
  c.b = f.pan_y + bounds.h / c.z + m;

  s.quad(rounded(bounds, 0, f.palette.bg_app()));
  paint_grid(c);
  paint_groups(c);
  std::optional<Label> label;
  if (f.model && f.geoms && f.visible) {
    // Lines come before cards so that the cards cover them, and so that the marked columns are
    // complete by then.
    paint_edges(c, label);
    paint_cards(c);
  }
  paint_notes(c);
  if (label) paint_label(c, *label);
  paint_overlays(c);

  auto end = std::chrono::steady_clock::now();
  note_paint_ms(f, end < start ? 0.0 : std::chrono::duration<double, std::milli>(end - start).count());
}

// Keeps a running average in which a new time counts 15 %: 10 ms followed by 20 ms gives 11.5. A
// stored 0 means no time yet, so the next one is taken as it is.
void note_paint_ms(const Frame& f, double ms) {
  if (f.paint_ms) *f.paint_ms = *f.paint_ms == 0 ? ms : 0.85 * *f.paint_ms + 0.15 * ms;
}

// Keeps the plain values by copy and the shared lists only weakly, dropping the copied pointers so
// that the memo does not keep a model or its routes alive.
void FrameMemo::keep(const Frame& f) {
  values_ = f;
  model_ = f.model, geoms_ = f.geoms, visible_ = f.visible, overlay_ = f.overlay, route_cache_ = f.route_cache;
  values_->model.reset(), values_->geoms.reset(), values_->visible.reset(), values_->overlay.reset();
  values_->route_cache.reset(), values_->bounds_cell.reset(), values_->paint_ms.reset();
}

void FrameMemo::clear() { values_.reset(); }

// The shared lists count as the same only if they are the same object, so a change made inside one
// goes unnoticed. The bounds cell and the paint time are not compared.
bool FrameMemo::same(const Frame& f) const {
  if (!values_) return false;
  const Frame& o = *values_;
  // Held weakly: a list that is gone never equals a new one at its address.
  auto held = [](const auto& weak, const auto& now) { return weak.lock() == now; };
  return held(model_, f.model) && held(geoms_, f.geoms) && held(visible_, f.visible) && held(overlay_, f.overlay) &&
         held(route_cache_, f.route_cache) && o.selected_edge == f.selected_edge && o.editing_note == f.editing_note &&
         o.hover == f.hover && o.cards == f.cards && o.groups == f.groups && o.notes == f.notes &&
         o.mono_font == f.mono_font && o.selection == f.selection && o.palette == f.palette && o.pan_x == f.pan_x &&
         o.pan_y == f.pan_y && o.focus_set == f.focus_set && o.marquee == f.marquee && o.link == f.link &&
         o.minimap == f.minimap && o.pointer == f.pointer && o.zoom == f.zoom && o.dragging == f.dragging &&
         o.designer == f.designer;
}

}  // namespace tavix::erd::canvas
