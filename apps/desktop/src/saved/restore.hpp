#pragma once
// Restoring a connection's query tabs when it opens.

#include <string_view>

namespace tavix::app {
class Workspace;
}

namespace tavix::saved::tabs {

/// Opens the tabs saved for the profile through `Workspace::new_query`;
/// until tab files are kept, one empty query tab.
void restore(app::Workspace& workspace, std::string_view profile_id);

}  // namespace tavix::saved::tabs
