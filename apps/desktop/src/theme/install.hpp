#pragma once
// Start-up hook of the theme module.

namespace tavix::theme {

/// Loads the appearance preferences (ui.json) and applies the theme to the
/// running QApplication. UI thread, once, after the QApplication exists.
void install_app_theme();

}  // namespace tavix::theme
