#pragma once
// The application's menu bar: its state, its installation, and the
// application-level handlers of the menu actions. UI thread only.

#include <cstddef>
#include <vector>

#include "app/services.hpp"
#include "menus/model.hpp"

class QMenuBar;

namespace tavix::menus {

/// Registers the menu state (sidebar shown, nothing else), the application
/// handlers (Quit, Hide, HideOthers, ShowAll, the theme modes, Theme0 to
/// Theme15, and NewConnection and ToggleTheme), the five application key
/// bindings, and installs the menus. The handlers and the appearance of the
/// menus go through `services`. Start-up, once, after the default key
/// bindings.
void init(app::AppServices services);

/// Whether `init` has run.
bool initialized();

/// Rebuilds all eight menus from the state and the appearance and installs
/// them: into the platform menu bar, or, when TAVIX_DEV_MENUBAR is set (read
/// on every call), only into the stored menus and the in-window bar if one is
/// alive. Does nothing before `init`.
void refresh();

/// The current menu state.
const MenuState& state();

/// Replaces the state and refreshes the menus when any flag changed.
void set_state(const MenuState& next);

/// The bar that stands for the platform menu bar (the main window's); the
/// menus are installed into it at once. Not owned; may be destroyed.
void attach_platform_bar(QMenuBar* bar);

/// The in-window menu bar of TAVIX_DEV_MENUBAR (weak; not owned).
void set_in_window_bar(QMenuBar* bar);
QMenuBar* in_window_bar();

/// The menus as last built.
const std::vector<Menu>& stored_menus();

/// How many times the menus were built and installed (for tests and the HUD).
std::size_t build_count();

}  // namespace tavix::menus
