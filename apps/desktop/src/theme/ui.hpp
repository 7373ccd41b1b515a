#pragma once
// The appearance state: which dark and light themes are chosen, the mode, the
// zoom, the monospace family and the palette in use; and its file ui.json.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "theme/palette.hpp"
#include "theme/themes.hpp"

namespace tavix::theme {

/// Appearance mode as stored: 0 dark, 1 light, 2 follow the system.
enum class Mode : std::uint8_t { Dark = 0, Light = 1, System = 2 };

inline constexpr float kMinZoom = 0.6f;
inline constexpr float kMaxZoom = 2.5f;

/// The process-wide appearance state. Invariants: dark names a dark theme,
/// light a light one; palette is THEMES[is_dark ? dark : light].palette();
/// mode Dark implies is_dark, mode Light implies !is_dark.
struct Ui {
  Palette palette = THEMES[kTavixDark].palette();
  std::size_t dark = kTavixDark;
  std::size_t light = kTavixLight;
  std::string mono = "monospace";
  float zoom = 1.0f;
  Mode mode = Mode::Dark;
  bool is_dark = true;
};

/// The members of ui.json, each absent when missing, null or not accepted.
struct Prefs {
  std::optional<std::string> dark_theme;
  std::optional<std::string> light_theme;
  std::optional<std::string> mode;
  std::optional<double> zoom;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

/// Reads ui.json's bytes: one object (keys matched exactly, others skipped)
/// or an array of exactly four elements. Anything else, a member of the wrong
/// type, or a key given twice gives four absent members. Never fails.
Prefs read_prefs(std::string_view bytes);

/// The text of ui.json for the state: four members, two-space indent, no
/// final line feed; zoom as its shortest single-precision text with ".0" on
/// whole numbers.
std::string prefs_text(const Ui& ui);

/// Index of the built-in theme whose name equals the text with ASCII letters
/// folded; the whole text must match.
std::optional<std::size_t> theme_index(std::string_view name);

/// The first of the preferred monospace families that `installed` holds under
/// exactly that name, else "monospace".
std::string pick_mono(const std::function<bool(std::string_view)>& installed);

/// The start-up state from the file's members and TAVIX_DEV_THEME (absent when
/// unset or not UTF-8). `system_dark` is asked only in system mode.
Ui build_ui(const Prefs& prefs, std::optional<std::string_view> dev_theme, std::string mono,
            const std::function<bool()>& system_dark);

/// The zoom one step out (-1) or in (+1): ±0.1, rounded to a tenth (halves
/// away from zero) and kept within 0.6..2.5, in single precision.
float zoom_step(float zoom, int direction);

/// The process-wide state. Reading it before `install_ui` is a programmer
/// error. UI thread only.
const Ui& ui();
/// Mutable access; callers change only dark, light or zoom, then use the
/// operations of appearance.hpp. UI thread only.
Ui& ui_mut();
/// Installs the state, replacing any earlier one.
void install_ui(Ui state);
/// Whether `install_ui` has run.
bool ui_installed();

}  // namespace tavix::theme
