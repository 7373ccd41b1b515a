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
  /// Rectangles added with command-click (normalised), in order.
  std::vector<SelRect> added;
  CellPos anchor;
  CellPos cursor;
  bool has_cursor = false;
  friend bool operator==(const Sel&, const Sel&) = default;

  /// Every rectangle: none without a cursor, else `added` then the live
  /// rectangle between anchor and cursor (normalised).
  std::vector<SelRect> rects() const {
    std::vector<SelRect> out;
    if (!has_cursor) return out;
    out.reserve(added.size() + 1);
    out.insert(out.end(), added.begin(), added.end());
    out.push_back(live());
    return out;
  }
  /// The live rectangle between anchor and cursor.
  SelRect live() const {
    return SelRect{{std::min(anchor.row, cursor.row), std::min(anchor.col, cursor.col)},
                   {std::max(anchor.row, cursor.row), std::max(anchor.col, cursor.col)}};
  }
  /// Ascending rows covered by any rectangle, each once.
  std::vector<std::uint64_t> rows() const;
  /// Ascending columns covered by any rectangle, each once.
  std::vector<std::size_t> cols() const;
  /// Whether a rectangle holds the cell.
  bool contains(std::uint64_t row, std::size_t col) const;
};

}  // namespace tavix::grid
