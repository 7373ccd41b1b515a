// The table cards: frame, header, column rows and the rows below them.

#include <algorithm>
#include <cmath>

#include "erd/model/canvas/paint_ctx.hpp"

namespace tavix::erd::canvas {

namespace {

constexpr Hsla kKeyAmber{0.1199f, 0.7668f, 0.5627f, 1};
constexpr float kDim = 0.28f;

struct Card {
  std::size_t i;
  float sx, sy, sw, sh;
  bool dimmed, selected, hovered;
  St st;
};

Hsla dim(Hsla c, bool dimmed) { return dimmed ? times(c, kDim) : c; }

// The card's border colour, and its width in pixels in `b`.
Hsla card_border(const PaintCtx& c, const Card& k, float& b) {
  const auto& p = c.p();
  if (k.selected) return b = 1.6f, p.accent();
  if (k.st != St::None) return b = 1.6f, status_color(p, k.st);
  Hsla border = p.border_strong();
  if (!k.hovered) border.a = c.dark ? 1.0f : 0.9f;
  b = 1;
  return border;
}

void card_frame(PaintCtx& c, const Card& k, const CardGeom& g, float& b) {
  const auto& p = c.p();
  float z = c.z;
  if (z > 0.3f && !k.dimmed) {
    float a = c.dark ? 0.35f : (k.selected ? 0.16f : 0.08f);
    c.s.shadow({k.sx, k.sy, k.sw, k.sh}, 8 * z, Hsla{0, 0, 0, a}, 2 * z, k.selected ? 16 * z : 8 * z,
               p.bg_elevated().a >= 1);
  }
  Hsla border = card_border(c, k, b);
  Quad body = rounded({k.sx, k.sy, k.sw, k.sh}, 8 * z, dim(p.bg_elevated(), k.dimmed));
  body.border = dim(border, k.dimmed);
  body.border_w = b;
  body.dashed = k.st == St::New;
  c.s.quad(body);
  float rt = std::max(8 * z - b, 0.0f);
  Quad tint{{k.sx + b, k.sy + b, k.sw - 2 * b, 34 * z - b},       rt,           rt, 0,    0,
            dim(alpha(g.color, c.dark ? 0.2f : 0.13f), k.dimmed), {0, 0, 0, 0}, 0,  false};
  c.s.quad(tint);
  // The top band of the tint's shape in the card colour: a quad of the
  // band's height with the corners it can hold (no clip: clips are costly).
  float band = std::clamp(3 * z, 1.5f, 4.0f);
  float br = std::min(rt, band);
  c.s.quad(
      Quad{{k.sx + b, k.sy + b, k.sw - 2 * b, band}, br, br, 0, 0, dim(g.color, k.dimmed), {0, 0, 0, 0}, 0, false});
  c.s.quad(rounded({k.sx + b, k.sy + 34 * z, k.sw - 2 * b, 1}, 0, alpha(p.border(), k.dimmed ? 0.196f : 0.7f)));
}

// The fonts of a card's texts at zoom z: drawn with these, and prepared
// ahead with the same.
Font title_font(float z) { return {Face::Semibold, std::clamp(13 * z, 6.0f, 16.0f)}; }
Font badge_font(float z) { return {Face::Mono, 10.5f * z}; }
Font column_font(bool pk, float z) { return {pk ? Face::Semibold : Face::Regular, 12 * z}; }
Font type_font(float z) { return {Face::Mono, 11 * z}; }

void card_header(PaintCtx& c, const Card& k, const CardGeom& g, const tavix_core::erd::ErdTable& table) {
  const auto& p = c.p();
  float z = c.z;
  if (34 * z < 9) return;
  c.s.icon(g.is_view ? "eye" : "table", {k.sx + 10 * z, k.sy + 11 * z, 14 * z, 14 * z},
           dim(g.is_view ? p.sql_keyword() : g.color, k.dimmed));
  const Font title = title_font(z);
  float title_w = c.s.text_width(table.name, title);
  // Clipped only when it does not fit: clips cost more than the text.
  bool cut = title_w > std::max(k.sw - 41 * z, 0.0f);
  if (cut) c.s.push_clip({k.sx + 31 * z, k.sy, std::max(k.sw - 41 * z, 0.0f), 34 * z});
  c.s.text(table.name, title, dim(k.st == St::Dropped ? p.danger() : p.text(), k.dimmed), k.sx + 31 * z, k.sy + z,
           34 * z);
  if (cut) c.s.pop_clip();
  if (k.st == St::New || k.st == St::Changed) {
    std::string word = k.st == St::New ? "NEW" : "CHANGED";
    Hsla sc = status_color(p, k.st);
    Font f{Face::Semibold, 9.5f * z};
    float w = c.s.text_width(word, f) + 10 * z;
    RectF pill{k.sx + k.sw - 10 * z - w, k.sy + 10 * z, w, 16 * z};
    c.s.quad(rounded(pill, 4 * z, alpha(sc, 0.16f)));
    c.s.text(word, f, sc, pill.x + 5 * z, pill.y, 16 * z);
  } else if (z >= 0.42f && !g.badge.empty()) {
    const Font f = badge_font(z);
    float w = c.s.text_width(g.badge, f);
    float x = k.sx + k.sw - 10 * z - w;
    if (x > k.sx + 31 * z + title_w + 8 * z) c.s.text(g.badge, f, dim(p.text_dim(), k.dimmed), x, k.sy + z, 34 * z);
  }
}

std::string_view key_icon(const tavix_core::erd::ErdColumn& col, const theme::Palette& p, Hsla& color) {
  if (col.pk && col.fk) return color = p.sql_function(), "key-round";
  if (col.pk) return color = kKeyAmber, "key-round";
  if (col.fk) return color = p.accent(), "link";
  if (col.unique) return color = p.sql_keyword(), "hexagon";
  if (col.indexed) return color = p.text_muted(), "hash";
  return color = p.text_dim(), "circle-dot";
}

void card_row(PaintCtx& c, const Card& k, const CardGeom& g, const tavix_core::erd::ErdTable& table, std::size_t j) {
  const auto& p = c.p();
  const Frame& f = c.f;
  float z = c.z;
  std::size_t ci = g.rows[j];
  if (ci >= table.columns.size()) return;
  const auto& col = table.columns[ci];
  float top = k.sy + (34 + 22 * static_cast<float>(j)) * z, h = 22 * z;
  if (top + h < c.bounds.y || top > c.bounds.y + c.bounds.h) return;
  St cst = f.overlay ? f.overlay->col(table.name, col.name) : St::None;
  if (cst != St::None) {
    Hsla sc = status_color(p, cst);
    c.s.quad(rounded({k.sx + 1, top, k.sw - 2, h}, 0, alpha(sc, k.dimmed ? 0.0364f : 0.13f)));
    c.s.quad(rounded({k.sx + 1, top, std::max(2.5f * z, 1.5f), h}, 0, dim(sc, k.dimmed)));
  }
  const Hit& hv = f.hover;
  if (c.marked.count({k.i, ci})) {
    c.s.quad(rounded({k.sx + 1, top, k.sw - 2, h}, 0, alpha(p.accent(), k.dimmed ? 0.0448f : 0.16f)));
  } else if ((hv.kind == Hit::Kind::Column || hv.kind == Hit::Kind::Handle) && hv.index == k.i && hv.row == j) {
    c.s.quad(rounded({k.sx + 1, top, k.sw - 2, h}, 0, dim(p.bg_hover(), k.dimmed)));
  }
  if (z < 0.42f) {
    float w = std::max(z * std::min(6.0f * static_cast<float>(col.name.size()), 0.55f * k.sw / z), 1.0f);
    Hsla bar = col.pk ? kKeyAmber : col.fk ? p.accent() : p.text_dim();
    c.s.quad(rounded({k.sx + 10 * z, top + 7.7f * z, w, std::max(6.6f * z, 1.0f)}, 2 * z,
                     alpha(bar, k.dimmed ? 0.126f : 0.45f)));
  } else {
    Hsla ic;
    auto icon = key_icon(col, p, ic);
    c.s.icon(icon, {k.sx + 10 * z, top + 5 * z, 12 * z, 12 * z}, dim(ic, k.dimmed));
    const Font nf = column_font(col.pk, z);
    float name_room = std::max((g.type_x - 36) * z, 0.0f);
    bool cut = c.s.text_width(col.name, nf) > name_room;
    if (cut) c.s.push_clip({k.sx + 30 * z, top, name_room, h});
    c.s.text(col.name, nf, dim(cst == St::Dropped ? p.danger() : p.text(), k.dimmed), k.sx + 30 * z, top, h);
    if (cut) c.s.pop_clip();
    if (cst == St::Dropped) {
      float w = std::min(c.s.text_width(col.name, nf), (g.type_x - 30) * z);
      c.s.quad(rounded({k.sx + 30 * z, top + 11 * z, w, std::max(z, 1.0f)}, 0, p.danger()));
    }
    const Font mf = type_font(z);
    std::string type = type_label(col.type_text);
    float right = k.sx + k.sw - 10 * z, end = right;
    if (col.nullable) {
      c.s.text("?", mf, alpha(p.text_dim(), k.dimmed ? 0.21f : 0.75f), right - 6.5f * z, top, h);
      end = right - 8 * z;
    }
    float type_w = c.s.text_width(type, mf);
    float start = std::max(end - type_w, k.sx + g.type_x * z);
    bool type_cut = start + type_w > right + 1;
    if (type_cut) c.s.push_clip({start, top, right + 1 - start, h});
    c.s.text(type, mf, dim(cst == St::Changed ? p.warning() : p.text_dim(), k.dimmed), start, top, h);
    if (type_cut) c.s.pop_clip();
  }
  if (f.designer && k.hovered && cst != St::Dropped) {
    float r = std::max(4.5f * z, 3.0f);
    bool on = hv.kind == Hit::Kind::Handle && hv.index == k.i && hv.row == j;
    Quad q = rounded({k.sx + k.sw - r, top + 11 * z - r, 2 * r, 2 * r}, r, on ? p.accent() : p.bg_elevated());
    q.border = p.accent();
    q.border_w = 1.5f;
    c.s.quad(q);
  }
}

void card_tail(PaintCtx& c, const Card& k, const CardGeom& g) {
  const auto& p = c.p();
  float z = c.z;
  if (z < 0.42f) return;
  float y = k.sy + (34 + 22 * static_cast<float>(g.rows.size())) * z;
  const Hit& hv = c.f.hover;
  if (g.hidden > 0) {
    if (hv.kind == Hit::Kind::More && hv.index == k.i)
      c.s.quad(rounded({k.sx + 1, y, k.sw - 2, 22 * z}, 0, p.bg_hover()));
    std::string text =
        g.overflow ? "+" + std::to_string(g.hidden) + " more" : std::to_string(g.hidden) + " other columns";
    c.s.text(text, {Face::Regular, 11 * z}, dim(g.overflow ? p.accent() : p.text_dim(), k.dimmed), k.sx + 30 * z, y,
             22 * z);
    y += 22 * z;
  }
  if (g.add_row && k.st != St::Dropped) {
    bool on = hv.kind == Hit::Kind::AddColumn && hv.index == k.i;
    if (on) c.s.quad(rounded({k.sx + 1, y, k.sw - 2, 22 * z}, 0, alpha(p.success(), 0.12f)));
    c.s.icon("plus", {k.sx + 10 * z, y + 5 * z, 12 * z, 12 * z}, dim(p.success(), k.dimmed));
    c.s.text("Add column", {Face::Regular, 11.5f * z}, dim(on ? p.success() : p.text_dim(), k.dimmed), k.sx + 30 * z, y,
             22 * z);
  }
}

// A card at a far zoom, at whole pixels: its border, body, header tint and
// colour band; no texts, icons or rows.
void card_far(PaintCtx& c, const Card& k, const CardGeom& g) {
  float b = 1;
  const Hsla border = dim(card_border(c, k, b), k.dimmed);
  const float x = std::round(k.sx), y = std::round(k.sy);
  const float w = std::max(std::round(k.sx + k.sw) - x, 1.0f), h = std::max(std::round(k.sy + k.sh) - y, 1.0f);
  c.s.block({x, y, w, h}, border);
  if (w < 3 || h < 3) return;
  const RectF in{x + 1, y + 1, w - 2, h - 2};
  c.s.block(in, dim(c.p().bg_elevated(), k.dimmed));
  const float head = std::min(std::max(std::round(34 * c.z) - 1, 1.0f), in.h);
  if (head >= 3) c.s.block({in.x, in.y, in.w, head}, dim(alpha(g.color, c.dark ? 0.2f : 0.13f), k.dimmed));
  c.s.block({in.x, in.y, in.w, head >= 3 ? 1.0f : head}, dim(g.color, k.dimmed));
}

void mix_text(std::uint64_t& h, std::string_view s) {
  mix_key(h, static_cast<std::uint64_t>(s.size()));
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    w = (w << 8) | static_cast<unsigned char>(s[i]);
    if (i % 8 == 7) mix_key(h, w), w = 0;
  }
  mix_key(h, w);
}

// Whether card row j lies within the canvas (rows outside are not drawn).
bool row_on_canvas(const PaintCtx& c, const Card& k, std::size_t j) {
  float top = k.sy + (34 + 22 * static_cast<float>(j)) * c.z, h = 22 * c.z;
  return !(top + h < c.bounds.y || top > c.bounds.y + c.bounds.h);
}

// The picture key of a card without hover, overlay or marked rows: all that
// its drawing reads, the card's position aside.
std::uint64_t card_key(const PaintCtx& c, std::uint64_t frame_key, const Card& k, const CardGeom& g,
                       const tavix_core::erd::ErdTable& table) {
  std::uint64_t h = frame_key;
  for (float v : {k.sw, k.sh}) mix_key(h, v);
  mix_key(h, static_cast<std::uint64_t>(k.dimmed) | static_cast<std::uint64_t>(k.selected) << 1);
  mix_key(h, g.color);
  mix_key(h, g.type_x);
  mix_key(h, static_cast<std::uint64_t>(g.hidden) << 3 | static_cast<std::uint64_t>(g.overflow) << 2 |
                 static_cast<std::uint64_t>(g.add_row) << 1 | static_cast<std::uint64_t>(g.is_view));
  mix_text(h, g.badge);
  mix_text(h, table.name);
  std::size_t first = g.rows.size(), last = 0;
  for (std::size_t j = 0; j < g.rows.size(); ++j) {
    if (row_on_canvas(c, k, j)) first = std::min(first, j), last = j;
    const std::size_t ci = g.rows[j];
    mix_key(h, static_cast<std::uint64_t>(ci));
    if (ci >= table.columns.size()) continue;
    const auto& col = table.columns[ci];
    mix_text(h, col.name);
    mix_text(h, col.type_text);
    mix_key(h, static_cast<std::uint64_t>(col.pk) | static_cast<std::uint64_t>(col.fk) << 1 |
                   static_cast<std::uint64_t>(col.unique) << 2 | static_cast<std::uint64_t>(col.indexed) << 3 |
                   static_cast<std::uint64_t>(col.nullable) << 4);
  }
  mix_key(h, static_cast<std::uint64_t>(first) << 32 | static_cast<std::uint64_t>(last));
  return h;
}
}  // namespace

void prepare_card_texts(PaintCtx& c) {
  const Frame& f = c.f;
  const float z = c.z;
  if (c.far() || 34 * z < 9) return;
  const std::size_t n = std::min({f.cards.size(), f.model->tables.size(), f.geoms->size()});
  const Font title = title_font(z), badge = badge_font(z), mono = type_font(z);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < f.visible->size() && !(*f.visible)[i]) continue;
    const Rect& r = f.cards[i];
    if (!c.in_view(r.x, r.y, r.w, r.h)) continue;
    const auto& table = f.model->tables[i];
    const CardGeom& g = (*f.geoms)[i];
    c.s.text_width(table.name, title);
    if (z < 0.42f) continue;
    if (!g.badge.empty()) c.s.text_width(g.badge, badge);
    const Card k{i, c.wx(r.x), c.wy(r.y), r.w * z, r.h * z, false, false, false, St::None};
    for (std::size_t j = 0; j < g.rows.size(); ++j) {
      if (g.rows[j] >= table.columns.size() || !row_on_canvas(c, k, j)) continue;
      const auto& col = table.columns[g.rows[j]];
      c.s.text_width(col.name, column_font(col.pk, z));
      if (col.nullable) c.s.text_width("?", mono);
      c.s.text_width(type_label(col.type_text), mono);
    }
  }
}

void paint_cards(PaintCtx& c) {
  const Frame& f = c.f;
  const auto& model = *f.model;
  const auto& geoms = *f.geoms;
  const auto& visible = *f.visible;
  std::size_t n = std::min({f.cards.size(), model.tables.size(), geoms.size()});
  const bool no_status = !f.overlay || (f.overlay->tables.empty() && f.overlay->columns.empty());
  // What every card's picture reads from the frame.
  std::uint64_t frame_key = 0x63617264ULL;
  mix_key(frame_key, c.z);
  mix_key(frame_key, static_cast<std::uint64_t>(c.dark) | static_cast<std::uint64_t>(f.designer) << 1);
  for (const Hsla& e : f.palette.entries) mix_key(frame_key, e);
  mix_text(frame_key, f.mono_font);
  for (float v : {c.bounds.y, c.bounds.h}) mix_key(frame_key, v);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < visible.size() && !visible[i]) continue;
    const Rect& r = f.cards[i];
    if (!c.in_view(r.x, r.y, r.w, r.h)) continue;
    const auto& table = model.tables[i];
    Card k{i,
           c.wx(r.x),
           c.wy(r.y),
           r.w * c.z,
           r.h * c.z,
           f.focus_set && !f.focus_set->count(i),
           f.selection.count(i) > 0,
           f.hover.on_table(i),
           f.overlay ? f.overlay->table(table.name) : St::None};
    const CardGeom& g = geoms[i];
    if (c.far()) {
      card_far(c, k, g);
      continue;
    }
    // A card without hover, status or marked rows is drawn as a picture,
    // kept while it looks the same (its shadow reaches 18 z outside it).
    auto marked = c.marked.lower_bound({i, 0});
    const bool plain = !k.hovered && no_status && (marked == c.marked.end() || marked->first != i);
    const float reach = 20 * c.z + 2;
    const bool picture = plain && c.s.begin_picture(card_key(c, frame_key, k, g, table),
                                                    {k.sx - reach, k.sy - reach, k.sw + 2 * reach, k.sh + 2 * reach});
    if (picture) continue;
    float b = 1;
    card_frame(c, k, g, b);
    card_header(c, k, g, table);
    for (std::size_t j = 0; j < g.rows.size(); ++j) card_row(c, k, g, table, j);
    card_tail(c, k, g);
    if (plain) c.s.end_picture();
  }
}

}  // namespace tavix::erd::canvas
