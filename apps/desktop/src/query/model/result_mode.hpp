#pragma once
// How a query tab shows its results.

#include <cstdint>

namespace tavix::query::model {

/// The results pane's body: the grid or the text table.
enum class ResultMode : std::uint8_t { Grid, Text };

}  // namespace tavix::query::model
