#pragma once
// Start-up of the theme module.

#include <functional>

namespace tavix::app {
struct AppServices;
}

namespace tavix::theme {

/// Builds the appearance state from ui.json in the data folder and
/// TAVIX_DEV_THEME (without writing ui.json), picks the monospace family,
/// switches the application to the Fusion style and applies the theme.
/// `fonts_ready`, when given, is called after the work that needs no font
/// and before the first font query (start-up waits there for fontconfig).
/// UI thread, once, after the QApplication exists.
void install_app_theme(const std::function<void()>& fonts_ready = {});

/// Points the appearance members of `services` at this module: snapshot,
/// set_pref (which then calls `refresh_menus`, when given), theme choices,
/// system darkness, zoom and palette colours by name.
void fill_appearance(app::AppServices& services, std::function<void()> refresh_menus = {});

}  // namespace tavix::theme
