#pragma once
// Restoring a connection's query tabs when it opens.

#include <string_view>

namespace tavix::app {
class Workspace;
}

namespace tavix::saved::tabs {

/// `Registry::restore` on the application's workspace for the profile (the
/// workspace module defines it).
void restore(app::Workspace& workspace, std::string_view profile_id);

}  // namespace tavix::saved::tabs
