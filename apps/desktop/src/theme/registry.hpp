#pragma once
// The Qt side of the theme: a registry of theme configurations read from the
// theme-set document, and the toolkit theme that applies the active one to
// the application (QPalette, the application style sheet, editor styles).

#include <QColor>
#include <QObject>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"

namespace tavix::theme {

/// One editor syntax style of a configuration.
struct SyntaxColor {
  std::string name;
  QColor color;
  bool italic = false;
  friend bool operator==(const SyntaxColor&, const SyntaxColor&) = default;
};

/// One theme of the document as the registry holds it.
struct ThemeConfig {
  std::string name;
  bool dark = true;
  double font_size = 15;
  std::string mono_family;
  std::optional<double> mono_size;
  int radius = 6;
  int radius_lg = 8;
  bool shadow = false;
  std::vector<std::pair<std::string, QColor>> colors;
  std::vector<std::pair<std::string, QColor>> highlight;
  std::vector<SyntaxColor> syntax;

  /// A colour key of `colors` (or of `highlight` with `highlight_key`);
  /// transparent black when the key is missing.
  QColor color(std::string_view key) const;
  QColor highlight_color(std::string_view key) const;
  /// The syntax style of this name, or nullptr.
  const SyntaxColor* syntax_style(std::string_view name) const;

  friend bool operator==(const ThemeConfig&, const ThemeConfig&) = default;
};

/// "#RRGGBB" or "#RRGGBBAA" as a QColor; nullopt for any other text.
std::optional<QColor> parse_color_text(std::string_view text);

/// Theme configurations by name, loaded from theme-set documents.
class ThemeRegistry {
 public:
  /// Reads a theme-set document and adds or replaces its themes by name. On
  /// failure (not JSON, a theme without a name, a colour that is not colour
  /// text) nothing changes and the error tells what was wrong.
  tavix_core::Status load(std::string_view document);
  /// The same for a document already read.
  tavix_core::Status load_value(const tavix_core::json::Value& document);
  /// Adds the configuration, or replaces the one of its name.
  void put(ThemeConfig config);
  /// The configuration registered under exactly this name, or nullptr.
  const ThemeConfig* find(std::string_view name) const;

 private:
  std::vector<ThemeConfig> themes_;
};

/// The toolkit theme: the installed light and dark configurations, the mode
/// and the font settings. `refresh_windows` applies its active configuration.
struct ToolkitTheme {
  std::optional<ThemeConfig> light;
  std::optional<ThemeConfig> dark;
  bool dark_mode = true;
  double font_size = 15;
  std::string mono_family = "monospace";
  float mono_size = 12;
  bool shadow = false;
  bool ring = true;

  /// The configuration of the current mode, or nullptr when none is installed.
  const ThemeConfig* active() const;
};

/// The process-wide registry and toolkit theme. UI thread only.
ThemeRegistry& registry();
ToolkitTheme& toolkit();

/// Emits `applied` after every refresh, for views that cache colours or fonts.
class ThemeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void applied();
};
ThemeNotifier& notifier();

/// The configuration `apply` installs for each built-in theme, in THEMES
/// order (at the default monospace font and zoom). Pure.
std::vector<ThemeConfig> builtin_configs();

/// Applies the toolkit theme's active configuration to the application:
/// QPalette, base font, the application style sheet and every QScintilla
/// editor's styles; then repaints every widget and emits
/// `notifier().applied()`. The sheet holds every built-in theme's
/// configuration, the toolkit's light and dark ones and every one applied
/// before: switching to one of them re-polishes only the visible widgets the
/// sheet colours (a hidden one when it is next shown); a new one sets the
/// sheet again, which re-polishes every widget.
/// Without an active configuration only the repaint happens. UI thread; needs
/// the QApplication.
void refresh_windows();

/// Sets the application style sheet of the built-in themes alone and has Qt
/// parse it, ahead of the first `refresh_windows`, which keeps it when the
/// toolkit's configurations are built-in ones (otherwise it sets the sheet
/// again). Start-up calls it while fontconfig loads: nothing here needs a
/// font. Once; UI thread, after the QApplication and its style exist, before
/// any widget.
void prepare_app_sheet();

/// Builds the document from `ui()`, loads it, installs "Tavix Light" and
/// "Tavix Dark" as the toolkit's configurations, sets the mode from
/// `ui().is_dark`, the fonts (base 15, mono 12 × zoom) and flags (no shadow,
/// ring on), and refreshes all windows. A load error is discarded. UI thread.
void apply();

}  // namespace tavix::theme
