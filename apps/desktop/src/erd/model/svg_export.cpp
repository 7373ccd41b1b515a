/*
 * Builds the document by appending formatted fragments to one string in painting order:
 * background, group frames, relationship lines with their end glyphs, table cards, notes. svg()
 * first settles which tables are in, then which groups they bring along, then the bounding box of
 * both, because the opening tag needs the view box before anything is drawn. Names and note texts
 * go through esc() on the way in, and colours through color() or stored_color().
 */
#include "erd/model/svg_export.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "erd/model/canvas/frame.hpp"
#include "erd/model/canvas/routes.hpp"
#include "erd/model/erd_tab.hpp"
#include "tavix/export/writer.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::erd::export_ {

namespace {

using tavix_core::erd::Rect;

// Family names are in single quotes because the list lands inside a double-quoted attribute.
constexpr std::string_view kSans =
    "-apple-system, BlinkMacSystemFont, 'SF Pro Text', 'Helvetica Neue', Helvetica, Arial, sans-serif";

struct Out {
  std::string s;
  template <typename... A>
  void put(fmt::format_string<A...> f, A&&... a) {
    fmt::format_to(std::back_inserter(s), f, std::forward<A>(a)...);
  }
};

// Accepts "#1a2B3c" and refuses the short form "#abc", which fails on length.
bool hex6(std::string_view t) {
  if (t.size() != 7 || t[0] != '#') return false;
  return std::all_of(t.begin() + 1, t.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

std::string esc(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t skip = 1;
    std::size_t n = tavix_core::chars::utf8_sequence(text, i, skip);
    // A length of 0 marks an ill-formed sequence; skip then holds the bytes to step over, and one
    // replacement character stands for them.
    if (n == 0) {
      clean += tavix_core::chars::kReplacementUtf8;
      i += skip;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = tavix_core::chars::decode_utf8(text, i, len);
    // XML 1.0 does not allow these characters even as numeric references, so escaping could not
    // save them and they are replaced.
    bool control = cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r';
    if (control || cp == 0xFFFE || cp == 0xFFFF)
      clean += tavix_core::chars::kReplacementUtf8;
    else
      clean.append(text.substr(i, n));
    i += n;
  }
  return tavix_core::export_::html_escape(clean);
}

// Alpha is dropped, so transparency has to be written as a separate opacity attribute. A channel
// of 0.5 becomes 127.5, rounds to 128 and prints as "80"; a NaN or infinite channel prints as
// "00", since lround has no defined result for it.
std::string color(const theme::Hsla& c) {
  theme::RgbUnit u = theme::rgb_unit(c);
  auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::isfinite(v) ? v * 255 : 0.0f)); };
  return fmt::format("#{:02X}{:02X}{:02X}", byte(u.r), byte(u.g), byte(u.b));
}

std::string stored_color(std::string_view text) {
  if (hex6(text)) return std::string(text);
  return color(theme::parse_hex(text));
}

// The string is moved into the formatter and back, so glyphs append without copying the document.
// The direction d multiplies horizontal offsets, which mirrors a glyph: ZeroOrMany at x = 100 with
// d = -1 has its crow's foot meet at 89 and its circle centred on 83.
void marker(std::string& s, Marker kind, std::string_view stroke, std::string_view fill, float x, float y, float d) {
  Out o{std::move(s)};
  auto bar = [&](float k) {
    o.put(R"(<line x1="{:.1f}" y1="{:.1f}" x2="{:.1f}" y2="{:.1f}" stroke="{}" stroke-width="1.3"/>)", x + k * d, y - 6,
          x + k * d, y + 6, stroke);
  };
  // Filled, not hollow: svg() draws the line first and passes the background colour, so the circle
  // hides the stretch of line beneath it.
  auto circle = [&](float k) {
    o.put(R"(<circle cx="{:.1f}" cy="{:.1f}" r="3.6" fill="{}" stroke="{}" stroke-width="1.3"/>)", x + k * d, y, fill,
          stroke);
  };
  auto crow = [&] {
    o.put(R"(<path d="M{:.1f},{:.1f} L{:.1f},{:.1f} L{:.1f},{:.1f}" fill="none" stroke="{}" stroke-width="1.3"/>)", x,
          y - 6.5f, x + 11 * d, y, x, y + 6.5f, stroke);
  };
  switch (kind) {
    case Marker::ExactlyOne:
      bar(7), bar(12);
      break;
    case Marker::ZeroOrOne:
      bar(7), circle(15.5f);
      break;
    case Marker::OneOrMany:
      crow(), bar(14);
      break;
    case Marker::ZeroOrMany:
      crow(), circle(17);
      break;
  }
  s = std::move(o.s);
}

// Dereferences the tab's model, geoms, visible and overlay without a test, so the tab must hold
// them before an export.
std::string svg(const ErdTab& tab, const std::optional<std::set<std::size_t>>& subset, const theme::Palette& p,
                std::string_view mono_family) {
  const auto& model = *tab.model;
  const auto& geoms = *tab.geoms;
  const auto& cards = tab.cards;
  const auto& visible = *tab.visible;
  // The theme counts as dark when its background lightness is under one half; this picks the line
  // colour, the header tint and the note fill.
  bool dark = p.bg_app().l < 0.5f;
  Out o;
  o.s.reserve(262144);

  // Tables without a card geometry are left out with those without a card.
  std::size_t m = std::min({model.tables.size(), cards.size(), geoms.size()});
  // Sized for the whole model although only the first m entries can become true, so an index from
  // model.table() can be looked up here directly.
  std::vector<bool> in(model.tables.size(), false);
  // No subset admits every index, while an empty subset admits none. An index past the end of
  // visible counts as visible.
  for (std::size_t i = 0; i < m; ++i) in[i] = (!subset || subset->count(i)) && (i >= visible.size() || visible[i]);

  // A group is taken once, at its first exported table, and the break ends the search. Its frame
  // is asked for with the full name list, not just the exported names. The pointers refer to the
  // tab's own groups, which must stay unchanged during the call.
  std::vector<std::pair<Rect, const tavix_core::erd::ErdGroup*>> groups;
  for (const auto& g : tab.saved.groups)
    for (const auto& name : g.tables) {
      auto t = model.table(name);
      if (!t || !in[*t]) continue;
      if (auto box = canvas::group_rect(g.tables, model, cards)) groups.push_back({*box, &g});
      break;
    }

  std::optional<Rect> b;
  // Takes corners, not sizes. The new far edges are computed from the old box before it is
  // replaced: a box spanning 0 to 100, extended by 150 to 250, becomes x = 0 with width 250.
  auto extend = [&](float x0, float y0, float x1, float y1) {
    if (!b) {
      b = Rect{x0, y0, x1 - x0, y1 - y0};
      return;
    }
    float l = std::min(b->x, x0), t = std::min(b->y, y0);
    b = Rect{l, t, std::max(b->right(), x1) - l, std::max(b->bottom(), y1) - t};
  };
  for (std::size_t i = 0; i < m; ++i)
    if (in[i]) extend(cards[i].x, cards[i].y, cards[i].right(), cards[i].bottom());
  // The extra 30 on top makes room for the group's name, whose baseline sits 9 above the frame.
  for (const auto& [box, g] : groups) extend(box.x, box.y - 30, box.right(), box.bottom());
  // A margin of 48 goes on each side, hence 96 on each dimension. With nothing to enclose, a 400
  // by 300 area at the origin gets the same margin.
  Rect v = b ? Rect{b->x - 48, b->y - 48, b->w + 96, b->h + 96} : Rect{-48, -48, 496, 396};

  const std::string bg = color(p.bg_app()), elevated = color(p.bg_elevated()), strong = color(p.border_strong()),
                    border = color(p.border()), text = color(p.text()), muted = color(p.text_muted()),
                    dim = color(p.text_dim()), accent = color(p.accent()), success = color(p.success()),
                    warning = color(p.warning()), danger = color(p.danger()), keyword = color(p.sql_keyword()),
                    function = color(p.sql_function());
  const std::string mono = fmt::format("'{}', Menlo, Consolas, monospace", esc(mono_family));
  // Anything but New and Changed gets the danger colour, None included, so callers test for None
  // first. The returned reference points at the strings above.
  auto status_color = [&](St st) -> const std::string& {
    return st == St::New ? success : st == St::Changed ? warning : danger;
  };

  // Width and height repeat the view box's size, so one diagram unit is one pixel at natural size.
  o.put(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="{:.0f}" height="{:.0f}" viewBox="{:.0f} {:.0f} {:.0f} {:.0f}" font-family="{}">)",
      v.w, v.h, v.x, v.y, v.w, v.h, kSans);
  o.put(R"(<rect x="{:.0f}" y="{:.0f}" width="{:.0f}" height="{:.0f}" fill="{}"/>)", v.x, v.y, v.w, v.h, bg);
  o.put("<title>{} \xE2\x80\x94 ER diagram</title>", esc(model.schema));

  for (const auto& [box, g] : groups) {
    std::string c = stored_color(g->color);
    o.put(
        R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" rx="14" fill="{}" fill-opacity="0.07" stroke="{}" stroke-opacity="0.4" stroke-dasharray="5 4"/>)",
        box.x, box.y, box.w, box.h, c, c);
    o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="13" font-weight="600" fill="{}">{}</text>)", box.x + 8, box.y - 9,
          c, esc(g->name));
  }

  auto rs = canvas::routes(model, geoms, cards, in);
  for (std::size_t e = 0; e < model.edges.size() && e < rs.size(); ++e) {
    // An empty entry means there is no route to draw, so neither the line nor its glyphs appear.
    if (!rs[e]) continue;
    const auto& edge = model.edges[e];
    const auto& pts = rs[e]->points;
    // The overlay keys relationships by the child table's name, which is the edge's from side.
    St st = tab.overlay->edge(model.tables[edge.from].name, edge.name);
    const std::string& c = st == St::None ? (dark ? muted : dim) : status_color(st);
    std::string d = fmt::format("M{:.1f},{:.1f}", pts[0].first, pts[0].second);
    // Interior points are the corners to round; the first and last points are written outside the
    // loop.
    for (std::size_t k = 1; k + 1 < pts.size(); ++k) {
      auto [ax, ay] = pts[k - 1];
      auto [px, py] = pts[k];
      auto [bx, by] = pts[k + 1];
      float d1 = std::hypot(px - ax, py - ay), d2 = std::hypot(bx - px, by - py);
      // At most half of either neighbouring segment, so two corners sharing a segment cannot
      // overlap. Going (90,0), (100,0), (100,40) the segments are 10 and 40 long, so r is 5: a
      // line to (95,0), then a curve around (100,0) to (100,5).
      float r = std::min({d1 / 2, 9.0f, d2 / 2});
      // A radius of 0.5 or more also implies that both segments are at least 1 long, so coincident
      // points never lead to a division by zero.
      if (r >= 0.5f)
        fmt::format_to(std::back_inserter(d), " L{:.1f},{:.1f} Q{:.1f},{:.1f} {:.1f},{:.1f}", px + (ax - px) * r / d1,
                       py + (ay - py) * r / d1, px, py, px + (bx - px) * r / d2, py + (by - py) * r / d2);
      else
        fmt::format_to(std::back_inserter(d), " L{:.1f},{:.1f}", px, py);
    }
    fmt::format_to(std::back_inserter(d), " L{:.1f},{:.1f}", pts.back().first, pts.back().second);
    o.put(R"(<path d="{}" fill="none" stroke="{}" stroke-width="1.3"{}/>)", d, c,
          st == St::Dropped ? R"( stroke-dasharray="5 4")" : "");
    // The from end shows how many child rows may point at one parent: at most one when one-to-one,
    // otherwise many. The to end shows whether a parent is required. Each glyph extends away from
    // the side of the card where the line attaches.
    marker(o.s, edge.one_to_one ? Marker::ZeroOrOne : Marker::ZeroOrMany, c, bg, pts.front().first, pts.front().second,
           rs[e]->from_right ? 1.0f : -1.0f);
    marker(o.s, edge.optional ? Marker::ZeroOrOne : Marker::ExactlyOne, c, bg, pts.back().first, pts.back().second,
           rs[e]->to_right ? 1.0f : -1.0f);
  }

  for (std::size_t i = 0; i < m; ++i) {
    if (!in[i]) continue;
    const auto& t = model.tables[i];
    const auto& g = geoms[i];
    auto [x, y, w, h] = cards[i];
    std::string cc = color(g.color);
    o.put(R"(<g><rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" rx="8" fill="{}" stroke="{}"/>)", x, y, w, h,
          elevated, strong);
    // Header tint over the top 34 units, half a unit inside the outline, with round upper and
    // square lower corners. Numbered placeholders let one coordinate serve several points of the
    // path.
    o.put(
        R"(<path d="M{0:.1f},{1:.1f} V{2:.1f} Q{0:.1f},{3:.1f} {4:.1f},{3:.1f} H{5:.1f} Q{6:.1f},{3:.1f} {6:.1f},{2:.1f} V{1:.1f} Z" fill="{7}" fill-opacity="{8}"/>)",
        x + 0.5f, y + 34, y + 8.5f, y + 0.5f, x + 8.5f, x + w - 8.5f, x + w - 0.5f, cc, dark ? "0.2" : "0.13");
    // A solid cap, 3 units deep, that follows the card's rounded top corners.
    o.put(R"(<path d="M{:.1f},{:.1f} Q{:.1f},{:.1f} {:.1f},{:.1f} H{:.1f} Q{:.1f},{:.1f} {:.1f},{:.1f} Z" fill="{}"/>)",
          x, y + 3, x, y, x + 8, y, x + w - 8, x + w, y, x + w, y + 3, cc);
    o.put(R"(<line x1="{:.1f}" y1="{:.1f}" x2="{:.1f}" y2="{:.1f}" stroke="{}"/>)", x, y + 34, x + w, y + 34, border);
    o.put(
        R"(<rect x="{0:.1f}" y="{1:.1f}" width="13" height="12" rx="2" fill="none" stroke="{2}" stroke-width="1.4"/><line x1="{0:.1f}" y1="{3:.1f}" x2="{4:.1f}" y2="{5:.1f}" stroke="{2}" stroke-width="1.4"/>)",
        x + 10, y + 11, cc, y + 15, x + 23, y + 15);
    o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="13" font-weight="600" fill="{}">{}</text>)", x + 31, y + 22, text,
          esc(t.name));
    if (!g.badge.empty())
      o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="10.5" font-family="{}" text-anchor="end" fill="{}">{}</text>)",
            x + w - 10, y + 21, mono, dim, esc(g.badge));
    for (std::size_t k = 0; k < g.rows.size(); ++k) {
      // Rows hold column indices; one beyond the columns is skipped, but its slot stays blank
      // because positions follow k.
      if (g.rows[k] >= t.columns.size()) continue;
      const auto& col = t.columns[g.rows[k]];
      // On a card at y = 100, row k = 2 starts at 178 and is centred on 189.
      float top = y + 34 + 22 * static_cast<float>(k), c = top + 11, gx = x + 16;
      // One glyph per column, the first match winning: primary key, foreign key, unique, indexed,
      // plain. A primary key that is also a foreign key keeps the key shape and changes colour.
      if (col.pk) {
        o.put(
            R"(<circle cx="{0:.1f}" cy="{1:.1f}" r="3" fill="none" stroke="{2}" stroke-width="1.6"/><line x1="{3:.1f}" y1="{1:.1f}" x2="{4:.1f}" y2="{1:.1f}" stroke="{2}" stroke-width="1.6"/>)",
            gx - 2, c, col.fk ? function : std::string("#E5B53A"), gx + 1, gx + 6);
      } else if (col.fk) {
        o.put(
            R"(<path d="M{0:.1f},{1:.1f} l3,-3 M{2:.1f},{3:.1f} a2.4,2.4 0 1 1 3.4,-3.4 M{4:.1f},{3:.1f} a2.4,2.4 0 1 1 -3.4,3.4" fill="none" stroke="{5}" stroke-width="1.5"/>)",
            gx - 1.5f, c + 1.5f, gx + 0.5f, c, gx - 0.5f, accent);
      } else if (col.unique) {
        o.put(R"(<path d="M{:.1f},{:.1f} l4,4 l-4,4 l-4,-4 Z" fill="none" stroke="{}" stroke-width="1.4"/>)", gx, c - 4,
              keyword);
      } else if (col.indexed) {
        o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="11" text-anchor="middle" fill="{}">#</text>)", gx, c + 4,
              muted);
      } else {
        o.put(R"(<circle cx="{:.1f}" cy="{:.1f}" r="1.6" fill="{}"/>)", gx, c, dim);
      }
      St st = tab.overlay->col(t.name, col.name);
      // Drawn before the name and type, so the tint lies under them. New and Changed differ by
      // colour alone, while Dropped also strikes the name through.
      if (st != St::None)
        o.put(R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="22" fill="{}" fill-opacity="0.13"/>)", x + 1, top,
              w - 2, status_color(st));
      o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="12"{}{} fill="{}">{}</text>)", x + 30, c + 4.2f,
            col.pk ? R"( font-weight="600")" : "", st == St::Dropped ? R"( text-decoration="line-through")" : "", text,
            esc(col.name));
      std::string type = type_label(col.type_text);
      if (col.nullable) type += "?";
      o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="11" font-family="{}" text-anchor="end" fill="{}">{}</text>)",
            x + w - 10, c + 4, mono, dim, esc(type));
    }
    // The footer takes the slot after the last row: with 3 rows its baseline is 34 + 66 + 15 = 115
    // below the card's top. Five hidden columns read "+5 more" on overflow, else "5 other
    // columns".
    if (g.hidden > 0) {
      std::string extra = g.overflow ? fmt::format("+{} more", g.hidden) : fmt::format("{} other columns", g.hidden);
      o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="11" fill="{}">{}</text>)", x + 30,
            y + 34 + 22 * static_cast<float>(g.rows.size()) + 15, g.overflow ? accent : dim, esc(extra));
    }
    o.put("</g>");
  }

  for (const auto& note : tab.saved.notes) {
    float w = std::max(note.w, 120.0f), h = canvas::note_h(note);
    theme::Hsla base = theme::parse_hex(note.color);
    // Hue comes from the stored colour but lightness from the theme, and a dark theme halves the
    // saturation; the outline keeps the stored colour.
    std::string fill = color({base.h, dark ? base.s / 2 : base.s, dark ? 0.22f : 0.9f, 1});
    o.put(
        R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" rx="4" fill="{}" stroke="{}" stroke-opacity="0.6"/>)",
        note.x, note.y, w, h, fill, stored_color(note.color));
    o.put(R"(<text x="{:.1f}" y="{:.1f}" font-size="12.5" fill="{}">)", note.x + 10, note.y + 24, text);
    std::string_view rest = note.text;
    bool first = true;
    // SVG text does not break at newlines, so each line becomes a tspan that returns to the left
    // edge and moves down 18. The loop body runs before the end test, so an empty note still
    // yields one tspan.
    while (true) {
      std::size_t nl = rest.find('\n');
      o.put(R"(<tspan x="{:.1f}" dy="{}">{}</tspan>)", note.x + 10, first ? "0" : "18", esc(rest.substr(0, nl)));
      first = false;
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    o.put("</text>");
  }
  o.put("</svg>");
  // A member of a local is not moved implicitly on return; without the move the whole document
  // would be copied.
  return std::move(o.s);
}

}  // namespace tavix::erd::export_
