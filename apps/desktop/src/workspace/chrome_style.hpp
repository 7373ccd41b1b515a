#pragma once
// Colours of the chrome as style-sheet text, from the palette in use.

#include <QString>

#include "theme/palette.hpp"
#include "widgets/look.hpp"

namespace tavix::app {

/// "rgba(r,g,b,a)" of a palette entry with its opacity multiplied by `alpha`.
QString css(theme::PaletteEntry entry, float alpha = 1);
/// The same for a fixed colour.
QString css(const theme::Hsla& color, float alpha = 1);
/// "font-size: …;" for a size in logical pixels; fractional sizes go as
/// points (style sheets read whole pixels only).
QString font_size(double px);

}  // namespace tavix::app
