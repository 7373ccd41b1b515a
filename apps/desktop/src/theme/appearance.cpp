/*
 * Changes the shared Ui state, then calls apply and save_prefs in that order, so what is drawn and
 * what is stored both come from the new state. Theme changes end in set_pref, which reads the
 * stored dark and light indexes, so choose_theme stores its index before calling it. Zoom changes
 * go through set_zoom and leave the palette alone.
 */
#include "theme/appearance.hpp"

#include "tavix/config/data_dir.hpp"
#include "tavix/saved/write_atomic.hpp"
#include "theme/registry.hpp"

namespace tavix::theme {

namespace {

void set_zoom(float zoom) {
  ui_mut().zoom = zoom;
  apply();
  save_prefs();
}

}  // namespace

void set_pref(Mode mode, bool dark, const std::function<void()>& refresh_menus) {
  Ui& state = ui_mut();
  std::size_t index;
  switch (mode) {
    case Mode::Dark:
      state.mode = Mode::Dark;
      state.is_dark = true;
      index = state.dark;
      break;
    case Mode::Light:
      state.mode = Mode::Light;
      state.is_dark = false;
      index = state.light;
      break;
    default:
      state.mode = Mode::System;
      state.is_dark = dark;
      index = dark ? state.dark : state.light;
      break;
  }
  state.palette = THEMES[index].palette();
  apply();
  save_prefs();
  if (refresh_menus) refresh_menus();
}

void choose_theme(std::size_t index, const std::function<void()>& refresh_menus) {
  Ui& state = ui_mut();
  // The index must be below THEMES.size(); it is used here without a range check.
  if (THEMES[index].dark) {
    state.dark = index;
    set_pref(Mode::Dark, true, refresh_menus);
  } else {
    state.light = index;
    set_pref(Mode::Light, false, refresh_menus);
  }
}

void toggle_dark_light(const std::function<void()>& refresh_menus) {
  // The second argument has no effect here, because the mode passed is never Mode::System.
  set_pref(ui().is_dark ? Mode::Light : Mode::Dark, !ui().is_dark, refresh_menus);
}

void zoom_in() { set_zoom(zoom_step(ui().zoom, +1)); }
void zoom_out() { set_zoom(zoom_step(ui().zoom, -1)); }
void zoom_reset() { set_zoom(1.0f); }

std::filesystem::path prefs_path() { return tavix_core::config::data_dir() / "ui.json"; }

void save_prefs() { (void)tavix_core::saved::write_atomic(prefs_path(), prefs_text(ui())); }

}  // namespace tavix::theme
