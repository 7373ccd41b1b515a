#pragma once
// What the menus and the About window read of the appearance state, and the
// names of its modes and theme ranges. No Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavix::app {

/// The appearance modes (Appearance::mode, AppServices::set_pref).
inline constexpr std::uint8_t kModeDark = 0;
inline constexpr std::uint8_t kModeLight = 1;
inline constexpr std::uint8_t kModeSystem = 2;

/// The built-in themes 0 to kLastDarkTheme are dark, the rest up to
/// kLastTheme light.
inline constexpr std::size_t kLastDarkTheme = 8;
inline constexpr std::size_t kLastTheme = 11;

/// One built-in theme: its name and kind, in table order.
struct ThemeEntry {
  std::string name;
  bool dark = false;
};

/// What the menus and the About window read of the appearance state.
struct Appearance {
  /// kModeDark, kModeLight or kModeSystem (follow the system).
  std::uint8_t mode = kModeDark;
  bool is_dark = true;
  /// Indexes into `themes` of the dark and the light choice.
  std::size_t dark = 0;
  std::size_t light = 0;
  std::vector<ThemeEntry> themes;

  /// The theme in use: the dark choice when dark, else the light one.
  std::size_t theme_in_use() const { return is_dark ? dark : light; }
};

}  // namespace tavix::app
