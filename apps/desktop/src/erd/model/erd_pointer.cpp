// What lies under the pointer on the diagram canvas, and what pressing,
// moving and releasing the mouse does there.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "erd/model/canvas/routes.hpp"
#include "erd/model/erd_tab.hpp"

namespace tavix::erd {

namespace {

bool inside(const canvas::RectF& r, canvas::Pt p) {
  return p.first >= r.x && p.first < r.x + r.w && p.second >= r.y && p.second < r.y + r.h;
}

/// Distance from a point to a polyline; infinite below two points.
float polyline_distance(const std::array<std::pair<float, float>, 4>& pts, canvas::Pt p) {
  // Stays the answer when there is no segment to measure, so hit() can compare it with its limit
  // without a special case.
  float best = std::numeric_limits<float>::infinity();
  if (pts.size() < 2) return best;
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    auto [ax, ay] = pts[k];
    auto [bx, by] = pts[k + 1];
    float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // t is the point's projection onto the segment, clamped so that a point past an end measures
    // to that end. For (0,0)-(10,0) and the point (12,0), 120 / 100 clamps to 1 and the distance
    // is 2. A segment of almost no length takes t = 0, which avoids dividing by zero.
    float t =
        len2 <= 1.1920929e-7f ? 0.0f : std::clamp(((p.first - ax) * dx + (p.second - ay) * dy) / len2, 0.0f, 1.0f);
    best = std::min(best, std::hypot(p.first - (ax + t * dx), p.second - (ay + t * dy)));
  }
  return best;
}

/// Rounds halves away from zero.
float whole(float v) { return std::round(v); }

}  // namespace

// Empty both without a focus and when the focused name is not in the model; hit() and export_set()
// read either case as no restriction.
std::optional<std::set<std::size_t>> ErdTab::focus_members() const {
  if (focus)
    if (auto i = model->table(*focus)) return model->neighbours(*i, depth);
  return std::nullopt;
}

// Tests run in a fixed order and the first match wins: minimap, notes, cards, edges, group titles.
// The minimap is compared in window coordinates, the rest in world coordinates.
Hit ErdTab::hit(canvas::Pt window) const {
  using K = Hit::Kind;
  if (canvas_bounds->w >= 500 && cards.size() >= 2 && inside(minimap_box(), window)) return {K::Minimap};
  auto [x, y] = world(window);
  auto members = focus_members();
  for (std::size_t n = saved.notes.size(); n-- > 0;) {
    const auto& note = saved.notes[n];
    if (x >= note.x && x <= note.x + std::max(note.w, 120.0f) && y >= note.y && y <= note.y + canvas::note_h(note))
      return {K::Note, n};
  }
  const auto& gs = *geoms;
  std::size_t n_cards = std::min(cards.size(), gs.size());
  // Walks backwards, like the notes above, so where two cards overlap the higher index is hit.
  for (std::size_t t = n_cards; t-- > 0;) {
    if (t < visible->size() && !(*visible)[t]) continue;
    const auto& r = cards[t];
    const auto& g = gs[t];
    // The link strip is tested before the card's own bounds because it reaches past the right edge
    // and also covers the card's last 4 units. It extends 12 window pixels down to zoom 0.5 and
    // then stays at 24 world units, which is 6 pixels at zoom 0.25.
    if (designer && (!members || members->count(t))) {
      float reach = 12 / std::max(zoom, 0.5f);
      if (x >= r.right() - 4 && x <= r.right() + reach)
        for (std::size_t j = 0; j < g.rows.size(); ++j) {
          float top = r.y + 34 + 22 * static_cast<float>(j);
          if (y >= top && y < top + 22) return {K::Handle, t, j};
        }
    }
    if (x < r.x || x > r.right() || y < r.y || y > r.bottom()) continue;
    float dy = y - r.y;
    if (dy < 34) return {K::Table, t};
    auto row = static_cast<std::size_t>(std::floor((dy - 34) / 22));
    if (row < g.rows.size()) return {K::Column, t, row};
    // Up to two 22-unit lines follow the rows: one when `hidden` is above zero, then the add row.
    // With both present the add row answers for `rest` from 22 to 44, otherwise from 0 to 22.
    float rest = dy - (34 + 22 * static_cast<float>(g.rows.size()));
    float offset = 0;
    if (g.hidden > 0) {
      if (rest < 22) return {g.overflow ? K::More : K::Table, t};
      offset = 22;
    }
    if (g.add_row && rest >= offset && rest < offset + 22) return {K::AddColumn, t};
    return {K::Table, t};
  }
  auto rs = canvas::routes(*model, gs, cards, *visible);
  std::optional<std::size_t> best;
  // Five window pixels in world units: 10 at zoom 0.5. The comparison below is strict, so of two
  // equally near edges the lower index stays.
  float best_d = 5 / zoom;
  for (std::size_t e = 0; e < rs.size(); ++e) {
    if (!rs[e]) continue;
    float d = polyline_distance(rs[e]->points, {x, y});
    if (d < best_d) {
      best_d = d;
      best = e;
    }
  }
  if (best) return {K::Edge, *best};
  for (std::size_t gi = 0; gi < saved.groups.size(); ++gi) {
    auto r = canvas::group_rect(saved.groups[gi].tables, *model, cards);
    if (!r) continue;
    // A group answers on a strip 26 units high above its rectangle and at most 260 wide; a press
    // in its empty interior falls through to the default hit.
    if (x >= r->x && x <= r->x + std::min(r->w, 260.0f) && y >= r->y - 26 && y <= r->y) return {K::Group, gi};
  }
  return {};
}

// Records where the selected cards stand at the press. drag_update() adds the offset to these
// origins, so rounding does not build up from move to move. Names without a model table or a card
// are skipped.
Drag ErdTab::tables_drag(canvas::Pt w) const {
  Drag d;
  d.kind = Drag::Kind::Tables;
  d.start = w;
  for (const auto& name : selection)
    if (auto i = model->table(name); i && *i < cards.size()) d.tables.push_back({*i, {cards[*i].x, cards[*i].y}});
  return d;
}

void ErdTab::on_down(const Press& p) {
  using K = Hit::Kind;
  menu.reset();
  commit_inline();
  focus_request = KeyPlace::Tab;
  canvas::Pt at{p.x, p.y};
  // Comes before hit(), so it pans whatever lies below. A pan keeps its start in window
  // coordinates because panning shifts the world under the pointer; table, note and marquee drags
  // keep theirs in world coordinates.
  if (p.button == Press::Button::Middle || space_down) {
    drag = Drag{};
    drag.kind = Drag::Kind::Pan;
    drag.start = at;
    drag.origin = {pan_x, pan_y};
    redraw();
    return;
  }
  Hit h = hit(at);
  canvas::Pt w = world(at);
  bool twice = p.clicks >= 2;
  switch (h.kind) {
    case K::Canvas:
      selected_edge.reset();
      if (twice && designer) {
        designer_new_table(w);
        break;
      }
      drag = Drag{};
      drag.kind = p.shift ? Drag::Kind::Marquee : Drag::Kind::Pan;
      if (p.shift) {
        drag.start = drag.current = w;
      } else {
        drag.start = at;
        drag.origin = {pan_x, pan_y};
      }
      break;
    case K::Table:
    case K::Column: {
      const std::string name = model->tables[h.index].name;
      if (twice) {
        drag = Drag{};
        if (!designer) {
          set_focus(focus == name ? std::nullopt : std::optional<std::string>(name));
        } else if (h.kind == K::Table) {
          start_inline({EditTarget::Kind::Table, 0, name, {}, false});
        } else {
          // `rows` maps displayed rows to column indices, so the hit row has to go through it.
          // With a card at x = 300 and type_x = 120, a double-click from 416 on edits the type,
          // and one left of that the name.
          const auto& g = (*geoms)[h.index];
          const std::string& col = model->tables[h.index].columns[g.rows[h.row]].name;
          bool on_type = w.first >= cards[h.index].x + g.type_x - 4;
          start_inline({on_type ? EditTarget::Kind::ColumnType : EditTarget::Kind::ColumnName, 0, name, col, false});
        }
        break;
      }
      auto it = std::find(selection.begin(), selection.end(), name);
      // Shift toggles the table. A plain press on a table already selected leaves the selection
      // alone, so several can be dragged together; tables_drag() reads the selection and has to
      // run after this.
      if (p.shift) {
        if (it != selection.end())
          selection.erase(it);
        else
          selection.push_back(name);
      } else if (it == selection.end()) {
        selection = {name};
      }
      selected_edge.reset();
      drag = tables_drag(w);
      notify(app::tab_event::SelectionChanged{});
      break;
    }
    case K::More: {
      const std::string& name = model->tables[h.index].name;
      if (!expanded.erase(name)) expanded.insert(name);
      needs_layout = true;
      break;
    }
    case K::AddColumn:
      designer_add_column(model->tables[h.index].name);
      break;
    case K::Handle:
      drag = Drag{};
      drag.kind = Drag::Kind::Link;
      drag.source_table = h.index;
      drag.source_column = (*geoms)[h.index].rows[h.row];
      drag.current = w;
      break;
    case K::Edge:
      selected_edge = h.index;
      selection.clear();
      if (twice) jump_to(model->tables[model->edges[h.index].to].name, true);
      break;
    case K::Group:
      if (twice) {
        start_inline({EditTarget::Kind::Group, h.index, {}, {}, false});
        break;
      }
      selection = saved.groups[h.index].tables;
      drag = tables_drag(w);
      break;
    case K::Note:
      drag = Drag{};
      drag.kind = Drag::Kind::Note;
      drag.note = h.index;
      drag.start = w;
      drag.origin = {saved.notes[h.index].x, saved.notes[h.index].y};
      if (twice) {
        start_inline({EditTarget::Kind::Note, h.index, {}, {}, false});
        return;
      }
      break;
    case K::Minimap:
      minimap_centre(at);
      drag = Drag{};
      drag.kind = Drag::Kind::Minimap;
      break;
  }
  redraw();
}

void ErdTab::on_hover(canvas::Pt window) {
  if (drag.kind != Drag::Kind::None) return;
  pointer = window;
  Hit h = hit(window);
  if (!(h == hover)) {
    hover = h;
    redraw();
  } else if (zoom < 0.3f) {
    redraw();
  }
}

void ErdTab::hover_exit() {
  hover = Hit{};
  pointer.reset();
  redraw();
}

void ErdTab::drag_update(canvas::Pt window) {
  using D = Drag::Kind;
  pointer = window;
  canvas::Pt w = world(window);
  switch (drag.kind) {
    case D::None:
      return;
    case D::Pan: {
      float dx = window.first - drag.start.first, dy = window.second - drag.start.second;
      // The pan follows from the first pixel; `moved` decides whether the release counts as a
      // click. Dividing by zoom keeps the content under the pointer: 100 pixels at zoom 0.5 are
      // 200 world units.
      if (std::abs(dx) + std::abs(dy) > 3) drag.moved = true;
      pan_x = drag.origin.first - dx / zoom;
      pan_y = drag.origin.second - dy / zoom;
      // A running animation would overwrite the pan at the next render.
      anim.reset();
      break;
    }
    case D::Tables: {
      float dx = w.first - drag.start.first, dy = w.second - drag.start.second;
      // World offsets times zoom give window pixels, so the cards stay put for the first 3 pixels
      // at whatever zoom. Once moved, they follow even back near the start.
      if (!drag.moved && zoom * (std::abs(dx) + std::abs(dy)) < 3) return;
      drag.moved = true;
      for (const auto& [t, o] : drag.tables)
        if (t < cards.size()) {
          cards[t].x = whole(o.first + dx);
          cards[t].y = whole(o.second + dy);
        }
      break;
    }
    case D::Note:
      if (drag.note >= saved.notes.size()) return;
      saved.notes[drag.note].x = drag.origin.first + (w.first - drag.start.first);
      saved.notes[drag.note].y = drag.origin.second + (w.second - drag.start.second);
      break;
    case D::Marquee:
      drag.current = w;
      break;
    case D::Minimap:
      minimap_centre(window);
      break;
    case D::Link: {
      drag.current = w;
      Hit h = hit(window);
      drag.target_table.reset();
      drag.target_column.reset();
      using K = Hit::Kind;
      // The source card's own header is no target, yet its column rows are, which permits a
      // relation from a table to itself.
      if ((h.kind == K::Table || h.kind == K::More || h.kind == K::AddColumn) && h.index != drag.source_table) {
        drag.target_table = h.index;
      } else if (h.kind == K::Column || h.kind == K::Handle) {
        drag.target_table = h.index;
        drag.target_column = (*geoms)[h.index].rows[h.row];
      }
      break;
    }
  }
  redraw();
}

void ErdTab::drag_end() {
  using D = Drag::Kind;
  // The member is reset before the work below, so the calls made from here see no drag in
  // progress.
  Drag d = std::move(drag);
  drag = Drag{};
  switch (d.kind) {
    case D::None:
    case D::Minimap:
      break;
    case D::Pan:
      if (d.moved) {
        persist();
      } else {
        selection.clear();
        notify(app::tab_event::SelectionChanged{});
      }
      break;
    case D::Tables:
      if (!d.moved) break;
      for (const auto& [t, o] : d.tables) {
        if (t >= cards.size() || t >= model->tables.size()) continue;
        // Positions changed in focus mode go to focus_positions and are not persisted here.
        // Outside it they go to `saved`, and `manual` makes layout_pass() keep them even when the
        // detail level changes.
        auto& slot = focus ? focus_positions[model->tables[t].name] : saved.positions[model->tables[t].name];
        slot = {cards[t].x, cards[t].y};
      }
      if (!focus) {
        saved.manual = true;
        persist();
      }
      break;
    case D::Note:
      persist();
      break;
    case D::Marquee: {
      float x0 = std::min(d.start.first, d.current.first), x1 = std::max(d.start.first, d.current.first);
      float y0 = std::min(d.start.second, d.current.second), y1 = std::max(d.start.second, d.current.second);
      selection.clear();
      for (std::size_t t = 0; t < cards.size() && t < model->tables.size(); ++t) {
        if (t < visible->size() && !(*visible)[t]) continue;
        const auto& r = cards[t];
        // Both overlaps must be above zero, so a card that merely touches the frame is left out. A
        // frame without width or height selects nothing, hence a shift-click on empty canvas
        // clears the selection.
        if (std::min(r.right(), x1) - std::max(r.x, x0) > 0 && std::min(r.bottom(), y1) - std::max(r.y, y0) > 0)
          selection.push_back(model->tables[t].name);
      }
      break;
    }
    case D::Link:
      if (d.target_table) designer_link(d.source_table, d.source_column, *d.target_table, d.target_column);
      break;
  }
  redraw();
}

Cursor ErdTab::cursor() const {
  if (drag.kind == Drag::Kind::Pan || space_down) return Cursor::OpenHand;
  if (drag.kind == Drag::Kind::Link || hover.kind == Hit::Kind::Handle) return Cursor::Crosshair;
  if (hover.kind != Hit::Kind::Canvas) return Cursor::PointingHand;
  return Cursor::Arrow;
}

}  // namespace tavix::erd
