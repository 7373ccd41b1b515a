#pragma once
// The result grid's painter: one frame of a grid from a snapshot, on any
// paint device (the grid widget, a QImage in tests and benchmarks).

#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/model/edits.hpp"
#include "grid/model/geom.hpp"
#include "grid/model/row_subset.hpp"
#include "grid/model/sel.hpp"
#include "theme/palette.hpp"

class QColor;
class QPainter;

namespace tavix_core {
class ResultSet;
}

namespace tavix::grid {

class DataGrid;

/// What one frame paints. Big parts are shared, not copied: the result, the
/// row order and the staged edits (borrowed from the grid for the frame).
struct Snapshot {
  std::optional<CellPos> hover_link;  ///< cell whose link arrow is under the pointer
  std::optional<CellPos> editing;     ///< cell under the inline editor: no text
  std::vector<float> widths;          ///< unscaled column widths
  Sel sel;
  std::vector<bool> link_cols;                     ///< column has a foreign-key target
  std::vector<std::pair<std::size_t, bool>> sort;  ///< (column, ascending), priority order
  std::vector<bool> check_cols;                    ///< column shows checkboxes
  const Edits* edits = nullptr;                    ///< valid while the frame paints
  std::string mono = "monospace";
  std::shared_ptr<const std::string> empty_text;
  SharedGeom geom;
  std::shared_ptr<const tavix_core::ResultSet> result;
  std::shared_ptr<const RowSubset> order;  ///< filter rows, else sort permutation
  std::pair<float, float> scroll{0, 0};
  theme::Palette palette;
  float zoom = 1;
  bool focused = false;
  bool dragging = false;

  /// View rows from the result: the order's length, else the row count.
  std::uint64_t view_rows() const;
  /// View rows plus staged inserted rows.
  std::uint64_t total_rows() const;
};

/// The grid's state as a snapshot; `edits` points into the grid.
Snapshot snapshot_of(const DataGrid& grid, const theme::Palette& palette, float zoom, const std::string& mono,
                     bool focused);

/// Paints one frame into `bounds` and writes its metrics to the snapshot's
/// Geom (a new Geom when it has none). With TAVIX_DEV_PROFILE=1 every 240
/// frames print their mean and maximum time to standard error.
void paint_grid(QPainter& painter, const QRectF& bounds, const Snapshot& snapshot);

/// The metrics of a frame without painting (what paint_grid stores in Geom).
Geom grid_metrics(const QRectF& bounds, const Snapshot& snapshot, float advance);

/// The gutter width for `rows` total rows at `zoom` with character advance `advance`.
float gutter_width(std::uint64_t rows, float advance, float zoom);

/// A palette colour as Qt draws it, optionally with its alpha replaced.
QColor qcolor(const theme::Hsla& c);
QColor qcolor(const theme::Hsla& c, float alpha);

}  // namespace tavix::grid
