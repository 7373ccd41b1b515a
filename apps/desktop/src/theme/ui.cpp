/*
 * Turns stored preferences into the appearance state the program runs on, and that state back into
 * text for storing. Bytes go through read_prefs into Prefs; build_ui resolves the names to indexes
 * into THEMES, lets the developer override win, and computes the palette. install_ui then moves
 * the result into a single static that ui() and ui_mut() hand out, so it has to run before either.
 * Nothing here locks that static.
 */
#include "theme/ui.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <memory>

#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::theme {

namespace json = tavix_core::json;

namespace {

// prefs_text indexes this by the numeric value of Mode, so the order must follow the enumerators.
// build_ui compares stored modes with the same words.
constexpr std::array<std::string_view, 3> kModeNames = {"dark", "light", "system"};

constexpr std::array<std::string_view, 7> kMonoFamilies = {
    "JetBrains Mono", "SF Mono", "Menlo", "Cascadia Mono", "Consolas", "DejaVu Sans Mono", "Liberation Mono",
};

// One member by its expected type; false when the type is wrong.
bool take_text(const json::Value& v, std::optional<std::string>& out) {
  // Null counts as absent, not as an error: out stays empty and the other members are still
  // accepted.
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.as_string();
  return true;
}

bool take_number(const json::Value& v, std::optional<double>& out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  out = v.as_double();
  return true;
}

// A known theme of the wrong kind is treated like an unknown name. This keeps a light theme out of
// the dark slot and the reverse, whatever the file says.
std::optional<std::size_t> theme_of_kind(const std::optional<std::string>& name, bool dark) {
  if (!name) return std::nullopt;
  auto index = theme_index(*name);
  if (index && THEMES[*index].dark == dark) return index;
  return std::nullopt;
}

float clamp_zoom(float z) {
  if (z < kMinZoom) z = kMinZoom;
  if (z > kMaxZoom) z = kMaxZoom;
  return z;
}

// Empty until install_ui runs; a null pointer here is what ui_installed() reports as false.
std::unique_ptr<Ui>& global() {
  static std::unique_ptr<Ui> state;
  return state;
}

}  // namespace

Prefs read_prefs(std::string_view bytes) {
  auto parsed = json::parse(bytes);
  if (!parsed) return {};
  const json::Value& root = *parsed;
  Prefs p;
  bool ok = true;
  if (root.is_object()) {
    // The reader has already refused duplicate keys.
    for (const auto& [key, value] : root.as_object()) {
      if (key == "dark_theme")
        ok = ok && take_text(value, p.dark_theme);
      else if (key == "light_theme")
        ok = ok && take_text(value, p.light_theme);
      else if (key == "mode")
        ok = ok && take_text(value, p.mode);
      else if (key == "zoom")
        ok = ok && take_number(value, p.zoom);
    }
  } else if (root.is_array() && root.as_array().size() == 4) {
    // Elements count by position: dark theme, light theme, mode, zoom.
    const json::Array& a = root.as_array();
    ok = take_text(a[0], p.dark_theme) && take_text(a[1], p.light_theme) && take_text(a[2], p.mode) &&
         take_number(a[3], p.zoom);
  } else {
    ok = false;
  }
  return ok ? p : Prefs{};
}

std::string prefs_text(const Ui& ui) {
  json::Object o;
  o.add("dark_theme", std::string(THEMES[ui.dark].name));
  o.add("light_theme", std::string(THEMES[ui.light].name));
  o.add("mode", std::string(kModeNames[static_cast<std::size_t>(ui.mode)]));
  o.add("zoom", ui.zoom);
  return json::to_pretty(json::Value(std::move(o)), 2);
}

std::optional<std::size_t> theme_index(std::string_view name) {
  for (std::size_t i = 0; i < THEMES.size(); ++i)
    if (tavix_core::chars::iequals(name, THEMES[i].name)) return i;
  return std::nullopt;
}

std::string pick_mono(const std::function<bool(std::string_view)>& installed) {
  for (std::string_view family : kMonoFamilies)
    if (installed(family)) return std::string(family);
  return "monospace";
}

Ui build_ui(const Prefs& prefs, std::optional<std::string_view> dev_theme, std::string mono,
            const std::function<bool()>& system_dark) {
  Ui ui;
  ui.mono = std::move(mono);
  ui.dark = theme_of_kind(prefs.dark_theme, true).value_or(kTavixDark);
  ui.light = theme_of_kind(prefs.light_theme, false).value_or(kTavixLight);
  ui.mode = Mode::Dark;
  if (prefs.mode == "light")
    ui.mode = Mode::Light;
  else if (prefs.mode == "system")
    ui.mode = Mode::System;

  // Applied after the preferences so that it wins over them. A theme name replaces only the slot
  // of its own kind and forces the matching mode; an unknown name changes nothing.
  if (dev_theme) {
    if (*dev_theme == "dark") {
      ui.mode = Mode::Dark;
    } else if (*dev_theme == "light") {
      ui.mode = Mode::Light;
    } else if (auto index = theme_index(*dev_theme)) {
      if (THEMES[*index].dark) {
        ui.dark = *index;
        ui.mode = Mode::Dark;
      } else {
        ui.light = *index;
        ui.mode = Mode::Light;
      }
    }
  }

  switch (ui.mode) {
    case Mode::Dark:
      ui.is_dark = true;
      break;
    case Mode::Light:
      ui.is_dark = false;
      break;
    case Mode::System:
      ui.is_dark = system_dark();
      break;
  }
  // Needs is_dark and both slots in their final form, so it comes after the switch.
  ui.palette = THEMES[ui.is_dark ? ui.dark : ui.light].palette();
  // Numbers beyond the float range saturate, as a float conversion would.
  float zoom = prefs.zoom ? static_cast<float>(std::clamp(*prefs.zoom, -1e30, 1e30)) : 1.0f;
  ui.zoom = clamp_zoom(zoom);
  return ui;
}

float zoom_step(float zoom, int direction) {
  // Any direction that is not negative steps in. From 1.0 in: 1.1, times ten rounds to 11, giving
  // 1.1. From 2.5 in: 2.6, clamped back to 2.5. Rounding to tenths stops float error from building
  // up over many steps.
  float next = direction < 0 ? zoom - 0.1f : zoom + 0.1f;
  float tenths = std::round(next * 10.0f);
  return clamp_zoom(tenths / 10.0f);
}

const Ui& ui() {
  assert(global() && "theme::ui() read before install_ui");
  return *global();
}

Ui& ui_mut() {
  assert(global() && "theme::ui_mut() used before install_ui");
  return *global();
}

// The earlier object is destroyed, so references obtained from ui() or ui_mut() do not outlive a
// second call.
void install_ui(Ui state) { global() = std::make_unique<Ui>(std::move(state)); }

bool ui_installed() { return global() != nullptr; }

}  // namespace tavix::theme
