/*
 * Counts staged changes by row: updating rows 1 and 2 and deleting 2 gives 2.
 */
#include "grid/edits.hpp"

namespace tavix::grid {

std::size_t Edits::count() const {
  std::size_t updated = 0;
  for (const auto& [row, cols] : updates)
    if (!deleted.contains(row)) ++updated;
  return updated + deleted.size() + inserted.size();
}

}  // namespace tavix::grid
