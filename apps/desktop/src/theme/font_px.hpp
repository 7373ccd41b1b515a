#pragma once
// Font sizes in logical pixels set on the widget, for the sizes style sheets
// cannot carry: Qt 6 style sheets drop a fractional "px" font size.

#include <QWidget>

namespace tavix::theme {

/// Points per logical pixel on the primary screen: 72 / its logical DPI, or
/// 0.75 without a screen.
double px_to_pt();

/// Gives the widget (and the children that inherit its font) a size of `px`
/// logical pixels: a pixel size when whole, else points by `px_to_pt`. The
/// family and weight stay as they are; a style sheet's font-weight still applies.
void set_font_px(QWidget& widget, double px);

}  // namespace tavix::theme
