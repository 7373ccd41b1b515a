#pragma once
// Changes of the appearance after start-up: theme, mode, toggle and zoom.
// Each updates `ui()`, applies the theme to Qt and writes ui.json. UI thread.

#include <cstddef>
#include <filesystem>
#include <functional>

#include "theme/ui.hpp"

namespace tavix::theme {

/// Sets the mode (and with it the theme in use), recomputes the palette,
/// applies it, saves ui.json, then calls `refresh_menus` when given (what
/// rebuilds the menus). `dark` is the system's darkness, read only for
/// Mode::System.
void set_pref(Mode mode, bool dark, const std::function<void()>& refresh_menus = {});

/// Chooses a built-in theme: it becomes the dark or the light choice, and the
/// mode follows its kind.
void choose_theme(std::size_t index, const std::function<void()>& refresh_menus = {});

/// Light when the dark theme is in use, dark otherwise (also from system mode).
void toggle_dark_light(const std::function<void()>& refresh_menus = {});

/// One zoom step in or out, or back to 1.0; then apply and save.
void zoom_in();
void zoom_out();
void zoom_reset();

/// Writes ui.json for `ui()` into the data folder. The file is replaced
/// atomically; a failure is ignored and the state stays as changed.
void save_prefs();

/// Path of ui.json in the data folder.
std::filesystem::path prefs_path();

}  // namespace tavix::theme
