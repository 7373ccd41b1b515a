#pragma once
// A grid's selection: added rectangles plus the live one between anchor and
// cursor. Moving it around comes with keyboard and mouse handling.

#include <algorithm>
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

/// Every rectangle of the selection, each with from <= to on both axes: the
/// added ones, then the live one when there is a cursor.
inline std::vector<SelRect> sel_rects(const Sel& sel) {
  std::vector<SelRect> out;
  out.reserve(sel.rects.size() + 1);
  auto norm = [](const CellPos& a, const CellPos& b) {
    return SelRect{{std::min(a.row, b.row), std::min(a.col, b.col)}, {std::max(a.row, b.row), std::max(a.col, b.col)}};
  };
  for (const auto& r : sel.rects) out.push_back(norm(r.from, r.to));
  if (sel.has_cursor) out.push_back(norm(sel.anchor, sel.cursor));
  return out;
}

}  // namespace tavix::grid
