/*
 * Connects the application's service table to the theme state. fill_appearance stores functions in
 * it, so a caller reads the appearance as a copied snapshot and changes it with mode bytes and
 * theme indexes. The two theme setters just record an index of the matching kind; set_pref is what
 * turns the recorded index into a palette.
 */
#include <QColor>

#include "app/services.hpp"
#include "theme/appearance.hpp"
#include "theme/install.hpp"
#include "theme/system_appearance.hpp"
#include "theme/themes.hpp"
#include "theme/ui.hpp"

namespace tavix::theme {

namespace {

// The service table carries modes as bytes, and the casts in snapshot and fill_appearance rely on
// both sides using equal values.
static_assert(app::kModeDark == static_cast<std::uint8_t>(Mode::Dark));
static_assert(app::kModeLight == static_cast<std::uint8_t>(Mode::Light));
static_assert(app::kModeSystem == static_cast<std::uint8_t>(Mode::System));
static_assert(app::kLastDarkTheme + 1 == kTavixLight && app::kLastTheme + 1 == kThemeCount);

app::Appearance snapshot() {
  const Ui& state = ui();
  app::Appearance a;
  a.mode = static_cast<std::uint8_t>(state.mode);
  a.is_dark = state.is_dark;
  a.dark = state.dark;
  a.light = state.light;
  for (const ThemeSpec& t : THEMES) a.themes.push_back(app::ThemeEntry{std::string(t.name), t.dark});
  return a;
}

// A choice of the wrong kind would break the state's invariants: ignored.
void set_choice(std::size_t index, bool dark) {
  if (index >= THEMES.size() || THEMES[index].dark != dark) return;
  (dark ? ui_mut().dark : ui_mut().light) = index;
}

QColor color_named(std::string_view name) {
  auto entry = palette_entry(name);
  // An unknown name shows as opaque magenta, bytes 255, 0, 255, 255.
  Rgba8 b = rgba8(entry ? ui().palette[*entry] : hsla(0xFF00FF));
  return QColor(b.r, b.g, b.b, b.a);
}

}  // namespace

void fill_appearance(app::AppServices& h, std::function<void()> refresh_menus) {
  h.appearance = snapshot;
  h.set_pref = [refresh = std::move(refresh_menus)](std::uint8_t mode, bool dark) {
    // A byte above kModeSystem is taken as system mode instead of being cast.
    set_pref(mode <= app::kModeSystem ? static_cast<Mode>(mode) : Mode::System, dark, refresh);
  };
  h.set_dark_theme = [](std::size_t index) { set_choice(index, true); };
  h.set_light_theme = [](std::size_t index) { set_choice(index, false); };
  h.system_is_dark = system_is_dark;
  h.zoom_in = zoom_in;
  h.zoom_out = zoom_out;
  h.zoom_reset = zoom_reset;
  h.color = color_named;
}

}  // namespace tavix::theme
