#pragma once
// A tab view that shows a result grid: the workspace reads the grid of the
// active tab through this (the inspector, the status line) and commits its
// staged edits (CommitEdits).

#include <memory>

namespace tavix::grid {

class DataGrid;

class GridOwner {
 public:
  virtual ~GridOwner() = default;
  /// The grid shown now; null when the view shows none.
  virtual std::shared_ptr<DataGrid> shown_grid() const = 0;
  /// Commits the staged edits of the tab's editable grid (after a
  /// confirmation when the profile asks for one); nothing without edits.
  virtual void commit() = 0;
};

}  // namespace tavix::grid
