#pragma once
// The designer's developer hooks, read when a load result has been handled:
// TAVIX_DEV_DESIGNER (a section or a column), TAVIX_DEV_DESIGNER_EDIT
// (demonstration edits) and TAVIX_DEV_DESIGNER_APPLY (request, and with
// "run" confirm, the apply; never on port 3306). Without TAVIX_DEV_HOOKS
// compiled in, nothing is read and nothing happens.

#include <functional>
#include <optional>
#include <string>

#include "designer/designer.hpp"

namespace tavix::designer {

/// Reads one variable as text (none when unset or not UTF-8); empty reads nothing.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

/// Whether this build has the hooks.
bool dev_hooks_built();

/// Runs the hooks on the designer; the apply run they start, if any.
std::optional<ApplyRun> run_dev_hooks(Designer& d, const EnvReader& env);

}  // namespace tavix::designer
