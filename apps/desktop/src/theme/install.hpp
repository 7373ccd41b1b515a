#pragma once
// Start-up hook of the theme module.

namespace tavix::theme {

/// Builds the appearance state from ui.json in the data folder and
/// TAVIX_DEV_THEME (without writing ui.json), picks the monospace family,
/// switches the application to the Fusion style, wires the application
/// hooks and applies the theme.
/// UI thread, once, after the QApplication exists.
void install_app_theme();

/// Points the application hooks (app/hooks.hpp) of the appearance at this
/// module: snapshot, set_pref, theme choices, system darkness, zoom and
/// palette colours by name. Called by install_app_theme.
void wire_app_hooks();

}  // namespace tavix::theme
