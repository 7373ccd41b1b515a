/*
 * Translates a palette into a theme's named colours, once as JSON and once as a ThemeConfig. Three
 * tables drive both forms: each key names a palette entry or a fixed colour. theme_object writes
 * them through text_of, theme_config through color_of, and the two must stay in step so that a
 * theme is the same whichever way it is made. Font size, radii and shadow are constants shared by
 * both, and only the monospace size follows the zoom.
 */
#include "theme/theme_json.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>

#include "tavix/json/value.hpp"
#include "tavix/json/write.hpp"
#include "theme/registry.hpp"
#include "theme/themes.hpp"

namespace tavix::theme {

namespace json = tavix_core::json;

namespace {

using E = PaletteEntry;

// A colour key: a palette entry with its own or a fixed alpha byte, or text.
struct Key {
  std::string_view name;
  // An entry is looked up in the palette being converted, so it differs by theme; text is the same
  // colour in every theme.
  std::variant<E, std::string_view> source;
  // Empty keeps the alpha of the palette entry. A value replaces it: 0x99 is 153 of 255, or 60
  // percent. It is not read for a text source.
  std::optional<std::uint8_t> alpha;
};

constexpr std::string_view kWhite = "#FFFFFF";

// clang-format off
const Key kColors[] = {
    {"background", E::BgApp, {}},
    {"foreground", E::Text, {}},
    {"border", E::Border, {}},
    {"accent.background", E::Selection, {}},
    {"accent.foreground", E::Text, {}},
    {"muted.background", E::BgPanel, {}},
    {"muted.foreground", E::TextMuted, {}},
    {"popover.background", E::BgElevated, {}},
    {"popover.foreground", E::Text, {}},
    {"primary.background", E::Accent, {}},
    {"primary.hover.background", E::Accent, 0xE5},
    {"primary.active.background", E::Accent, 0xCC},
    {"primary.foreground", kWhite, {}},
    {"secondary.background", E::BgHover, {}},
    {"secondary.hover.background", E::BgActive, {}},
    {"secondary.active.background", E::BgActive, {}},
    {"secondary.foreground", E::Text, {}},
    {"input.border", E::BorderStrong, {}},
    {"ring", E::Accent, 0x99},
    {"caret", E::Accent, {}},
    {"selection.background", E::SelectionBorder, 0x59},
    {"list.background", E::BgElevated, {}},
    {"list.active.background", E::BgActive, {}},
    {"list.active.border", E::Accent, {}},
    {"list.hover.background", E::BgHover, {}},
    {"list.even.background", E::GridZebra, {}},
    {"list.head.background", E::GridHeader, {}},
    {"list.highlight.foreground", E::Accent, {}},
    {"tab.background", E::BgPanel, {}},
    {"tab.active.background", E::BgApp, {}},
    {"tab.active.foreground", E::Text, {}},
    {"tab.foreground", E::TextMuted, {}},
    {"tab_bar.background", E::BgPanel, {}},
    {"tab_bar.segmented.background", E::BgInput, {}},
    {"title_bar.background", E::BgPanel, {}},
    {"title_bar.border", E::Border, {}},
    {"status_bar.background", E::BgPanel, {}},
    {"status_bar.border", E::Border, {}},
    {"sidebar.background", E::BgPanel, {}},
    {"sidebar.border", E::Border, {}},
    {"sidebar.foreground", E::Text, {}},
    {"sidebar.accent.background", E::BgActive, {}},
    {"sidebar.accent.foreground", E::Text, {}},
    {"table.background", E::BgApp, {}},
    {"table.head.background", E::GridHeader, {}},
    {"table.head.foreground", E::TextMuted, {}},
    {"table.even.background", E::GridZebra, {}},
    {"table.hover.background", E::BgHover, {}},
    {"table.active.background", E::Selection, {}},
    {"table.active.border", E::SelectionBorder, {}},
    {"table.row.border", E::GridLine, {}},
    {"scrollbar.background", "#00000000", {}},
    {"scrollbar.thumb.background", E::TextDim, 0x72},
    {"scrollbar.thumb.hover.background", E::TextDim, 0xB2},
    {"danger.background", E::Danger, {}},
    {"danger.foreground", kWhite, {}},
    {"success.background", E::Success, {}},
    {"success.foreground", kWhite, {}},
    {"warning.background", E::Warning, {}},
    {"warning.foreground", kWhite, {}},
    {"info.background", E::Accent, {}},
    {"info.foreground", kWhite, {}},
    {"switch.background", E::BorderStrong, {}},
    {"overlay", "", {}},  // by mode, see below
    {"window.border", E::Border, {}},
    {"drag.border", E::Accent, {}},
    {"link", E::Accent, {}},
    {"base.red", E::Danger, {}},
    {"base.green", E::Success, {}},
    {"base.yellow", E::Warning, {}},
    {"base.blue", E::Accent, {}},
};

// These go directly into the document's "highlight" object, beside the nested "syntax" object.
const Key kHighlight[] = {
    {"editor.foreground", E::Text, {}},
    {"editor.background", E::BgApp, {}},
    {"editor.active_line.background", E::BgHover, 0x8C},
    {"editor.line_number", E::TextDim, {}},
    {"editor.active_line_number", E::TextMuted, {}},
    {"editor.invisible", E::TextDim, 0x66},
    {"error", E::Danger, {}},
    {"warning", E::Warning, {}},
    {"info", E::Accent, {}},
};

// Unlike a Key, a syntax style takes its colour only from the palette and has no alpha of its own.
struct Syntax {
  std::string_view name;
  E color;
  // Left out of the document when false, so only italic styles carry a "font_style".
  bool italic = false;
};

// The row order is also the order of kSyntaxStyleNames and of the syntax list in ThemeConfig, so
// moving a row moves it in both.
constexpr Syntax kSyntax[] = {
    {"keyword", E::SqlKeyword},       {"keyword.operator", E::SqlKeyword},
    {"string", E::SqlString},         {"string.special", E::SqlString},
    {"number", E::SqlNumber},         {"float", E::SqlNumber},
    {"boolean", E::SqlNumber},        {"constant", E::SqlNumber},
    {"constant.builtin", E::SqlNumber},
    {"comment", E::SqlComment, true}, {"comment.doc", E::SqlComment, true},
    {"function", E::SqlFunction},     {"function.call", E::SqlFunction},
    {"function.builtin", E::SqlFunction},
    {"operator", E::SqlOperator},
    {"punctuation", E::TextMuted},    {"punctuation.bracket", E::TextMuted},
    {"punctuation.delimiter", E::TextMuted},
    {"type", E::SqlFunction},         {"type.builtin", E::SqlKeyword},
    {"attribute", E::SqlFunction},    {"property", E::Text},
    {"field", E::Text},               {"variable", E::Text},
    {"variable.member", E::Text},     {"parameter", E::SqlOperator},
    {"label", E::SqlOperator},
};
// clang-format on

constexpr std::array<std::string_view, 27> syntax_names() {
  // The loop runs over the array's 27 places, not over the table. The assertion below ties the
  // table's length to the same number, so no row is missed and none is read past the end.
  std::array<std::string_view, 27> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kSyntax[i].name;
  return out;
}

// A new key needs its count raised here. A new syntax style also needs the 27 changed in
// syntax_names and in both declarations of kSyntaxStyleNames.
static_assert(std::size(kColors) == 71 && std::size(kHighlight) == 9 && std::size(kSyntax) == 27);

// Goes through the same rgba8 calls as color_of, so the text and the QColor start from the same
// rounded bytes.
std::string text_of(const Palette& p, E entry, std::optional<std::uint8_t> alpha) {
  const Hsla& c = p[entry];
  return color_text(alpha ? rgba8(c, *alpha) : rgba8(c));
}

// The modal overlay: black, its alpha by mode.
constexpr Rgba8 overlay_of(bool dark) { return Rgba8{0, 0, 0, static_cast<std::uint8_t>(dark ? 0x99 : 0x4D)}; }

// The overlay is taken by name before its table source is looked at, because its alpha hangs on
// the mode: 0x99 in dark themes, 0x4D in light ones.
std::string text_of(const Palette& p, const Key& key, bool dark) {
  if (key.name == "overlay") return color_text(overlay_of(dark));
  // get_if gives null for a fixed colour, which is then returned as it stands in the table.
  if (auto* entry = std::get_if<E>(&key.source)) return text_of(p, *entry, key.alpha);
  return std::string(std::get<std::string_view>(key.source));
}

QColor qcolor_of(const Rgba8& c) { return QColor(c.r, c.g, c.b, c.a); }

QColor color_of(const Palette& p, E entry, std::optional<std::uint8_t> alpha) {
  const Hsla& c = p[entry];
  return qcolor_of(alpha ? rgba8(c, *alpha) : rgba8(c));
}

// The counterpart of text_of for ThemeConfig. The order of the cases is the same and has to stay
// so.
QColor color_of(const Palette& p, const Key& key, bool dark) {
  if (key.name == "overlay") return qcolor_of(overlay_of(dark));
  if (auto* entry = std::get_if<E>(&key.source)) return color_of(p, *entry, key.alpha);
  // A fixed text that does not parse becomes fully transparent instead of failing.
  return parse_color_text(std::get<std::string_view>(key.source)).value_or(QColor(0, 0, 0, 0));
}

// What every theme of the document has alike.
constexpr double kFontSize = 15;
// The application style sheet writes this one as its border radius, in px.
constexpr int kRadius = 6;
constexpr int kRadiusLarge = 8;
constexpr bool kShadow = false;

// The monospace size a zoom gives: none when it is not finite (the
// document's null).
std::optional<double> mono_size_of(float zoom) {
  // A zoom of 1.5 gives 18. The product is made in float and only then widened, and both the
  // document and ThemeConfig take it from here, so they hold the same number.
  const float size = 12.0f * zoom;
  // Catches a zoom that is infinite or not a number, and also a finite one so large that the
  // product overflows: 12 times 3e37 exceeds the float range.
  if (!std::isfinite(size)) return std::nullopt;
  return static_cast<double>(size);
}

// `dark` sets both the "mode" text and the overlay's alpha; the palette itself is not examined for
// its kind.
json::Value theme_object(std::string_view name, const Palette& p, bool dark, std::string_view mono, float zoom) {
  json::Object colors;
  for (const Key& key : kColors) colors.add(std::string(key.name), text_of(p, key, dark));

  json::Object highlight;
  for (const Key& key : kHighlight) highlight.add(std::string(key.name), text_of(p, key, dark));
  json::Object syntax;
  for (const Syntax& s : kSyntax) {
    json::Object style;
    style.add("color", text_of(p, s.color, std::nullopt));
    if (s.italic) style.add("font_style", "italic");
    syntax.add(std::string(s.name), std::move(style));
  }
  // The nested object has to be added before `highlight` is moved into the theme below.
  highlight.add("syntax", std::move(syntax));

  const std::optional<double> mono_size = mono_size_of(zoom);
  json::Object theme;
  theme.add("name", std::string(name));
  theme.add("mode", dark ? "dark" : "light");
  theme.add("font.size", kFontSize);
  theme.add("mono_font.family", std::string(mono));
  // The key is present even without a usable size, so a reader has to accept a null here.
  theme.add("mono_font.size", mono_size ? json::Value(*mono_size) : json::Value());
  theme.add("radius", kRadius);
  theme.add("radius.lg", kRadiusLarge);
  theme.add("shadow", kShadow);
  theme.add("colors", std::move(colors));
  theme.add("highlight", std::move(highlight));
  return theme;
}

json::Value document(json::Array themes) {
  json::Object doc;
  doc.add("name", "Tavix");
  doc.add("author", "Tavix");
  doc.add("themes", std::move(themes));
  return json::Value(std::move(doc));
}

}  // namespace

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// would otherwise be private to this source.
const std::array<std::string_view, 27> kSyntaxStyleNames = syntax_names();

// The indexes are not range-checked. The two names are fixed whichever rows are chosen, and the
// mode follows the argument's position, not the row's own `dark` flag, so the dark row has to be
// passed first.
std::string theme_json(std::string_view mono, std::size_t dark, std::size_t light, float zoom) {
  json::Array themes;
  themes.push_back(theme_object("Tavix Dark", THEMES[dark].palette(), true, mono, zoom));
  themes.push_back(theme_object("Tavix Light", THEMES[light].palette(), false, mono, zoom));
  return json::to_compact(document(std::move(themes)));
}

// Fills the fields from the same tables and constants as theme_object, without writing and parsing
// text. A field added to one has to be added to the other.
ThemeConfig theme_config(std::string_view name, const Palette& p, bool dark, std::string_view mono, float zoom) {
  ThemeConfig t;
  t.name = std::string(name);
  t.dark = dark;
  t.font_size = kFontSize;
  t.mono_family = std::string(mono);
  t.mono_size = mono_size_of(zoom);
  t.radius = kRadius;
  t.radius_lg = kRadiusLarge;
  t.shadow = kShadow;
  t.colors.reserve(std::size(kColors));
  // Kept as a list in table order; a colour's position here is its row in kColors.
  for (const Key& key : kColors) t.colors.emplace_back(std::string(key.name), color_of(p, key, dark));
  t.highlight.reserve(std::size(kHighlight));
  for (const Key& key : kHighlight) t.highlight.emplace_back(std::string(key.name), color_of(p, key, dark));
  t.syntax.reserve(std::size(kSyntax));
  for (const Syntax& s : kSyntax)
    t.syntax.push_back(SyntaxColor{std::string(s.name), color_of(p, s.color, std::nullopt), s.italic});
  return t;
}

json::Value builtin_themes_document(std::string_view mono, float zoom) {
  json::Array themes;
  // Here each row supplies its own name and `dark` flag, unlike in theme_json.
  for (const ThemeSpec& t : THEMES) themes.push_back(theme_object(t.name, t.palette(), t.dark, mono, zoom));
  return document(std::move(themes));
}

}  // namespace tavix::theme
