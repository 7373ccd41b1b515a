#pragma once
// The geometry of a grid's last painted frame, shared by its painter and its
// input handling.

#include <memory>
#include <vector>

namespace tavix::grid {

struct Geom {
  /// Column edges in content pixels: edge 0 is 0, edge i+1 the right edge of
  /// column i; the last edge is the content width.
  std::vector<float> edges;
  /// The grid's bounds in window coordinates.
  float x = 0, y = 0, width = 0, height = 0;
  float row_height = 26;
  float header_height = 30;
  float gutter_width = 44;
  float char_advance = 7;
  /// The zoom the frame was painted at.
  float zoom = 1;
};

/// One Geom per grid, shared with its paint callback (UI thread only).
using SharedGeom = std::shared_ptr<Geom>;

}  // namespace tavix::grid
