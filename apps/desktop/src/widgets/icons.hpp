#pragma once
// The application's icon set: monochrome SVGs in the ":/icons" resource,
// tinted when they are drawn.

#include <QIcon>
#include <QImage>
#include <QString>

#include <string_view>

#include "widgets/look.hpp"

class QPainter;

namespace tavix::widgets {

/// The resource path of an icon named "x" or "icons/x.svg" (":/icons/x.svg").
QString icon_path(std::string_view name);

/// Whether the set holds the icon.
bool has_icon(std::string_view name);

/// The icon as an alpha mask `pixels` square (cached). A missing icon gives a
/// transparent image and one line on standard error. UI thread.
QImage icon_mask(std::string_view name, int pixels);

/// Starts making that mask on a worker thread, for an icon that will be
/// drawn soon (a widget's, as it is built); icon_mask then takes it, waiting
/// for it if need be. Nothing when the mask is made or under way. UI thread.
void prefetch_icon_mask(std::string_view name, int pixels);

/// The mask size paint_icon draws a `logical` pixels wide target at, on a
/// device of pixel ratio `dpr`.
int icon_pixels(qreal logical, qreal dpr);

/// Draws the icon into `target` (logical pixels) in one colour, sharp at the
/// painter's device pixel ratio.
void paint_icon(QPainter& painter, const QRectF& target, std::string_view name, const QColor& color);

/// A QIcon that draws the named icon in the paint, resolved against the
/// palette in use when drawn (so it follows theme changes); for actions and
/// Qt's own buttons.
QIcon tinted_icon(std::string_view name, Paint paint);

}  // namespace tavix::widgets
