#pragma once
// Automatic layout of table cards: a layered drawing per connected component
// (referenced tables left of the tables that reference them), components
// packed in shelf rows, unrelated tables in a grid below. Pure functions,
// deterministic for the same input; any thread.

#include <cstddef>
#include <utility>
#include <vector>

#include "tavix/erd/model.hpp"

namespace tavix_core::erd {

/// A card's (width, height) or a top-left (x, y) position.
using Size = std::pair<float, float>;
using Point = std::pair<float, float>;
/// A (child, parent) pair of table indices.
using EdgePair = std::pair<std::size_t, std::size_t>;

/// The layout's spacing.
struct LayoutGaps {
  /// Between neighbouring layers; in place_new, from the diagram's right edge.
  float layer_gap = 150;
  /// Between the columns of one layer; pads cards in the area estimates.
  float x_gap = 70;
  /// Between cards stacked in one column and between grid rows.
  float y_gap = 36;
  /// Between packed components.
  float component_gap = 140;

  /// The whole diagram and place_new.
  static constexpr LayoutGaps full() { return {150, 70, 36, 140}; }
  /// The focus neighbourhood.
  static constexpr LayoutGaps focus() { return {120, 50, 28, 100}; }
};

/// One laid-out component: members ascending, their local positions and the
/// extent (the farthest right and bottom card edges).
struct Placed {
  std::vector<std::size_t> members;
  std::vector<Point> local;
  float width = 0;
  float height = 0;
};

/// Top-left positions for every table (one per size). Edges out of range and
/// self references are ignored. Cost: about linear in the edges per sweep,
/// plus sorting.
std::vector<Point> layout(const std::vector<Size>& sizes, const std::vector<EdgePair>& edges, const LayoutGaps& gaps);

/// Local positions of one component's members (ascending, at least two),
/// given the cleaned edges of all tables (sorted, unique, no self pairs).
std::vector<Point> layout_component(const std::vector<std::size_t>& members, const std::vector<Size>& sizes,
                                    const std::vector<EdgePair>& cleaned, const LayoutGaps& gaps);

/// Positions for new tables right of the existing cards, in columns no
/// taller than max(the cards' height, 900).
std::vector<Point> place_new(const std::vector<Rect>& existing, const std::vector<Size>& sizes, const LayoutGaps& gaps);

}  // namespace tavix_core::erd
