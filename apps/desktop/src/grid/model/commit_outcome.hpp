#pragma once
// What the owners of a grid tell the workspace: the grid events they pass on
// as they are, and what a commit came to. Whether rows may have changed
// decides a failed commit's title.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/tab_event.hpp"
#include "grid/model/grid_event.hpp"
#include "tavix/lib/error.hpp"

namespace tavix::grid {

/// Engines whose tables keep the statements run before a failure (MyISAM,
/// Aria, MEMORY; any case).
bool keeps_statements(std::string_view engine);

/// (title, text) of a commit that failed with `error`: "Commit failed —
/// nothing was changed" only when the table rolls back and the failure came
/// before COMMIT; otherwise "Commit failed" and a sentence that earlier
/// changes may already be applied.
std::pair<std::string, std::string> commit_failure(const tavix_core::Error& error, bool keeps_statements);

/// The tab event of a finished commit: the toast "Committed · N row(s)
/// affected", the message of `commit_failure`, or "Commit failed" with the
/// error of a task that died without an outcome.
app::TabEvent commit_event(const tavix_core::Result<std::uint64_t>& outcome, bool keeps_statements);

/// The tab event of a grid event that the query and table tabs pass on
/// unchanged: SelectionChanged, Changed (EditsChanged), the JSON text
/// window of ShowText, Toast, the hosted dialog of ShowView, OpenQuery.
/// None for the events each owner decides on itself.
std::optional<app::TabEvent> passed_on(const GridEvent& event);

}  // namespace tavix::grid
