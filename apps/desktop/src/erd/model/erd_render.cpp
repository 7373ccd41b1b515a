// The per-render steps of the diagram tab: layout pass, deferred view
// requests, animation, pending export, and the painter's frame.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "erd/model/erd_tab.hpp"
#include "tavix/erd/layout.hpp"

namespace tavix::erd {

namespace {

double ms_since(Clock::time_point start, Clock::time_point end) {
  return end < start ? 0.0 : std::chrono::duration<double, std::milli>(end - start).count();
}

/// Writes each table's position under its name, `order` listing the tables
/// by name (names unique): the map is walked once, its nodes kept when it
/// holds exactly these names.
void store_positions(std::map<std::string, std::pair<float, float>>& positions,
                     const std::vector<tavix_core::erd::ErdTable>& tables, const std::vector<std::size_t>& order,
                     const std::vector<tavix_core::erd::Point>& pos) {
  bool same = positions.size() == order.size();
  auto it = positions.begin();
  // The map iterates by ascending name and `order` is sorted the same way, so comparing both in
  // step is enough. The size test above keeps `it` from running past the end.
  for (std::size_t k = 0; same && k < order.size(); ++k, ++it) same = it->first == tables[order[k]].name;
  if (same) {
    it = positions.begin();
    for (std::size_t i : order) (it++)->second = pos[i];
    return;
  }
  positions.clear();
  for (std::size_t i : order) positions.emplace_hint(positions.end(), tables[i].name, pos[i]);
}

}  // namespace

// Fills `geoms` with one entry per model table, in model order, from which layout_pass() takes the
// card sizes. A fresh vector is published instead of editing the old one, so a frame already
// handed out keeps the geometry it was built with.
void ErdTab::measure_cards() {
  auto start = env_.now();
  CardInputs in;
  in.detail = detail;
  in.designer = designer != nullptr;
  in.expanded = &expanded;
  in.stats = &table_stats;
  in.overlay = overlay.get();
  in.colors = &saved.colors;
  TextWidth tw = [this](const std::string& text, std::uint8_t kind) { return text_w(text, kind); };
  const auto& tables = model->tables;
  // The per-table widths are tied by index to one model object. rebuild() makes a new one, and the
  // weak reference notices that without keeping the old model alive.
  if (widths_model.lock() != model) {
    table_widths.assign(tables.size(), TableWidths{});
    widths_model = model;
    name_order.resize(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) name_order[i] = i;
    std::sort(name_order.begin(), name_order.end(),
              [&](std::size_t a, std::size_t b) { return tables[a].name < tables[b].name; });
    // Tables b, a, c give the order 1, 0, 2. After sorting, equal names are neighbours; a
    // duplicate empties the list, and the size mismatch then sends layout_pass() to the path that
    // does not need unique names.
    for (std::size_t k = 1; k < name_order.size(); ++k)
      if (tables[name_order[k - 1]].name == tables[name_order[k]].name) {
        name_order.clear();
        break;
      }
  }
  auto list = std::make_shared<std::vector<CardGeom>>();
  list->reserve(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) list->push_back(card_geom(tables[i], in, tw, table_widths[i]));
  geoms = std::move(list);
  measure_ms = ms_since(start, env_.now());
}

// Measures the cards, settles their positions and rebuilds `cards` in model order. Positions are
// the stored ones, the stored ones plus places for new tables, or a complete new layout.
void ErdTab::layout_pass() {
  if (!needs_layout || !catalog) return;
  measure_cards();
  const auto& tables = model->tables;
  const auto& gs = *geoms;
  // Without tables there is nothing to arrange: keep the stored positions
  // (a transiently empty catalog must not wipe them) and write nothing.
  std::vector<tavix_core::erd::Point> laid;
  if (!tables.empty()) {
    std::size_t stored = 0;
    for (const auto& t : tables) stored += saved.positions.count(t.name);
    // Stored positions stay if at least one table has one, no layout was forced, and they were
    // made for the present detail level or arranged by hand. A change of detail thus rearranges an
    // untouched diagram but not one the user has moved.
    bool reuse = !saved.positions.empty() && stored >= 1 && !force_layout &&
                 (saved.detail == detail_text(detail) || saved.manual);
    tavix_core::erd::LayoutGaps gaps = tavix_core::erd::LayoutGaps::full();
    // With 8 of 10 tables stored, those 8 are passed as existing rectangles and the other 2 as
    // bare sizes; placed[k] belongs to table fresh[k].
    if (reuse && stored < tables.size()) {
      std::vector<tavix_core::erd::Rect> existing;
      std::vector<tavix_core::erd::Size> sizes;
      std::vector<std::size_t> fresh;
      for (std::size_t i = 0; i < tables.size(); ++i) {
        auto it = saved.positions.find(tables[i].name);
        if (it != saved.positions.end()) {
          existing.push_back({it->second.first, it->second.second, gs[i].width, gs[i].height});
        } else {
          sizes.push_back({gs[i].width, gs[i].height});
          fresh.push_back(i);
        }
      }
      auto placed = tavix_core::erd::place_new(existing, sizes, gaps);
      for (std::size_t k = 0; k < fresh.size() && k < placed.size(); ++k)
        saved.positions[tables[fresh[k]].name] = placed[k];
    } else if (!reuse) {
      auto start = env_.now();
      std::vector<tavix_core::erd::Size> sizes;
      sizes.reserve(tables.size());
      for (const auto& g : gs) sizes.push_back({g.width, g.height});
      std::vector<tavix_core::erd::EdgePair> pairs;
      pairs.reserve(model->edges.size());
      for (const auto& e : model->edges) pairs.push_back({e.from, e.to});
      auto pos = tavix_core::erd::layout(sizes, pairs, gaps);
      layout_ms = ms_since(start, env_.now());
      // The quick path needs one position per table and unique names. Otherwise `laid` stays empty
      // and the cards read their places back from the map, where the later of two equal names
      // wins.
      if (pos.size() == tables.size() && name_order.size() == tables.size()) {
        store_positions(saved.positions, tables, name_order, pos);
        laid = std::move(pos);
      } else {
        saved.positions.clear();
        for (std::size_t i = 0; i < tables.size() && i < pos.size(); ++i) saved.positions[tables[i].name] = pos[i];
      }
      saved.detail = std::string(detail_text(detail));
      saved.manual = false;
      force_layout = false;
      persist();
    }
  }
  cards.clear();
  cards.reserve(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // This pass's layout, else the stored position, else the origin.
    tavix_core::erd::Point at{0, 0};
    if (!laid.empty()) {
      at = laid[i];
    } else if (auto it = saved.positions.find(tables[i].name); it != saved.positions.end()) {
      at = it->second;
    }
    cards.push_back({at.first, at.second, gs[i].width, gs[i].height});
  }
  needs_layout = false;
  // The focus layout is laid out again from scratch.
  apply_iso();
  if (!dev_logged && dev("TAVIX_DEV_ERD")) {
    dev_logged = true;
    std::fprintf(stderr, "[erd] %zu tables, %zu edges: measure %.1f ms, layout %.1f ms\n", tables.size(),
                 model->edges.size(), measure_ms, layout_ms);
  }
}

// Carries out a jump or a fit once the canvas has a width; until then it asks for another frame,
// provided there are cards. A pending jump goes first and leaves fit_pending as it was.
void ErdTab::deferred_view() {
  float w = canvas_bounds->w;
  if (w <= 0) {
    if (!cards.empty() && env_.request_frame) env_.request_frame();
    return;
  }
  if (cards.empty()) return;
  // A pending jump waits for the viewport operations.
  if (pending_jump) {
    std::string name = std::move(*pending_jump);
    pending_jump.reset();
    jump_to(name, false);
    return;
  }
  if (!fit_pending) return;
  fit_pending = false;
  auto b = content_bounds();
  if (!b) return;
  w = canvas_bounds->w;
  float h = canvas_bounds->h;
  if (w <= 0) {
    fit_pending = true;
    return;
  }
  // Leaves 48 pixels free on either side. A 1096 by 896 canvas with 2000 by 800 content gives
  // min(0.5, 1) = 0.5. The cap of 1 keeps small diagrams from being magnified, and the floor also
  // catches canvases under 96 pixels, where the quotient is negative.
  float z = std::min((w - 96) / b->w, (h - 96) / b->h);
  z = std::clamp(z, 0.04f, 1.0f);
  zoom = z;
  // Pan is the world coordinate at the canvas's left edge. In that example, with b->x = 0, it
  // becomes 1000 - 1096 = -96, which puts the content 48 pixels in.
  pan_x = b->x + b->w / 2 - w * 0.5f / z;
  pan_y = b->y + b->h / 2 - h * 0.5f / z;
}

void ErdTab::animate() {
  if (!anim) return;
  auto now = env_.now();
  double elapsed = now < anim->start ? 0.0 : std::chrono::duration<double>(now - anim->start).count();
  double t = anim->seconds > 0 ? std::min(elapsed / anim->seconds, 1.0) : 1.0;
  // Eases out: halfway in time, e is already 0.875. Zoom runs on a log scale so that equal steps
  // of e change it by equal ratios; between 1 and 0.25, e = 0.5 gives 0.5, not 0.625.
  double e = 1 - std::pow(1 - t, 3);
  zoom = static_cast<float>(std::exp(std::log(anim->z0) + (std::log(anim->z1) - std::log(anim->z0)) * e));
  pan_x = static_cast<float>(anim->x0 + (anim->x1 - anim->x0) * e);
  pan_y = static_cast<float>(anim->y0 + (anim->y1 - anim->y0) * e);
  if (t >= 1) {
    anim.reset();
    persist();
  } else if (env_.request_frame) {
    env_.request_frame();
  }
}

void ErdTab::take_export() {
  // The request stays pending until there are cards, a canvas width and no animation, so the
  // export does not catch the view halfway through a move.
  if (!pending_export || cards.empty() || canvas_bounds->w <= 0 || anim) return;
  std::string name = std::move(*pending_export);
  pending_export.reset();
  bool png = name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
  export_file(png, name);
}

void ErdTab::export_file(bool png, std::optional<std::string> path) {
  if (env_.export_file) env_.export_file(std::move(path), png);
}

// No value stands for the whole diagram. An empty set is something else: a focus or filter that
// leaves nothing to show.
std::optional<std::set<std::size_t>> ErdTab::export_set() const {
  auto shown = [this](std::size_t i) { return i >= visible->size() || (*visible)[i]; };
  std::set<std::size_t> out;
  if (auto members = focus_members()) {
    for (std::size_t i : *members)
      if (i < model->tables.size() && shown(i)) out.insert(i);
    return out;
  }
  if (std::all_of(visible->begin(), visible->end(), [](bool v) { return v; })) return std::nullopt;
  for (std::size_t i = 0; i < model->tables.size(); ++i)
    if (shown(i)) out.insert(i);
  return out;
}

canvas::Frame ErdTab::frame(const theme::Ui& ui) const {
  canvas::Frame f;
  f.selected_edge = selected_edge;
  if (inline_edit && inline_edit->target.kind == EditTarget::Kind::Note) f.editing_note = inline_edit->target.index;
  f.hover = hover;
  f.cards = cards;
  for (const auto& g : saved.groups)
    if (auto r = canvas::group_rect(g.tables, *model, cards))
      f.groups.push_back({*r, theme::parse_hex(g.color), g.name});
  f.notes = saved.notes;
  f.mono_font = ui.mono;
  f.palette = ui.palette;
  f.model = model;
  f.geoms = geoms;
  f.visible = visible;
  f.overlay = overlay;
  f.bounds_cell = canvas_bounds;
  f.paint_ms = paint_ms;
  f.route_cache = route_cache;
  for (const auto& name : selection)
    if (auto i = model->table(name)) f.selection.insert(*i);
  if (focus)
    if (auto i = model->table(*focus)) f.focus_set = model->neighbours(*i, depth);
  f.pointer = pointer;
  if (drag.kind == Drag::Kind::Link && drag.source_table < cards.size() && drag.source_table < geoms->size()) {
    const auto& r = cards[drag.source_table];
    const auto& rows = (*geoms)[drag.source_table].rows;
    auto at = std::find(rows.begin(), rows.end(), drag.source_column);
    // The preview line starts at the middle of the source row: row 2 gives 34 + 44 + 11 = 89 below
    // the card's top. A source column that is not displayed falls back to row 0.
    float j = at == rows.end() ? 0.0f : static_cast<float>(at - rows.begin());
    f.link = canvas::LinkPreview{
        {r.right(), r.y + 34 + 22 * j + 11}, drag.current, drag.target_table, drag.target_column, drag.source_table};
  }
  if (drag.kind == Drag::Kind::Marquee) {
    auto [ax, ay] = drag.start;
    auto [bx, by] = drag.current;
    f.marquee = canvas::Rect{std::min(ax, bx), std::min(ay, by), std::abs(ax - bx), std::abs(ay - by)};
  }
  if (auto m = minimap_map()) f.minimap = std::pair{minimap_box(), *m};
  f.pan_x = pan_x;
  f.pan_y = pan_y;
  f.zoom = zoom;
  f.dragging = drag.kind != Drag::Kind::None;
  f.designer = designer != nullptr;
  return f;
}

canvas::Frame ErdTab::render(const theme::Ui& ui) {
  if (ui.mono != mono) {
    // Widths measured in the old family no longer fit: measure again.
    mono = ui.mono;
    // The cache key holds text and kind but not the font family, so old entries would be taken for
    // the new font.
    text_widths.clear();
    widths_model.reset();  // the per-table widths too, at the next measure
    needs_layout = true;
  }
  // The order matters: fits and jumps need the cards from layout_pass(), and take_export() comes
  // after animate() so that it can go ahead in the very render that ends an animation.
  layout_pass();
  deferred_view();
  animate();
  take_export();
  if (pending_link) {
    auto [from, column, to, to_column] = *pending_link;
    pending_link.reset();
    designer_link(from, column, to, to_column);
  }
  return frame(ui);
}

}  // namespace tavix::erd
