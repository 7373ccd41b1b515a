#pragma once
// The toolbar's decisions, apart from its widgets: roomy or compact, the
// zoom text, the review label and where the toolbar's new table goes.

#include <cstddef>
#include <string>

#include "erd/model/canvas/frame.hpp"

namespace tavix::erd {

/// Roomy: the canvas is at least 1320 wide in designer mode, 1000 otherwise,
/// or its width is not known yet.
bool toolbar_roomy(float canvas_w, bool designer);
/// Compact: not roomy in designer mode; otherwise not roomy while focused.
bool toolbar_compact(float canvas_w, bool designer, bool focused);
/// "{zoom × 100}%", rounded half to even.
std::string zoom_percent(float zoom);
/// "Review & Apply ({n})" roomy, "Review ({n})" otherwise; no count at 0.
std::string review_label(std::size_t statements, bool roomy);
/// The world point 100 left of and 60 above the canvas centre.
Pt new_table_point(float pan_x, float pan_y, float zoom, const canvas::RectF& canvas);
/// The designer toggle's tooltip.
std::string designer_tip(bool read_only, bool on);

}  // namespace tavix::erd
