#pragma once
// What the active theme configuration becomes in Qt: the application palette
// and the one application style sheet.

#include <QPalette>
#include <QString>

#include <vector>

#include "theme/registry.hpp"

namespace tavix::theme {

/// The QPalette of a configuration (all colour groups; disabled text muted).
QPalette qt_palette(const ThemeConfig& config);

/// The application style sheet: inputs with the focus ring (when `ring`),
/// scroll bars, tool tips, menus and the modal overlay (any widget whose
/// dynamic property "tavix" is "overlay"). `px_to_pt` converts logical pixels
/// to points on the screen in use (72 / logical DPI).
QString app_style_sheet(const ThemeConfig& config, bool ring, double px_to_pt);

/// The dynamic property that picks a widget's configuration in the sheet of
/// several configurations: its position there.
inline constexpr char kThemeProperty[] = "tavix_theme";

/// The rules of every configuration in one sheet, each configuration's under
/// `[tavix_theme="N"]` on the styled widget (N its position in `configs`), so
/// a theme change restyles only the widgets it re-tags.
QString app_style_sheet(const std::vector<const ThemeConfig*>& configs, bool ring, double px_to_pt);

/// A colour as QSS text "rgba(r, g, b, a)" with a in 0..255.
QString qss_color(const QColor& c);

}  // namespace tavix::theme
