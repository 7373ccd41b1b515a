/*
 * Holds the built-in theme rows and expands a row into a full palette. A row either brings a
 * complete table of named colours or only base colours, from which derived_table mixes the others.
 * Both kinds end in palette_from_table, which matches colours to palette entries by name and
 * converts them to HSLA. The rows are constant and a palette is computed anew on each call.
 */
#include "theme/themes.hpp"

namespace tavix::theme {

namespace {

// Given to a palette entry whose name the table lacks, so a misspelt name shows up as magenta on
// screen instead of stopping the program.
constexpr Rgb kMissing = 0xFF00FF;

// The house themes' tables, in palette order.
constexpr NamedColor kTavixDarkTable[] = {
    {"bg.app", 0x0E1014},
    {"bg.panel", 0x14171C},
    {"bg.elevated", 0x1B1F26},
    {"bg.input", 0x101317},
    {"bg.hover", 0x20252E},
    {"bg.active", 0x262C37},
    {"selection", 0x24406F},
    {"selection.border", 0x4F8CFF},
    {"border", 0x242933},
    {"border.strong", 0x313745},
    {"text", 0xE7E9EE},
    {"text.muted", 0xA0A8B6},
    {"text.dim", 0x6C7486},
    {"accent", 0x4F8CFF},
    {"success", 0x3FB950},
    {"warning", 0xD29922},
    {"danger", 0xF85149},
    {"grid.line", 0x1D2129},
    {"grid.zebra", 0x121519},
    {"grid.header", 0x171A20},
    {"cell.null", 0x6C7486},
    {"cell.number", 0xE7E9EE},
    {"edit.modified", 0x3B3217},
    {"edit.inserted", 0x15331E},
    {"edit.deleted", 0x3A191B},
    {"sql.keyword", 0xC792EA},
    {"sql.string", 0xA5D6A7},
    {"sql.number", 0xF7A26B},
    {"sql.comment", 0x6C7486},
    {"sql.function", 0x82AAFF},
    {"sql.operator", 0x89DDFF},
    {"env.local", 0x8B93A2},
    {"env.development", 0x3FB950},
    {"env.staging", 0xD29922},
    {"env.production", 0xF85149},
};

// Has the same names as the dark table. The lookup goes by name, so the palette order helps the
// reader but does not affect the result.
constexpr NamedColor kTavixLightTable[] = {
    {"bg.app", 0xFFFFFF},
    {"bg.panel", 0xF6F7F9},
    {"bg.elevated", 0xFFFFFF},
    {"bg.input", 0xFFFFFF},
    {"bg.hover", 0xEEF1F5},
    {"bg.active", 0xE6EBF2},
    {"selection", 0xD3E2FF},
    {"selection.border", 0x2F6FEB},
    {"border", 0xE2E5EA},
    {"border.strong", 0xCDD2DA},
    {"text", 0x1E2329},
    {"text.muted", 0x586170},
    {"text.dim", 0x8B93A2},
    {"accent", 0x2F6FEB},
    {"success", 0x1A7F37},
    {"warning", 0x9A6700},
    {"danger", 0xCF222E},
    {"grid.line", 0xECEEF1},
    {"grid.zebra", 0xFAFBFC},
    {"grid.header", 0xF3F4F6},
    {"cell.null", 0x8B93A2},
    {"cell.number", 0x1E2329},
    {"edit.modified", 0xFFF4D1},
    {"edit.inserted", 0xDAF5E1},
    {"edit.deleted", 0xFFE1E1},
    {"sql.keyword", 0x8250DF},
    {"sql.string", 0x0A7F3F},
    {"sql.number", 0xB35900},
    {"sql.comment", 0x8B93A2},
    {"sql.function", 0x0550AE},
    {"sql.operator", 0x57606A},
    {"env.local", 0x8B93A2},
    {"env.development", 0x1A7F37},
    {"env.staging", 0x9A6700},
    {"env.production", 0xCF222E},
};

// Checks only the number of rows. A wrong or repeated name still compiles, and the entry left
// without a match gets kMissing.
static_assert(std::size(kTavixDarkTable) == kPaletteSize && std::size(kTavixLightTable) == kPaletteSize);

}  // namespace

// clang-format off
const std::array<ThemeSpec, kThemeCount> THEMES = {{
    //  name           overrides         bg        panel     elevated  input     border    text      muted     accent    keyword   string    number    function  operator  dark
    {"Tavix Dark",  kTavixDarkTable,  0x0E1014, 0x14171C, 0x1B1F26, 0x101317, 0x242933, 0xE7E9EE, 0xA0A8B6, 0x4F8CFF, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, true},
    {"True Dark",   {},               0x000000, 0x0A0A0A, 0x141414, 0x050505, 0x1C1C1C, 0xEDEDED, 0xA3A3A3, 0x4F8CFF, 0xC792EA, 0xA5D6A7, 0xF7A26B, 0x82AAFF, 0x89DDFF, true},
    {"Burnt Black", {},               0x0C0A09, 0x151210, 0x1E1A17, 0x0A0807, 0x2A2420, 0xF3EDE7, 0xAEA49B, 0xF97316, 0xFB923C, 0xA3BE8C, 0xF2CC8F, 0xE5C07B, 0xD6A77A, true},
    {"Graphite",    {},               0x1E1F22, 0x2B2D30, 0x323438, 0x1B1C1F, 0x393B40, 0xDFE1E5, 0xA0A4AB, 0x548AF7, 0xCF8E6D, 0x6AAB73, 0x2AACB8, 0x56A8F5, 0xBCBEC4, true},
    {"Dim",         {},               0x22272E, 0x1C2128, 0x2D333B, 0x1C2128, 0x444C56, 0xADBAC7, 0x768390, 0x539BF5, 0xF47067, 0x96D0FF, 0x6CB6FF, 0xDCBDFB, 0xADBAC7, true},
    {"Midnight",    {},               0x0A0F1E, 0x0E1428, 0x141B33, 0x080C18, 0x1D2643, 0xE2E8F5, 0x97A3C0, 0x7AA2F7, 0xBB9AF7, 0x9ECE6A, 0xFF9E64, 0x7DCFFF, 0x89DDFF, true},
    {"Forest",      {},               0x0B110E, 0x101814, 0x16201B, 0x090E0B, 0x1F2B24, 0xE4EDE8, 0x9DB0A5, 0x34D399, 0xC4B5FD, 0xA7F3D0, 0xFCD34D, 0x6EE7B7, 0x93C5FD, true},
    {"Aubergine",   {},               0x120E17, 0x19131F, 0x211A29, 0x0F0B13, 0x2D2436, 0xEEE8F4, 0xABA0B8, 0xC084FC, 0xF0ABFC, 0x86EFAC, 0xFDBA74, 0xA5B4FC, 0x67E8F9, true},
    {"Ocean",       {},               0x071417, 0x0B1C20, 0x10262B, 0x061115, 0x173238, 0xE0F2F1, 0x94B8B6, 0x2DD4BF, 0x7DD3FC, 0xBEF264, 0xFDBA74, 0x5EEAD4, 0x93C5FD, true},
    {"Tavix Light", kTavixLightTable, 0xFFFFFF, 0xF6F7F9, 0xFFFFFF, 0xFFFFFF, 0xE2E5EA, 0x1E2329, 0x586170, 0x2F6FEB, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, false},
    {"Paper",       {},               0xFBF8F3, 0xF3EEE6, 0xFFFDF9, 0xFFFFFF, 0xE4DCCF, 0x2B2621, 0x6E655B, 0xC2410C, 0xA626A4, 0x50A14F, 0x986801, 0x4078F2, 0x0184BC, false},
    {"Fog",         {},               0xF4F5F7, 0xEBEDF0, 0xFFFFFF, 0xFFFFFF, 0xD9DDE3, 0x1F2328, 0x59636E, 0x0969DA, 0xCF222E, 0x0A3069, 0x0550AE, 0x8250DF, 0x24292F, false},
}};
// clang-format on

std::array<NamedColor, kPaletteSize> ThemeSpec::derived_table() const {
  // Status colours follow the kind, not the base colours.
  const Rgb success = dark ? 0x3FB950 : 0x1A7F37;
  // The status colours equal those in the two house tables, so a change meant for all themes has
  // to be made there too.
  const Rgb warning = dark ? 0xD29922 : 0x9A6700;
  const Rgb danger = dark ? 0xF85149 : 0xCF222E;
  // Picks the mixing strength by kind. Each pair below has the larger share for dark themes, for
  // example 0.3 against 0.18 for the selection.
  auto pick = [this](float dark_t, float light_t) { return dark ? dark_t : light_t; };
  // Serves three entries: text.dim, cell.null and sql.comment.
  const Rgb dim = mix(muted, bg, 0.38f);
  // Position decides the meaning, as the loop below pairs value i with kPaletteNames[i]. A value
  // put in the wrong place shifts the later ones to other names. One too many does not compile,
  // but one too few would leave the last entry zero, which is black, without an error.
  const Rgb colors[kPaletteSize] = {
      bg,
      panel,
      elevated,
      input,
      mix(panel, text, pick(0.07f, 0.05f)),
      mix(panel, text, pick(0.12f, 0.09f)),
      mix(bg, accent, pick(0.3f, 0.18f)),
      accent,
      border,
      mix(border, text, 0.12f),
      text,
      muted,
      dim,
      accent,
      success,
      warning,
      danger,
      mix(bg, border, 0.75f),
      mix(bg, text, pick(0.02f, 0.015f)),
      panel,
      dim,
      text,
      mix(bg, warning, pick(0.22f, 0.18f)),
      mix(bg, success, pick(0.2f, 0.16f)),
      mix(bg, danger, pick(0.2f, 0.14f)),
      sql_keyword,
      sql_string,
      sql_number,
      dim,
      sql_function,
      sql_operator,
      muted,
      success,
      warning,
      danger,
  };
  std::array<NamedColor, kPaletteSize> table;
  // Runs over the full palette size, so each element of the uninitialised array is set before it
  // is returned.
  for (std::size_t i = 0; i < kPaletteSize; ++i) table[i] = NamedColor{kPaletteNames[i], colors[i]};
  return table;
}

// Takes tables of any length and order. Names unknown to the palette are ignored, and an empty
// table gives a palette that is magenta throughout. With 35 names the nested search makes at most
// 35 * 35 = 1225 comparisons.
Palette palette_from_table(std::span<const NamedColor> table) {
  Palette p;
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    Rgb color = kMissing;
    for (const NamedColor& pair : table) {
      if (pair.name == kPaletteNames[i]) {
        color = pair.color;
        // The first match wins when a name occurs twice.
        break;
      }
    }
    // Runs for every entry, matched or not, so no part of the palette is left unset.
    p.entries[i] = hsla(color);
  }
  return p;
}

Palette ThemeSpec::palette() const {
  // A table replaces the derivation completely; it is not laid over it. For "Tavix Dark" the row's
  // 0x000000 for keywords is therefore not used, and sql.keyword comes out as 0xC792EA from its
  // table. A partial table would leave its other entries at kMissing.
  if (!overrides.empty()) return palette_from_table(overrides);
  // The span passed below only refers to the colours, so the array is held in a local for the
  // length of the call.
  auto table = derived_table();
  return palette_from_table(table);
}

}  // namespace tavix::theme
