// The painter's layers above the cards: notes, the link preview, the
// rubber band, the low-zoom name tooltip and the minimap.

#include <algorithm>
#include <cmath>
#include <optional>

#include "erd/model/canvas/paint_ctx.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::erd::canvas {

namespace {

/// The lines of a paragraph wrapped at `width` pixels, breaking after blanks
/// where it can and inside a word where it must.
std::vector<std::string> wrap(Surface& s, const std::string& text, Font font, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    std::string word = text.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
    i = j == std::string::npos ? text.size() : j + 1;
    if (line.empty() || s.text_width(line + word, font) <= width) {
      line += word;
    } else {
      lines.push_back(line);
      line = word;
    }
    // A word wider than the line is cut at code point boundaries.
    while (s.text_width(line, font) > width && tavix_core::chars::count_chars(line) > 1) {
      std::size_t cut = line.size();
      do {
        --cut;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      } while (cut > 1 && s.text_width(line.substr(0, cut), font) > width);
      if (cut == 0) break;
      lines.push_back(line.substr(0, cut));
      line.erase(0, cut);
    }
  }
  lines.push_back(line);
  return lines;
}

void paint_link(PaintCtx& c, const LinkPreview& link) {
  const Frame& f = c.f;
  Pt t = link.to;
  bool target = link.target_table.has_value();
  std::optional<std::size_t> row;
  if (target && *link.target_table < f.cards.size()) {
    const Rect& r = f.cards[*link.target_table];
    bool left_of = r.x + r.w / 2 < link.from.first;
    if (!link.target_column) {
      t = {left_of ? r.right() : r.x, r.y + 17};
    } else {
      std::size_t j = 0;
      if (*link.target_table < f.geoms->size()) {
        const auto& rows = (*f.geoms)[*link.target_table].rows;
        auto at = std::find(rows.begin(), rows.end(), *link.target_column);
        if (at != rows.end()) j = static_cast<std::size_t>(at - rows.begin());
      }
      row = j;
      t = {left_of && *link.target_table != link.source_table ? r.right() : r.x,
           r.y + 34 + 22 * static_cast<float>(j) + 11};
    }
  }
  float ax = c.wx(link.from.first), ay = c.wy(link.from.second), bx = c.wx(t.first), by = c.wy(t.second);
  float d = std::max(std::abs(bx - ax), 40.0f) / 2;
  Path p{ax, ay, {}};
  Path::Seg seg{true, ax + d, ay, bx, by};
  seg.cubic = true;
  seg.c2x = bx >= ax ? bx - d : bx + d;
  seg.c2y = by;
  p.segs.push_back(seg);
  Hsla color = target ? c.p().success() : c.p().accent();
  c.s.stroke(p, color, 2, true);
  Quad dot = rounded({bx - 5, by - 5, 10, 10}, 5, target ? c.p().success() : c.p().bg_elevated());
  dot.border = color;
  dot.border_w = 1.5f;
  c.s.quad(dot);
  if (!target || *link.target_table >= f.cards.size()) return;
  const Rect& r = f.cards[*link.target_table];
  RectF w{c.wx(r.x), c.wy(r.y), r.w * c.z, r.h * c.z};
  Quad ring = rounded({w.x - 3, w.y - 3, w.w + 6, w.h + 6}, 8 * c.z + 3, {0, 0, 0, 0});
  ring.border = c.p().success();
  ring.border_w = 2;
  c.s.quad(ring);
  if (row)
    c.s.quad(rounded({w.x + 1, w.y + (34 + 22 * static_cast<float>(*row)) * c.z, w.w - 2, 22 * c.z}, 0,
                     alpha(c.p().success(), 0.18f)));
}

void paint_tooltip(PaintCtx& c) {
  const Frame& f = c.f;
  const Hit& h = f.hover;
  if (!(c.z < 0.42f) || !f.pointer || !h.on_table(h.index) || h.index >= f.model->tables.size()) return;
  const std::string& name = f.model->tables[h.index].name;
  Font font{Face::Semibold, 12.5f};
  float tw = c.s.text_width(name, font);
  RectF pill{f.pointer->first + 14, f.pointer->second - 30, tw + 18, 24};
  Quad q = rounded(pill, 6, c.p().bg_elevated());
  q.border = h.index < f.geoms->size() ? (*f.geoms)[h.index].color : c.p().accent();
  q.border.a = 1;
  q.border_w = 1;
  c.s.quad(q);
  c.s.text(name, font, c.p().text(), pill.x + 9, pill.y, 24);
}

void paint_minimap(PaintCtx& c) {
  const Frame& f = c.f;
  // Named, not bound: a lambda below uses them.
  const auto& box = f.minimap->first;
  const auto& m = f.minimap->second;
  c.s.shadow(box, 8, {0, 0, 0, 0.2f}, 2, 10, c.p().bg_panel().a >= 1);
  Quad q = rounded(box, 8, c.p().bg_panel());
  q.border = c.p().border_strong();
  q.border_w = 1;
  c.s.quad(q);
  c.s.push_clip(box);
  // The cards change far less often than the frames: one picture of them.
  auto card_quad = [&](std::size_t i) -> std::optional<Quad> {
    if (i < f.visible->size() && !(*f.visible)[i]) return std::nullopt;
    const Rect& r = f.cards[i];
    Hsla color = i < f.geoms->size() ? (*f.geoms)[i].color : c.p().accent();
    color.a = f.focus_set && !f.focus_set->count(i) ? 0.18f : 0.75f;
    return rounded({m.ox + (r.x - m.bx) * m.scale, m.oy + (r.y - m.by) * m.scale, std::max(r.w * m.scale, 1.5f),
                    std::max(r.h * m.scale, 1.5f)},
                   1, color);
  };
  std::uint64_t key = 0x6d696e696d6170ULL;
  for (float v : {box.x, box.y, box.w, box.h}) mix_key(key, v);
  for (std::size_t i = 0; i < f.cards.size(); ++i) {
    const auto q = card_quad(i);
    mix_key(key, static_cast<std::uint64_t>(q.has_value()));
    if (!q) continue;
    for (float v : {q->r.x, q->r.y, q->r.w, q->r.h}) mix_key(key, v);
    mix_key(key, q->fill);
  }
  if (!c.s.begin_picture(key, box)) {
    for (std::size_t i = 0; i < f.cards.size(); ++i)
      if (const auto q = card_quad(i)) c.s.quad(*q);
    c.s.end_picture();
  }
  Quad view = rounded({m.ox + (f.pan_x - m.bx) * m.scale, m.oy + (f.pan_y - m.by) * m.scale, c.bounds.w / c.z * m.scale,
                       c.bounds.h / c.z * m.scale},
                      3, alpha(c.p().accent(), 0.1f));
  view.border = c.p().accent();
  view.border_w = 1.5f;
  c.s.quad(view);
  c.s.pop_clip();
}

}  // namespace

float note_h(const tavix_core::erd::ErdNote& note) {
  float cpl = std::max((std::max(note.w, 120.0f) - 20) / 6.6f, 8.0f);
  if (!(cpl == cpl)) cpl = 8;
  std::size_t lines = 0;
  std::string_view text = note.text;
  while (true) {
    std::size_t nl = text.find('\n');
    std::string_view para = text.substr(0, nl);
    lines += std::max<std::size_t>(
        static_cast<std::size_t>(std::ceil(static_cast<float>(tavix_core::chars::count_chars(para)) / cpl)), 1);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return std::max(18 * static_cast<float>(lines) + 20, 40.0f);
}

void paint_notes(PaintCtx& c) {
  const Frame& f = c.f;
  for (std::size_t n = 0; n < f.notes.size(); ++n) {
    const auto& note = f.notes[n];
    float w = std::max(note.w, 120.0f), h = note_h(note);
    if (!c.in_view(note.x, note.y, w, h)) continue;
    Hsla base = theme::parse_hex(note.color);
    RectF r{c.wx(note.x), c.wy(note.y), w * c.z, h * c.z};
    c.s.shadow(r, 4 * c.z, {0, 0, 0, 0.18f}, 2 * c.z, 8 * c.z, true);
    Hsla body{base.h, c.dark ? base.s / 2 : base.s, c.dark ? 0.22f : 0.9f, 1};
    Quad q = rounded(r, 4 * c.z, body);
    q.border = alpha(base, 0.6f);
    q.border_w = 1;
    c.s.quad(q);
    if (!(c.z > 0.25f) || f.editing_note == n) continue;
    Font font{Face::Regular, 12.5f * c.z};
    bool empty = note.text.empty();
    Hsla color = empty ? c.p().text_dim() : c.p().text();
    std::string_view text = empty ? std::string_view("Double-click to write\xE2\x80\xA6") : std::string_view(note.text);
    float y = r.y + 10 * c.z, width = (w - 20) * c.z;
    while (true) {
      std::size_t nl = text.find('\n');
      for (const auto& line : wrap(c.s, std::string(text.substr(0, nl)), font, width)) {
        if (!line.empty()) c.s.text(line, font, color, r.x + 10 * c.z, y, 18 * c.z);
        y += 18 * c.z;
      }
      if (nl == std::string_view::npos) break;
      text.remove_prefix(nl + 1);
    }
  }
}

void paint_overlays(PaintCtx& c) {
  const Frame& f = c.f;
  if (f.link) paint_link(c, *f.link);
  if (f.marquee) {
    const Rect& m = *f.marquee;
    Quad q = rounded({c.wx(m.x), c.wy(m.y), m.w * c.z, m.h * c.z}, 3, alpha(c.p().accent(), 0.08f));
    q.border = alpha(c.p().accent(), 0.7f);
    q.border_w = 1;
    c.s.quad(q);
  }
  if (f.model && f.geoms) paint_tooltip(c);
  if (f.minimap && f.visible && f.geoms) paint_minimap(c);
}

}  // namespace tavix::erd::canvas
