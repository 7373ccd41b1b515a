#pragma once
// Whether the desktop's appearance is dark, for the "system" mode.
//
// Qt 6.4 has no colour-scheme query: the desktop portal's
// org.freedesktop.appearance color-scheme is read over D-Bus when a portal
// answers, else the palette the application started with decides.

#include <QPalette>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavix::theme {

/// A source of the desktop's darkness. UI thread.
class SystemAppearance {
 public:
  virtual ~SystemAppearance() = default;
  /// Whether the desktop currently prefers a dark appearance.
  virtual bool is_dark() = 0;
};

/// The portal's color-scheme value: 1 prefers dark, 2 prefers light, anything
/// else (0, no preference) says nothing.
std::optional<bool> color_scheme_is_dark(std::uint32_t value);

/// Whether a palette is a dark one (its window colour darker than mid grey).
bool palette_is_dark(const QPalette& palette);

/// The portal reader with the palette as its fallback. The palette should be
/// the one the application had before the theme replaced it.
std::unique_ptr<SystemAppearance> make_system_appearance(const QPalette& start_palette);

/// Installs the portal reader over `start_palette` as the process-wide source
/// unless a source is installed already.
void init_system_appearance(const QPalette& start_palette);

/// Replaces the process-wide source (tests install a fake); null restores the
/// default, built on next use from the application's current palette.
void set_system_appearance(std::unique_ptr<SystemAppearance> source);

/// Whether the process-wide source says dark. UI thread.
bool system_is_dark();

}  // namespace tavix::theme
