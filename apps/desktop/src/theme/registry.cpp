/*
 * Turns theme configurations, read from JSON or built from the built-in specs, into the toolkit
 * state that windows are styled from. Loading goes from `load` through `load_value` to `theme_of`
 * and `colors_of`, and the first error ends it before anything is registered. `apply` skips JSON:
 * it builds a dark and a light configuration from `ui()`, puts them in the registry, copies them
 * into the toolkit and then refreshes the windows.
 */
#include "theme/registry.hpp"

#include <fmt/format.h>

#include "tavix/json/parse.hpp"
#include "tavix/text/ascii.hpp"
#include "theme/theme_json.hpp"
#include "theme/themes.hpp"
#include "theme/ui.hpp"

namespace tavix::theme {

namespace json = tavix_core::json;
using tavix_core::Error;
using tavix_core::Result;

namespace {

// The first match wins. The fallback has alpha 0 but is still a valid QColor, so `isValid()` does
// not reveal a missing key.
QColor find_in(const std::vector<std::pair<std::string, QColor>>& list, std::string_view key) {
  for (const auto& [name, color] : list)
    if (name == key) return color;
  return QColor(0, 0, 0, 0);
}

Result<QColor> color_member(const std::string& key, const json::Value& v) {
  if (v.is_string())
    if (auto c = parse_color_text(v.as_string())) return *c;
  return Error::message(json::at(fmt::format("`{}` is not a colour", key), v.position()));
}

Result<std::vector<std::pair<std::string, QColor>>> colors_of(const json::Object& o, bool skip_syntax) {
  std::vector<std::pair<std::string, QColor>> out;
  for (const auto& [key, value] : o) {
    // "syntax" holds an object of styles, which `color_member` would reject as a colour;
    // `theme_of` reads it separately.
    if (skip_syntax && key == "syntax") continue;
    TAVIX_TRY_ASSIGN(c, color_member(key, value));
    out.emplace_back(key, c);
  }
  return out;
}

Result<ThemeConfig> theme_of(const json::Value& v) {
  if (!v.is_object()) return Error::message(json::at("a theme is not an object", v.position()));
  const json::Object& o = v.as_object();
  ThemeConfig t;
  const json::Value* name = o.find("name");
  // The name is the one required member. The optional ones below keep their ThemeConfig defaults
  // when absent or of the wrong type, but a malformed colour fails the whole theme.
  if (!name || !name->is_string()) return Error::message(json::at("a theme has no name", v.position()));
  t.name = name->as_string();
  // Any string except exactly "light" means dark.
  if (const json::Value* mode = o.find("mode"); mode && mode->is_string()) t.dark = mode->as_string() != "light";
  if (const json::Value* f = o.find("font.size"); f && f->is_number()) t.font_size = f->as_double();
  if (const json::Value* f = o.find("mono_font.family"); f && f->is_string()) t.mono_family = f->as_string();
  if (const json::Value* f = o.find("mono_font.size"); f && f->is_number()) t.mono_size = f->as_double();
  // The cast drops the fraction: 6.9 gives a radius of 6.
  if (const json::Value* f = o.find("radius"); f && f->is_number()) t.radius = static_cast<int>(f->as_double());
  if (const json::Value* f = o.find("radius.lg"); f && f->is_number()) t.radius_lg = static_cast<int>(f->as_double());
  if (const json::Value* f = o.find("shadow"); f && f->is_bool()) t.shadow = f->as_bool();
  if (const json::Value* c = o.find("colors"); c && c->is_object()) {
    TAVIX_TRY_ASSIGN(colors, colors_of(c->as_object(), false));
    t.colors = std::move(colors);
  }
  if (const json::Value* h = o.find("highlight"); h && h->is_object()) {
    TAVIX_TRY_ASSIGN(highlight, colors_of(h->as_object(), true));
    t.highlight = std::move(highlight);
    if (const json::Value* s = h->as_object().find("syntax"); s && s->is_object()) {
      for (const auto& [key, style] : s->as_object()) {
        if (!style.is_object())
          return Error::message(json::at(fmt::format("`{}` is not a style", key), style.position()));
        // A style without a "color" member keeps this transparent black.
        SyntaxColor sc{key, QColor(0, 0, 0, 0), false};
        if (const json::Value* c = style.as_object().find("color")) {
          TAVIX_TRY_ASSIGN(color, color_member(key, *c));
          sc.color = color;
        }
        if (const json::Value* fs = style.as_object().find("font_style"); fs && fs->is_string())
          sc.italic = fs->as_string() == "italic";
        t.syntax.push_back(std::move(sc));
      }
    }
  }
  return t;
}

}  // namespace

std::optional<QColor> parse_color_text(std::string_view text) {
  // Fixing the length at 7 or 9 keeps `text[i + 1]` in bounds below and `b` at most 3.
  if (text.size() != 7 && text.size() != 9) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  int bytes[4] = {0, 0, 0, 255};
  // Each step reads one byte from two digits: "#1A2B3C" gives 1 × 16 + 10 = 26, then 43 and 60,
  // and alpha stays 255.
  for (std::size_t i = 1, b = 0; i < text.size(); i += 2, ++b) {
    int hi = tavix_core::chars::hex_value(text[i]), lo = tavix_core::chars::hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[b] = hi * 16 + lo;
  }
  return QColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

QColor ThemeConfig::color(std::string_view key) const { return find_in(colors, key); }

QColor ThemeConfig::highlight_color(std::string_view key) const { return find_in(highlight, key); }

// The pointer refers into `syntax` and is good only while that vector is unchanged.
const SyntaxColor* ThemeConfig::syntax_style(std::string_view key) const {
  for (const SyntaxColor& s : syntax)
    if (s.name == key) return &s;
  return nullptr;
}

tavix_core::Status ThemeRegistry::load(std::string_view document) {
  TAVIX_TRY_ASSIGN(doc, json::parse(document));
  return load_value(doc);
}

tavix_core::Status ThemeRegistry::load_value(const json::Value& doc) {
  if (!doc.is_object()) return Error::message("the theme set is not an object");
  const json::Value* list = doc.as_object().find("themes");
  if (!list || !list->is_array()) return Error::message("the theme set has no themes");
  // Themes are collected here first, so an error in a later one leaves the registry as it was.
  std::vector<ThemeConfig> loaded;
  for (const json::Value& v : list->as_array()) {
    TAVIX_TRY_ASSIGN(t, theme_of(v));
    loaded.push_back(std::move(t));
  }
  // When a document repeats a name, the later theme replaces the earlier.
  for (ThemeConfig& t : loaded) put(std::move(t));
  return {};
}

void ThemeRegistry::put(ThemeConfig config) {
  bool replaced = false;
  for (ThemeConfig& old : themes_) {
    if (old.name == config.name) {
      // Copied, not moved: the loop goes on comparing `config.name` with the remaining themes.
      old = config;
      replaced = true;
    }
  }
  // Growing the vector can move its elements, so pointers from an earlier `find` must not be kept
  // across a `put`.
  if (!replaced) themes_.push_back(std::move(config));
}

const ThemeConfig* ThemeRegistry::find(std::string_view name) const {
  for (const ThemeConfig& t : themes_)
    if (t.name == name) return &t;
  return nullptr;
}

const ThemeConfig* ToolkitTheme::active() const {
  // There is no fallback to the other mode: dark mode with only a light configuration gives
  // nullptr.
  const auto& c = dark_mode ? dark : light;
  return c ? &*c : nullptr;
}

ThemeRegistry& registry() {
  static ThemeRegistry r;
  return r;
}

ToolkitTheme& toolkit() {
  static ToolkitTheme t;
  return t;
}

ThemeNotifier& notifier() {
  static ThemeNotifier* n = new ThemeNotifier;  // lives as long as the process
  return *n;
}

std::vector<ThemeConfig> builtin_configs() {
  std::vector<ThemeConfig> out;
  out.reserve(THEMES.size());
  for (const ThemeSpec& spec : THEMES)
    out.push_back(theme_config(spec.name, spec.palette(), spec.dark, "monospace", 1.0f));
  return out;
}

void apply() {
  const Ui& state = ui();
  // What registry().load(theme_json(...)) would read, without the document.
  registry().put(theme_config("Tavix Dark", THEMES[state.dark].palette(), true, state.mono, state.zoom));
  // The two names are fixed, so repeated calls replace these entries instead of adding more.
  registry().put(theme_config("Tavix Light", THEMES[state.light].palette(), false, state.mono, state.zoom));
  ToolkitTheme& tk = toolkit();
  // The toolkit gets copies, so later registry changes do not reach it until the next `apply`.
  if (const ThemeConfig* light = registry().find("Tavix Light")) tk.light = *light;
  if (const ThemeConfig* dark = registry().find("Tavix Dark")) tk.dark = *dark;
  tk.dark_mode = state.is_dark;
  tk.font_size = 15;
  tk.mono_family = state.mono;
  // Zoom scales the monospace size only: at 1.5 it is 18 while the base font stays 15.
  tk.mono_size = 12.0f * state.zoom;
  tk.shadow = false;
  tk.ring = true;
  // Comes last because it reads the toolkit fields set above.
  refresh_windows();
}

}  // namespace tavix::theme
