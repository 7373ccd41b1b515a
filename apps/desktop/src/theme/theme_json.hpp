#pragma once
// The theme-set document handed to the Qt theme layer: two themes, "Tavix
// Dark" and "Tavix Light", from the palettes of the chosen rows.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "tavix/json/value.hpp"
#include "theme/palette.hpp"

namespace tavix::theme {

/// The compact JSON document for the chosen dark and light rows of THEMES
/// (both valid indexes), the monospace family and the zoom, which scales only
/// the monospace size. Pure; any thread.
std::string theme_json(std::string_view mono, std::size_t dark, std::size_t light, float zoom);

/// The same document, as a value, with every row of THEMES in order, each
/// named as its row and built as `theme_json` builds the row of its kind.
/// Pure; any thread.
tavix_core::json::Value builtin_themes_document(std::string_view mono, float zoom);

struct ThemeConfig;

/// What the theme registry reads from this palette's theme in `theme_json`
/// or `builtin_themes_document`, made without the document. Pure; any thread.
ThemeConfig theme_config(std::string_view name, const Palette& palette, bool dark, std::string_view mono, float zoom);

/// The 27 editor syntax styles of the document, in its order.
extern const std::array<std::string_view, 27> kSyntaxStyleNames;

}  // namespace tavix::theme
