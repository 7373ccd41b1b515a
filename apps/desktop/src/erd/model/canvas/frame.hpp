#pragma once
// One frame of the diagram canvas: everything the painter reads, captured by
// the tab's render and consumed by paint.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "erd/model/canvas/surface.hpp"
#include "erd/model/card_geom.hpp"
#include "erd/model/overlay.hpp"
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

/// A point (x, y) in window or world coordinates.
using Pt = std::pair<float, float>;

/// The drag in progress; the fields a kind does not use stay at their defaults.
struct Drag {
  enum class Kind : std::uint8_t { None, Pan, Tables, Note, Marquee, Minimap, Link };
  Kind kind = Kind::None;
  /// Pan and Tables: the pointer travelled past the threshold.
  bool moved = false;
  /// Pan: the window point pressed; Tables, Note, Marquee: the world point.
  Pt start{0, 0};
  /// Pan: the pan at the press; Note: the note's origin at the press.
  Pt origin{0, 0};
  /// Tables: (table index, card origin at the press), in selection order.
  std::vector<std::pair<std::size_t, Pt>> tables;
  /// Note: its index.
  std::size_t note = 0;
  /// Marquee: the current world point; Link: the pointer (world).
  Pt current{0, 0};
  /// Link: the source table and column indices, and the target.
  std::size_t source_table = 0, source_column = 0;
  std::optional<std::size_t> target_table, target_column;
};

/// The minimap's mapping: a world point w is drawn at offset + (w - bounds
/// origin) x scale (window coordinates).
struct MinimapMap {
  float bx = 0, by = 0, bw = 0, bh = 0;
  float scale = 1;
  float ox = 0, oy = 0;
  friend bool operator==(const MinimapMap&, const MinimapMap&) = default;
};

namespace canvas {

using erd::MinimapMap;
using erd::Pt;
using tavix_core::erd::Rect;

/// A group box of the frame.
struct GroupBox {
  Rect rect;
  theme::Hsla color;
  std::string name;
  friend bool operator==(const GroupBox&, const GroupBox&) = default;
};

/// The designer's link preview while a link drag runs (world points).
struct LinkPreview {
  Pt from{0, 0};
  Pt to{0, 0};
  std::optional<std::size_t> target_table, target_column;
  std::size_t source_table = 0;
  friend bool operator==(const LinkPreview&, const LinkPreview&) = default;
};

class RouteCache;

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
  /// The tab's routes of earlier frames; without one, paint routes afresh.
  std::shared_ptr<RouteCache> route_cache;
  theme::Palette palette;
  float pan_x = 0, pan_y = 0;
  std::optional<std::set<std::size_t>> focus_set;
  std::optional<Rect> marquee;
  std::optional<LinkPreview> link;
  /// The minimap box (window) and its mapping, when shown.
  std::optional<std::pair<RectF, MinimapMap>> minimap;
  std::optional<std::pair<float, float>> pointer;
  float zoom = 1;
  bool dragging = false;
  bool designer = false;
};

/// The padded box around the cards of a group's members that the model knows.
std::optional<Rect> group_rect(const std::vector<std::string>& members, const tavix_core::erd::ErdModel& model,
                               const std::vector<Rect>& cards);

/// A note's height in world units: 18 per visual line plus 20, at least 40.
float note_h(const tavix_core::erd::ErdNote& note);

/// Paints the frame into `bounds` (window coordinates).
void paint(Surface& s, RectF bounds, const Frame& frame);

/// Folds a paint's duration into the frame's smoothed paint time.
void note_paint_ms(const Frame& frame, double ms);

/// Whether two frames paint the same pixels into the same bounds: equal
/// values, and the same shared lists (the old frame's held weakly).
class FrameMemo {
 public:
  /// Keeps what `frame` paints.
  void keep(const Frame& frame);
  bool same(const Frame& frame) const;
  void clear();

 private:
  std::optional<Frame> values_;
  std::weak_ptr<const tavix_core::erd::ErdModel> model_;
  std::weak_ptr<const std::vector<CardGeom>> geoms_;
  std::weak_ptr<const std::vector<bool>> visible_;
  std::weak_ptr<const Overlay> overlay_;
  std::weak_ptr<RouteCache> route_cache_;
};

/// The dot grid's step in world units at a zoom.
float grid_step(float zoom);

/// The label of a relationship: "{name} · {1 : 1|N : 1}{ · ON DELETE rule}".
std::string edge_label(const tavix_core::erd::ErdEdge& e);

}  // namespace canvas
}  // namespace tavix::erd
