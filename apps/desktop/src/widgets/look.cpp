/*
 * Fills plain Look and TileLook values and maps engines and environments to icons, colours and
 * palette entries. The builders set just the fields that differ from the defaults, so an unset
 * hover or pressed paint means no change in that state. Palette entries stay symbolic in a Look
 * until Paint::resolve reads them from the palette it is given, so a Look outlives a theme change.
 */
#include "widgets/look.hpp"

#include "tavix/config/connection_config.hpp"

#include <algorithm>
#include <cmath>

namespace tavix::widgets {

using E = PaletteEntry;

QColor Paint::resolve(const theme::Palette& palette) const {
  if (kind_ == Kind::None) return QColor(0, 0, 0, 0);
  theme::Rgba8 b = theme::rgba8(kind_ == Kind::Entry ? palette[entry_] : color_);
  return QColor(b.r, b.g, b.b, b.a);
}

// The result of an entry no longer follows the theme and has to be made anew for another palette.
// Alphas multiply: 0.5 by 0.16 gives 0.08.
Paint Paint::with_alpha(float alpha, const theme::Palette& palette) const {
  if (kind_ == Kind::None) return *this;
  Hsla c = kind_ == Kind::Entry ? palette[entry_] : color_;
  c.a *= alpha;
  return Paint(c);
}

Look kbd_look() {
  Look l;
  l.height = 18;
  l.pad_x = 5;
  l.radius = 4;
  l.border = E::BorderStrong;
  l.background = E::BgInput;
  l.text = E::TextMuted;
  l.font_px = 10.5f;
  return l;
}

Look ibtn_look() {
  Look l;
  l.height = 30;
  l.width = 30;
  l.radius = 6;
  l.hover_background = E::BgHover;
  l.pressed_background = E::BgActive;
  l.icon_px = 15;
  l.icon = E::TextMuted;
  l.centred = true;
  l.pointer = true;
  return l;
}

Look obtn_look() {
  Look l;
  l.height = 30;
  l.pad_x = 12;
  l.gap = 6;
  l.radius = 6;
  l.border = E::BorderStrong;
  l.background = E::BgElevated;
  l.text = E::Text;
  l.font_px = 12.5f;
  l.hover_background = E::BgHover;
  l.centred = true;
  l.pointer = true;
  return l;
}

Look sbtn_look(Paint background, Paint text) {
  Look l;
  l.height = 30;
  l.pad_x = 12;
  l.gap = 6;
  l.radius = 6;
  l.background = background;
  l.text = text;
  l.font_px = 12.5f;
  l.weight = 500;
  // The background is the caller's, so hover and press fade the button instead of swapping in a
  // palette colour.
  l.hover_opacity = 0.9f;
  l.pressed_opacity = 0.8f;
  l.centred = true;
  l.pointer = true;
  return l;
}

Look tbtn_look(Paint icon) {
  Look l;
  l.height = 30;
  l.pad_x = 8;
  l.gap = 6;
  l.radius = 6;
  l.text = E::Text;
  l.font_px = 12.5f;
  l.hover_background = E::BgHover;
  l.pressed_background = E::BgActive;
  l.icon_px = 14;
  l.icon = icon;
  l.pointer = true;
  return l;
}

Look badge_look(Paint color) {
  Look l;
  l.height = 16;
  l.pad_x = 5;
  l.radius = 4;
  l.background = color;
  // Text and background share one colour; without this factor the text would vanish into its box.
  l.background_alpha = 0.16f;
  l.text = color;
  l.font_px = 10;
  l.weight = 600;
  return l;
}

Look seg_look(bool selected, int height) {
  bool large = height > 30;
  Look l;
  // The 6 matches the 2 px padding and 1 px border of segs_look, top and bottom: a 30 px control
  // has 24 px segments.
  l.height = height - 6;
  l.pad_x = large ? 12 : 10;
  l.radius = 5;
  l.background = selected ? Paint(E::BgActive) : Paint();
  l.text = selected ? E::Text : E::TextMuted;
  l.font_px = large ? 13 : 12;
  l.weight = selected ? 500 : 400;
  // None keeps the selected background under the mouse; BgHover would replace it.
  l.hover_background = selected ? Paint() : Paint(E::BgHover);
  l.pointer = true;
  return l;
}

Look segs_look() {
  Look l;
  l.pad_x = 2;
  l.pad_y = 2;
  l.gap = 2;
  l.radius = 7;
  l.border = E::Border;
  l.background = E::BgInput;
  return l;
}

Look section_look() {
  Look l;
  l.text = E::TextDim;
  l.font_px = 10.5f;
  l.weight = 600;
  return l;
}

PaletteEntry env_entry(tavix_core::config::Environment environment) {
  using tavix_core::config::Environment;
  switch (environment) {
    case Environment::Development:
      return PaletteEntry::EnvDevelopment;
    case Environment::Staging:
      return PaletteEntry::EnvStaging;
    case Environment::Production:
      return PaletteEntry::EnvProduction;
    case Environment::Local:
      break;
  }
  // Local leaves the switch by break and lands here, as does a value outside the enumerators.
  return PaletteEntry::EnvLocal;
}

std::string_view engine_icon(Driver engine) {
  switch (engine) {
    case Driver::Mysql:
      return "cylinder";
    case Driver::Mssql:
      return "server";
    case Driver::Postgres:
      return "hexagon";
  }
  return "database";
}

Hsla engine_color(Driver engine) {
  switch (engine) {
    case Driver::Mysql:
      return theme::hsla(0x0EA5E9);
    case Driver::Mssql:
      return theme::hsla(0xE11D48);
    case Driver::Postgres:
      return theme::hsla(0x6366F1);
  }
  return theme::hsla(0x0EA5E9);
}

TileLook db_tile_look(Driver engine, int size) {
  TileLook t;
  // Size 20 gives a radius of 6 and an icon of 13 (12.8 rounded). Below size 10 the floor of 3
  // takes over: at size 8 the product is only 2.4.
  t.radius = std::max(0.3f * static_cast<float>(size), 3.0f);
  t.icon_px = static_cast<int>(std::lround(0.64 * size));
  t.background = engine_color(engine);
  t.icon = Hsla{0.0f, 0.0f, 0.96f, 1.0f};
  return t;
}

}  // namespace tavix::widgets
