#pragma once
// A grid's selection: added rectangles plus the live one between anchor and
// cursor. Moving it around comes with keyboard and mouse handling.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavix::grid {

struct CellPos {
  std::uint64_t row = 0;
  std::size_t col = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

struct SelRect {
  CellPos from;
  CellPos to;
  friend bool operator==(const SelRect&, const SelRect&) = default;
};

struct Sel {
  std::vector<SelRect> rects;
  CellPos anchor;
  CellPos cursor;
  bool has_cursor = false;
  friend bool operator==(const Sel&, const Sel&) = default;
};

}  // namespace tavix::grid
