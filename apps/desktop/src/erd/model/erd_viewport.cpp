// The diagram tab's camera: zoom about a point, fit, jump to a table, the
// minimap's geometry, wheel and pinch, and the key map.

#include <algorithm>
#include <cmath>

#include "erd/model/erd_tab.hpp"

namespace tavix::erd {

namespace {

constexpr float kMinZoom = 0.04f, kMaxZoom = 2.5f;

// The smallest rectangle holding both: the near corner takes the minima, and the size is measured
// from it to the larger far edges. Spans 0..10 and 30..50 give x 0 and width 50, so the gap
// between them is covered too.
canvas::Rect unite(const canvas::Rect& a, const canvas::Rect& b) {
  float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

}  // namespace

// `pan_x` and `pan_y` are the world point at the canvas's top left corner. With pan 100, zoom 2
// and a point 50 pixels into the canvas, the result is 125.
canvas::Pt ErdTab::world(canvas::Pt window) const {
  return {pan_x + (window.first - canvas_bounds->x) / zoom, pan_y + (window.second - canvas_bounds->y) / zoom};
}

void ErdTab::zoom_at(std::optional<canvas::Pt> anchor, float factor) {
  const auto& b = *canvas_bounds;
  float ax = anchor ? anchor->first - b.x : b.w * 0.5f;
  float ay = anchor ? anchor->second - b.y : b.h * 0.5f;
  float z = std::clamp(zoom * factor, kMinZoom, kMaxZoom);
  // NaN passes through the clamp; falling back to the current zoom makes both pan changes below
  // zero instead of spoiling the view.
  if (!(z == z)) z = zoom;
  // Keeps the world point under the anchor in place. With pan 0, an anchor at 100 and zoom going
  // from 1 to 2, pan becomes 50, and 50 + 100 / 2 is still 100. The old `zoom` is needed here, so
  // it is assigned last.
  pan_x += ax / zoom - ax / z;
  pan_y += ay / zoom - ay / z;
  zoom = z;
  anim.reset();
}

void ErdTab::fit() {
  auto b = content_bounds();
  if (!b) return;
  float w = canvas_bounds->w, h = canvas_bounds->h;
  // Before the canvas has a width there is nothing to fit into, so the request is kept as a flag.
  if (w <= 0) {
    fit_pending = true;
    return;
  }
  // Leaves 48 pixels free on each side and never enlarges past 1. Content of 2000 by 800 in a
  // canvas of 1096 by 896 gives min(0.5, 1) = 0.5.
  float z = std::clamp(std::min((w - 96) / b->w, (h - 96) / b->h), kMinZoom, 1.0f);
  anim =
      ViewAnim{env_.now(), pan_x, pan_y, zoom, b->x + b->w / 2 - w * 0.5f / z, b->y + b->h / 2 - h * 0.5f / z, z, 0.28};
}

void ErdTab::jump_to(const std::string& name, bool animate) {
  auto i = model->table(name);
  if (!i) return;
  // The table is in the model but has no card yet, so the name is kept for a later jump.
  if (*i >= cards.size()) {
    pending_jump = name;
    return;
  }
  selection = {name};
  // In the focus view the jump moves the focus as well. The main positions come back before the
  // new neighbourhood is laid out, and the card is read only afterwards because these calls can
  // move it.
  if (focus && *focus != name) {
    restore_main();
    focus = name;
    apply_iso();
  }
  float w = canvas_bounds->w, h = canvas_bounds->h;
  if (w <= 0) {
    pending_jump = name;
    return;
  }
  canvas::Rect r = cards[*i];
  float z, cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  if (!focus) {
    z = std::clamp(zoom, 0.85f, 1.2f);
  } else {
    canvas::Rect u = r;
    for (std::size_t m : model->neighbours(*i, depth))
      if (m < cards.size()) u = unite(u, cards[m]);
    z = std::clamp(std::min((w - 96) / u.w, (h - 96) / u.h), 0.5f, 1.0f);
    // Above the floor the whole neighbourhood fits, so it is centred. At the floor it may not fit,
    // and the view stays centred on the table itself.
    if (z > 0.5f) {
      cx = u.x + u.w / 2;
      cy = u.y + u.h / 2;
    }
  }
  float px = cx - w * 0.5f / z, py = cy - h * 0.5f / z;
  if (animate) {
    anim = ViewAnim{env_.now(), pan_x, pan_y, zoom, px, py, z, 0.28};
  } else {
    anim.reset();
    pan_x = px;
    pan_y = py;
    zoom = z;
  }
}

canvas::RectF ErdTab::minimap_box() const {
  const auto& b = *canvas_bounds;
  return {b.x + b.w - 214, b.y + b.h - 180, 200, 136};
}

std::optional<canvas::MinimapMap> ErdTab::minimap_map() const {
  if (canvas_bounds->w < 500 || cards.size() < 2) return std::nullopt;
  std::optional<canvas::Rect> all;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // A card without a visibility flag counts as visible.
    if (i < visible->size() && !(*visible)[i]) continue;
    all = all ? unite(*all, cards[i]) : cards[i];
  }
  if (!all) return std::nullopt;
  canvas::MinimapMap m;
  m.bx = all->x - 80;
  m.by = all->y - 80;
  m.bw = all->w + 160;
  m.bh = all->h + 160;
  // The box is 200 by 136 with 6 pixels of inset, leaving 188 by 124. A world area of 1880 by 620
  // gives min(0.1, 0.2) = 0.1, and the 62 pixels left over vertically are split evenly by `oy`.
  m.scale = std::min(188 / m.bw, 124 / m.bh);
  canvas::RectF box = minimap_box();
  m.ox = box.x + 6 + (188 - m.bw * m.scale) * 0.5f;
  m.oy = box.y + 6 + (124 - m.bh * m.scale) * 0.5f;
  return m;
}

void ErdTab::minimap_centre(canvas::Pt p) {
  auto m = minimap_map();
  if (!m) return;
  // Undoes the minimap's mapping to get the world point, then steps back half a canvas, in world
  // units, to the corner that pan stands for.
  pan_x = m->bx + (p.first - m->ox) / m->scale - canvas_bounds->w * 0.5f / zoom;
  pan_y = m->by + (p.second - m->oy) / m->scale - canvas_bounds->h * 0.5f / zoom;
  anim.reset();
}

void ErdTab::on_wheel(canvas::Pt at, float dx, float dy, bool cmd) {
  if (cmd) {
    // The exponential makes equal turns up and down cancel out. A `dy` of 100 gives about 1.82;
    // from about 116 the factor stays at 2.
    float factor = std::clamp(static_cast<float>(std::exp(dy * 0.006)), 0.5f, 2.0f);
    zoom_at(at, factor);
  } else if (std::isfinite(dx) && std::isfinite(dy)) {
    pan_x -= dx / zoom;
    pan_y -= dy / zoom;
  }
  anim.reset();
  menu.reset();
  redraw();
}

void ErdTab::on_pinch(canvas::Pt at, float delta) {
  float factor = std::clamp(1 + delta, 0.5f, 2.0f);
  if (!(factor == factor)) return;
  zoom_at(at, factor);
  redraw();
}

bool ErdTab::on_key(const KeyPress& k, KeyPlace place) {
  // Escape works from any focus place and undoes one layer per press, the first that applies in
  // this order; the focus view is left only when nothing lies above it. Keyboard focus then
  // returns to the tab.
  if (k.key == "escape") {
    if (menu) {
      menu.reset();
    } else if (inline_edit) {
      inline_edit.reset();
    } else if (designer && designer->popover_open()) {
      designer->close_popover();
    } else if (drag.kind == Drag::Kind::Link) {
      drag = Drag{};
    } else if (!focus) {
      selection.clear();
      selected_edge.reset();
    } else {
      set_focus(std::nullopt);
    }
    focus_request = KeyPlace::Tab;
    redraw();
    return true;
  }
  // The keys below belong to the canvas; in a text field they stay unhandled so that they can be
  // typed.
  if (place != KeyPlace::Tab) return false;
  if (k.cmd) {
    if (k.key != "f") return false;
    focus_request = KeyPlace::Search;
    return true;
  }
  if (k.ctrl || k.alt) return false;
  const std::string& key = k.key;
  if (key == "+" || key == "=") {
    zoom_at(std::nullopt, 1.25f);
  } else if (key == "-") {
    zoom_at(std::nullopt, 0.8f);
  } else if (key == "0") {
    zoom_at(std::nullopt, 1 / zoom);
  } else if (key == "1" || key == "2") {
    depth = key == "1" ? 1 : 2;
    // Setting the same focus again applies the new depth to the neighbourhood.
    if (focus) set_focus(focus);
  } else if (key == "f") {
    fit();
  } else if (key == "l") {
    // Only marks the work; the layout and the fit happen in a later render.
    needs_layout = true;
    force_layout = true;
    fit_pending = true;
  } else if (key == "space") {
    space_down = true;
  } else if (key == "delete" || key == "backspace") {
    if (!designer) return false;
    // The stored index may lie past the edges of the current model, hence the bounds test. Without
    // a usable edge the key still counts as handled in designer mode.
    if (selected_edge && *selected_edge < model->edges.size()) {
      const auto& e = model->edges[*selected_edge];
      designer_drop_fk(model->tables[e.from].name, e.name);
    }
  } else {
    return false;
  }
  redraw();
  return true;
}

// Takes no focus place, so the flag clears even if focus moved to a field while space was held.
void ErdTab::key_up(const std::string& key) {
  if (key != "space") return;
  space_down = false;
  redraw();
}

void ErdTab::designer_new_table(canvas::Pt p) {
  if (designer) designer->new_table(*this, p.first, p.second);
}

void ErdTab::designer_add_column(const std::string& table) {
  if (designer) designer->add_column(*this, table);
}

void ErdTab::designer_link(std::size_t source_table, std::size_t source_column, std::size_t target_table,
                           std::optional<std::size_t> target_column) {
  if (designer) designer->link(*this, source_table, source_column, target_table, target_column);
}

void ErdTab::designer_drop_fk(const std::string& table, const std::string& constraint) {
  if (designer) designer->drop_fk(*this, table, constraint);
}

}  // namespace tavix::erd
