#pragma once
// What the owners of an editable grid say when a commit fails: whether rows
// may have changed decides the title.

#include <string>
#include <string_view>
#include <utility>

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

}  // namespace tavix::grid
