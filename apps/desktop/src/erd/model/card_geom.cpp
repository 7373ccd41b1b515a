/*
 * Turns one table and the view settings into the measured layout of its card. Rows are picked
 * first, since only listed columns are measured and their number gives the height; badge, width,
 * type column and colour follow. Text widths come from a callback and are kept in a TableWidths,
 * so a caller that passes the same one again pays only for texts not measured yet. The small
 * functions around it convert detail levels to and from text, shorten type names and choose
 * colours.
 */
#include "erd/model/card_geom.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "tavix/fmt/fmt.hpp"

namespace tavix::erd {

namespace {

constexpr std::array<theme::Rgb, 10> kCardPalette = {0x4F8CFF, 0x8B5CF6, 0xEC4899, 0xF97316, 0xEAB308,
                                                     0x22C55E, 0x14B8A6, 0x06B6D4, 0xF43F5E, 0x84CC16};
constexpr std::size_t kCutAt = 17;
constexpr std::size_t kKeep = 12;

bool is_key(const tavix_core::erd::ErdColumn& c) { return c.pk || c.fk || c.unique || c.indexed; }

float status_width(St st) {
  switch (st) {
    case St::New:
      return 44;
    case St::Changed:
    case St::Dropped:
      return 74;
    case St::None:
      break;
  }
  return 0;
}

}  // namespace

std::string_view detail_text(std::uint8_t detail) {
  switch (detail) {
    case 1:
      return "keys";
    case 2:
      return "names";
    default:
      return "all";
  }
}

std::uint8_t detail_from(std::string_view text) {
  if (text == "keys") return 1;
  if (text == "names") return 2;
  return 0;
}

std::string type_label(std::string_view type_text) {
  std::string lower(type_text);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Characters, not bytes: cut at the 24th code point.
  std::size_t chars = 0, cut = 0;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    // Continuation bytes are skipped, so `cut` becomes the byte offset where the 25th character
    // starts and the substr below can't split a character.
    if ((static_cast<unsigned char>(lower[i]) & 0xC0) == 0x80) continue;
    if (chars == 24) cut = i;
    ++chars;
  }
  // 25 or 26 characters stay whole, so the ellipsis stands for at least three: 27 characters
  // become 24 plus "…".
  if (chars <= 26) return lower;
  return lower.substr(0, cut) + "\xE2\x80\xA6";
}

theme::Hsla card_color(std::string_view name, const std::map<std::string, std::string>& colors) {
  if (!colors.empty())
    if (auto it = colors.find(std::string(name)); it != colors.end()) return theme::parse_hex(it->second);
  // A missing separator gives npos, the largest value, so min picks the earlier separator or keeps
  // the whole name: "order_items" gives "order", "users" stays "users".
  std::string_view prefix = name.substr(0, std::min(name.find('_'), name.find('-')));
  if (prefix.empty()) return theme::hsla(kCardPalette[1]);
  // 32-bit FNV-1a, written out because std::hash promises no fixed values: tables sharing a prefix
  // get the same colour in every run. The unsigned wraparound is part of the hash.
  std::uint32_t h = 2166136261u;
  for (char ch : prefix) {
    h ^= static_cast<unsigned char>(ch);
    h *= 16777619u;
  }
  return theme::hsla(kCardPalette[h % kCardPalette.size()]);
}

CardGeom card_geom(const tavix_core::erd::ErdTable& table, const CardInputs& in, const TextWidth& text_w) {
  TableWidths widths;
  return card_geom(table, in, text_w, widths);
}

CardGeom card_geom(const tavix_core::erd::ErdTable& table, const CardInputs& in, const TextWidth& text_w,
                   TableWidths& widths) {
  CardGeom g;
  const auto& cols = table.columns;
  if (in.detail == 0) {
    for (std::size_t i = 0; i < cols.size(); ++i) g.rows.push_back(i);
  } else if (in.detail == 1) {
    for (std::size_t i = 0; i < cols.size(); ++i)
      if (is_key(cols[i]) || (in.overlay && in.overlay->col(table.name, cols[i].name) != St::None)) g.rows.push_back(i);
  }
  std::size_t n = g.rows.size();
  bool expanded = in.expanded && in.expanded->count(table.name);
  // 16 rows are all shown, while 17 become 12 rows and "hidden" 5, so the extra row never stands
  // for fewer than five columns. The designer always lists every chosen row.
  if (n >= kCutAt && !expanded && !in.designer) {
    g.rows.resize(kKeep);
    g.hidden = n - kKeep;
    g.overflow = true;
  } else {
    g.hidden = in.detail == 1 ? cols.size() - n : 0;
  }
  g.add_row = in.designer;

  if (in.stats) {
    if (auto it = in.stats->find(table.name); it != in.stats->end()) {
      g.is_view = it->second.is_view;
      g.badge = g.is_view ? "view" : "~" + tavix_core::fmt::compact(it->second.rows);
    }
  }

  // Only a differing column count resets the kept widths. A caller whose names or types changed
  // under the same count must pass a fresh TableWidths.
  if (widths.names.size() != cols.size()) {
    widths.names.assign(cols.size(), -1.0f);
    widths.types.assign(cols.size(), -1.0f);
  }
  float name_w = 0, type_w = 0;
  for (std::size_t i : g.rows) {
    float& nw = widths.names[i];
    if (nw < 0) nw = text_w(cols[i].name, cols[i].pk ? kKeyName : kName);
    float& tw = widths.types[i];
    if (tw < 0) tw = text_w(type_label(cols[i].type_text), kMono) + (cols[i].nullable ? 8.0f : 0.0f);
    name_w = std::max(name_w, nw);
    type_w = std::max(type_w, tw);
  }
  if (widths.title < 0) widths.title = text_w(table.name, kTitle);
  float header_w = widths.title;
  St st = in.overlay ? in.overlay->table(table.name) : St::None;
  // An overlay status takes the badge's place in the header width; the two are never added up.
  float badge_w = st != St::None ? status_width(st) : (g.badge.empty() ? 0.0f : text_w(g.badge, kMono) + 14);

  float header_need = header_w + 30 + badge_w;
  float row_need = name_w + 32 + 20 + type_w + 10;
  // Names of 100 and types of 60 need 100 + 32 + 20 + 60 + 10 = 222. The result is held between
  // 170 and 380, so longer texts don't widen the card further.
  g.width = std::ceil(std::min(std::max({header_need, row_need, 170.0f}), 380.0f));
  std::size_t extra = (g.hidden > 0 ? 1 : 0) + (g.add_row ? 1 : 0);
  std::size_t lines = g.rows.size() + extra;
  // Five lines give 34 + 5 * 22 + 6 = 150; a card without lines is just its 34 high header.
  g.height = lines == 0 ? 34.0f : 34.0f + 22.0f * static_cast<float>(lines) + 6.0f;
  // Types normally end 10 from the right edge. The second term keeps them clear of the names,
  // which can claim at most 45% of the width.
  g.type_x = std::max(g.width - 10 - type_w, std::min(name_w, 0.45f * g.width) + 32 + 12);
  static const std::map<std::string, std::string> no_colors;
  g.color = card_color(table.name, in.colors ? *in.colors : no_colors);
  return g;
}

}  // namespace tavix::erd
