#pragma once
// The designer's developer hooks, read when a load result has been handled:
// TAVIX_DEV_DESIGNER (a section or a column), TAVIX_DEV_DESIGNER_EDIT
// (demonstration edits) and TAVIX_DEV_DESIGNER_APPLY (request, and with
// "run" confirm, the apply; never on port 3306).

#include <optional>

#include "designer/model/designer.hpp"
#include "workspace/dev_runner.hpp"

namespace tavix::app::dev {

/// Runs the hooks on the designer (an empty reader reads nothing); the apply
/// run they start, if any.
std::optional<designer::ApplyRun> run_designer_hooks(designer::Designer& d, const EnvReader& env);

}  // namespace tavix::app::dev
