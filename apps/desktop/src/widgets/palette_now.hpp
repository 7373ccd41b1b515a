#pragma once
// The palette the widgets paint with right now.

#include "theme/palette.hpp"

namespace tavix::widgets {

/// The palette of `theme::ui()`, or the default dark theme's before the
/// appearance state exists (widgets built by tests of other modules). UI thread.
const theme::Palette& palette_now();

}  // namespace tavix::widgets

namespace tavix::widgets {

/// Whether the look in use is dark (true before the appearance state exists).
bool palette_now_is_dark();

}  // namespace tavix::widgets
