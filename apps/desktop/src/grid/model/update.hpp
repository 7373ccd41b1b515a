#pragma once
// Inside the grid's own sources only: the scope of one public operation.

#include "grid/model/data_grid.hpp"

namespace tavix::grid {

// Marks one public operation; events emitted inside reach the owner once the
// outermost one has ended, in emission order.
class DataGrid::Update {
 public:
  explicit Update(DataGrid& grid) : grid_(grid) { ++grid_.depth_; }
  ~Update() {
    if (--grid_.depth_ > 0) return;
    // Handlers may call back into the grid: deliver from a local copy, and
    // keep the grid alive while they run.
    auto keep = grid_.weak_from_this().lock();
    while (!grid_.queued_.empty()) {
      std::vector<GridEvent> events;
      events.swap(grid_.queued_);
      for (const auto& event : events) {
        auto handlers = grid_.handlers_;
        for (const auto& weak : handlers)
          if (auto h = weak.lock()) (*h)(event);
      }
    }
  }
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;

 private:
  DataGrid& grid_;
};

}  // namespace tavix::grid
