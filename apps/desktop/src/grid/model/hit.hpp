#pragma once
// What part of a grid a point falls on, and the drag under way.

#include <cstddef>
#include <cstdint>
#include <variant>

namespace tavix::grid {

namespace hit {
struct Header {
  std::size_t col = 0;
  friend bool operator==(const Header&, const Header&) = default;
};
struct Edge {
  std::size_t col = 0;  ///< the column whose right edge it is
  friend bool operator==(const Edge&, const Edge&) = default;
};
struct Gutter {
  std::uint64_t row = 0;
  friend bool operator==(const Gutter&, const Gutter&) = default;
};
struct Cell {
  std::uint64_t row = 0;
  std::size_t col = 0;
  bool on_link = false;  ///< in the link arrow's zone
  friend bool operator==(const Cell&, const Cell&) = default;
};
struct VScrollbar {
  friend bool operator==(const VScrollbar&, const VScrollbar&) = default;
};
struct HScrollbar {
  friend bool operator==(const HScrollbar&, const HScrollbar&) = default;
};
struct Corner {
  friend bool operator==(const Corner&, const Corner&) = default;
};
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
}  // namespace hit

using Hit = std::variant<hit::Nothing, hit::Header, hit::Edge, hit::Gutter, hit::Cell, hit::VScrollbar, hit::HScrollbar,
                         hit::Corner>;

namespace drag {
struct Cells {};
struct Rows {};
struct Resize {
  float start_x = 0;
  float start_width = 0;
  std::size_t col = 0;
};
struct VThumb {
  float grab = 0;
};
struct HThumb {
  float grab = 0;
};
}  // namespace drag

/// The drag under way; monostate when none.
using GridDrag = std::variant<std::monostate, drag::Cells, drag::Rows, drag::Resize, drag::VThumb, drag::HThumb>;

/// A mouse press as the grid sees it (window coordinates).
struct PointerDown {
  float x = 0, y = 0;
  bool right = false;
  bool shift = false;
  bool command = false;  ///< the key that adds to a selection (Control here)
  bool alt = false;
  int clicks = 1;
};

}  // namespace tavix::grid
