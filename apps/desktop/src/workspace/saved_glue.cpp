// Saved queries opened in the workspace's tabs, and the restore of a
// connection's tabs.

#include "saved/restore.hpp"
#include "saved/saved.hpp"
#include "workspace/saved_host.hpp"

namespace tavix::saved {

std::shared_ptr<TabRef> open_in_workspace(app::Workspace& workspace, std::string sql,
                                          std::optional<std::string> saved_id, bool run, QWidget*) {
  app::SavedHost host(workspace);
  return workspace.saved().links.open_in_workspace(host, std::move(sql), std::move(saved_id), run);
}

void tabs::restore(app::Workspace& workspace, std::string_view profile_id) {
  app::SavedHost host(workspace);
  workspace.saved().tabs.restore(host, key_for(profile_id));
}

}  // namespace tavix::saved
