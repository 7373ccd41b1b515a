#pragma once
// What the active theme configuration becomes in Qt: the application palette
// and the one application style sheet.

#include <QPalette>
#include <QString>

#include <string_view>
#include <vector>

#include "theme/registry.hpp"

namespace tavix::theme {

/// The QPalette of a configuration (all colour groups; disabled text muted).
QPalette qt_palette(const ThemeConfig& config);

/// One rule of the application sheet: its selectors, each type selector's
/// end marked %T (where a tag goes), and its declarations in order.
struct SheetRule {
  const char* selectors;  // a literal of `sheet_rules`
  std::vector<QString> declarations;
  friend bool operator==(const SheetRule& a, const SheetRule& b) {
    return std::string_view(a.selectors) == std::string_view(b.selectors) && a.declarations == b.declarations;
  }
};
/// A configuration's rules at a ring and scale, in the order they apply:
/// equal rules make equal sheets.
using SheetRules = std::vector<SheetRule>;
SheetRules sheet_rules(const ThemeConfig& config, bool ring, double px_to_pt);

/// The application style sheet: inputs with the focus ring (when `ring`),
/// scroll bars, tool tips, menus and the modal overlay (any widget whose
/// dynamic property "tavix" is "overlay"). `px_to_pt` converts logical pixels
/// to points on the screen in use (72 / logical DPI).
QString app_style_sheet(const ThemeConfig& config, bool ring, double px_to_pt);
/// The same, of rules already made.
QString app_style_sheet(const SheetRules& rules);

/// The dynamic property that picks a widget's configuration in the sheet of
/// several configurations: its position there.
inline constexpr char kThemeProperty[] = "tavix_theme";

/// The rules of every configuration (all of one ring and scale) in one
/// sheet, each configuration's under `[tavix_theme="N"]` on the styled widget
/// (N its position in `configs`), so a theme change restyles only the widgets
/// it re-tags; a declaration they all share stands once, under `[tavix_theme]`.
QString app_style_sheet(const std::vector<const SheetRules*>& configs);

/// A colour as QSS text: "#rrggbb" when opaque, else "#aarrggbb".
QString qss_color(const QColor& c);

}  // namespace tavix::theme
