/*
 * Plain functions that turn canvas size, mode and counts into the toolbar's layout choices and
 * texts, keeping no state between calls.
 */
#include "erd/model/toolbar.hpp"

#include <cfenv>
#include <cmath>

#include <fmt/format.h>

namespace tavix::erd {

bool toolbar_roomy(float w, bool designer) { return w >= (designer ? 1320.0f : 1000.0f) || w <= 0; }

bool toolbar_compact(float w, bool designer, bool focused) {
  bool roomy = toolbar_roomy(w, designer);
  return designer ? !roomy : !roomy && focused;
}

std::string zoom_percent(float zoom) {
  // nearbyint rounds in the current mode: half to even by default.
  return fmt::format("{:.0f}%", std::nearbyint(static_cast<double>(zoom) * 100));
}

std::string review_label(std::size_t n, bool roomy) {
  std::string base = roomy ? "Review & Apply" : "Review";
  return n > 0 ? fmt::format("{} ({})", base, n) : base;
}

Pt new_table_point(float pan_x, float pan_y, float zoom, const canvas::RectF& c) {
  // Screen offsets are divided by the zoom, which must not be 0, before the pan is added: pan 0,
  // zoom 2 and an 800 by 600 canvas give (150, 120).
  return {pan_x + (c.w / 2 - 100) / zoom, pan_y + (c.h / 2 - 60) / zoom};
}

std::string designer_tip(bool read_only, bool on) {
  if (read_only) return "Designer mode is off: this connection is read-only";
  return on ? "Leave designer mode" : "Designer mode: add tables, edit columns, draw relationships";
}

}  // namespace tavix::erd
