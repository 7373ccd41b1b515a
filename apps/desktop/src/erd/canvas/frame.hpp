#pragma once
// One frame of the diagram canvas: everything the painter reads, captured by
// the tab's render and consumed by paint.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "erd/card_geom.hpp"
#include "erd/canvas/surface.hpp"
#include "erd/overlay.hpp"
#include "tavix/erd/model.hpp"
#include "tavix/erd/saved.hpp"
#include "theme/palette.hpp"

namespace tavix::erd {

/// What lies under a canvas point.
struct Hit {
  enum class Kind : std::uint8_t { Canvas, Table, Column, More, AddColumn, Handle, Edge, Group, Note, Minimap };
  Kind kind = Kind::Canvas;
  /// Table, relationship, group or note index, by kind.
  std::size_t index = 0;
  /// Row position on the card for Column and Handle.
  std::size_t row = 0;
  /// The hit is on table `t` (a card part).
  bool on_table(std::size_t t) const {
    return index == t && (kind == Kind::Table || kind == Kind::Column || kind == Kind::More ||
                          kind == Kind::AddColumn || kind == Kind::Handle);
  }
  friend bool operator==(const Hit&, const Hit&) = default;
};

/// The drag in progress.
struct Drag {
  enum class Kind : std::uint8_t { None };
  Kind kind = Kind::None;
};

namespace canvas {

using tavix_core::erd::Rect;

/// A group box of the frame.
struct GroupBox {
  Rect rect;
  theme::Hsla color;
  std::string name;
};

/// The painter's per-frame input.
struct Frame {
  std::optional<std::size_t> selected_edge;
  std::optional<std::size_t> editing_note;
  Hit hover;
  std::vector<Rect> cards;
  std::vector<GroupBox> groups;
  std::vector<tavix_core::erd::ErdNote> notes;
  std::string mono_font;
  std::shared_ptr<const tavix_core::erd::ErdModel> model;
  std::shared_ptr<const std::vector<CardGeom>> geoms;
  std::shared_ptr<const std::vector<bool>> visible;
  std::set<std::size_t> selection;
  std::shared_ptr<const Overlay> overlay;
  /// The tab's canvas rectangle; written first by paint.
  std::shared_ptr<RectF> bounds_cell;
  /// The smoothed paint time; written last by paint.
  std::shared_ptr<double> paint_ms;
  theme::Palette palette;
  float pan_x = 0, pan_y = 0;
  std::optional<std::set<std::size_t>> focus_set;
  std::optional<Rect> marquee;
  std::optional<std::pair<float, float>> pointer;
  float zoom = 1;
  bool dragging = false;
  bool designer = false;
};

/// The padded box around the cards of a group's members that the model knows.
std::optional<Rect> group_rect(const std::vector<std::string>& members, const tavix_core::erd::ErdModel& model,
                               const std::vector<Rect>& cards);

/// Paints the frame into `bounds` (window coordinates).
void paint(Surface& s, RectF bounds, const Frame& frame);

/// The dot grid's step in world units at a zoom.
float grid_step(float zoom);

/// The label of a relationship: "{name} · {1 : 1|N : 1}{ · ON DELETE rule}".
std::string edge_label(const tavix_core::erd::ErdEdge& e);

}  // namespace canvas
}  // namespace tavix::erd
