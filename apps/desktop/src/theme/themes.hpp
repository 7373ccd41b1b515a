#pragma once
// The twelve built-in themes and the palette each one gives.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "theme/color.hpp"
#include "theme/palette.hpp"

namespace tavix::theme {

/// One (name, colour) pair of a named colour table.
struct NamedColor {
  std::string_view name;
  Rgb color = 0;
};

/// One built-in theme: either a full override table or 13 base colours from
/// which the palette is mixed.
struct ThemeSpec {
  std::string_view name;
  /// The complete table of the house themes; empty for the others.
  std::span<const NamedColor> overrides;
  Rgb bg, panel, elevated, input, border, text, muted, accent;
  Rgb sql_keyword, sql_string, sql_number, sql_function, sql_operator;
  bool dark = true;

  /// The theme's palette, computed afresh on every call. Pure.
  Palette palette() const;
  /// The 35 pairs derived from the base colours by the mixing rules of the
  /// theme's kind, in palette order.
  std::array<NamedColor, kPaletteSize> derived_table() const;
};

inline constexpr std::size_t kThemeCount = 12;
/// Indexes of the house themes.
inline constexpr std::size_t kTavixDark = 0;
inline constexpr std::size_t kTavixLight = 9;

/// The built-in themes; 0 to 8 are dark, 9 to 11 light.
extern const std::array<ThemeSpec, kThemeCount> THEMES;

/// The palette read from a named colour table: per entry the first pair of
/// that name, or #FF00FF when there is none.
Palette palette_from_table(std::span<const NamedColor> table);

}  // namespace tavix::theme
