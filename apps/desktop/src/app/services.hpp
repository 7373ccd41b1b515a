#pragma once
// Calls from the application's own modules (menus, About, the connection
// list, the workspace's palette and settings) into the appearance, the
// workspace and the assistant. Start-up and the workspace fill one value and
// hand it to the modules they build; each member has a harmless default.

#include <QColor>

#include "app/appearance.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::app {

struct AppServices {
  /// A snapshot of the appearance state.
  std::function<Appearance()> appearance = [] { return Appearance{}; };
  /// Sets the mode (0, 1, 2; `dark` is the system's darkness for 2), applies,
  /// saves and refreshes the menus.
  std::function<void(std::uint8_t mode, bool dark)> set_pref = [](std::uint8_t, bool) {};
  /// Sets the dark or the light theme choice (the caller then sets the mode).
  std::function<void(std::size_t index)> set_dark_theme = [](std::size_t) {};
  std::function<void(std::size_t index)> set_light_theme = [](std::size_t) {};
  /// Whether the platform's current appearance is dark.
  std::function<bool()> system_is_dark = [] { return false; };
  /// Text zoom steps.
  std::function<void()> zoom_in = [] {};
  std::function<void()> zoom_out = [] {};
  std::function<void()> zoom_reset = [] {};
  /// A palette entry by name ("text", "text.muted", "accent", ...).
  std::function<QColor(std::string_view name)> color = default_color;
  /// Shows the connection list with the editor of a new profile.
  std::function<void()> new_connection = [] {};
  /// The AI line of the system information: "{provider} · {model}" or "Off".
  std::function<std::string()> ai_text = [] { return std::string("Off"); };

  /// Colours of the application palette standing in for the theme's.
  static QColor default_color(std::string_view name);
};

}  // namespace tavix::app
