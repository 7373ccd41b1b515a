/*
 * Looks the theme state up afresh on each call, so callers get whatever is installed at that
 * moment.
 */
#include "widgets/palette_now.hpp"

#include "theme/themes.hpp"
#include "theme/ui.hpp"

namespace tavix::widgets {

const theme::Palette& palette_now() {
  if (theme::ui_installed()) return theme::ui().palette;
  // Static, so the returned reference outlives the call.
  static const theme::Palette fallback = theme::THEMES[theme::kTavixDark].palette();
  return fallback;
}

}  // namespace tavix::widgets

namespace tavix::widgets {

bool palette_now_is_dark() { return theme::ui_installed() ? theme::ui().is_dark : true; }

}  // namespace tavix::widgets
