#pragma once
// Restoring a connection's query tabs when it opens.

#include <string_view>

namespace tavix::app {
class Workspace;
}

namespace tavix::saved {
class Host;
}

namespace tavix::saved::tabs {

/// Reopens the tabs of the key's file through the host, in file order, with
/// their titles, carets, links and databases; one empty tab when the file is
/// missing, rejected or empty. A file that exists but is rejected or cannot
/// be read is kept aside first.
void restore(Host& host, std::string_view key);

/// `restore` on the application's workspace for the profile (the workspace
/// module defines it).
void restore(app::Workspace& workspace, std::string_view profile_id);

}  // namespace tavix::saved::tabs
