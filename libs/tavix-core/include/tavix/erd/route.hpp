#pragma once
// The orthogonal connector of one relationship: horizontal, vertical,
// horizontal, from the child card's edge to the parent card's edge.

#include <array>
#include <cstddef>
#include <cstdint>

#include "tavix/erd/model.hpp"

namespace tavix_core::erd {

/// One connector.
struct Route {
  /// Start on the child card's edge, two bends, end on the parent card's edge.
  std::array<std::pair<float, float>, 4> points{};
  /// The start lies on the child card's right edge (else its left edge).
  bool from_right = false;
  /// The end lies on the parent card's right edge (else its left edge).
  bool to_right = false;
  friend bool operator==(const Route&, const Route&) = default;
};

/// The connector from child card a (anchor height ya) to parent card b
/// (anchor height yb); `lane` shifts the bend so that lines into different
/// tables spread out. A self loop uses a only and stands right of it.
/// Constant time; never fails.
Route route(const Rect& a, const Rect& b, bool self_loop, float ya, float yb, float lane);

/// The lane offset of relationships into table `to`: one of -27, -18, ..., 27
/// from a multiplicative hash of the index, so lines into one table share a
/// lane and lines into different tables spread over seven.
float lane_for(std::size_t to);

}  // namespace tavix_core::erd
