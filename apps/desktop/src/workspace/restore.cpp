/*
 * Runs prune on the key made from the profile id, then opens a blank query tab.
 */
#include "saved/restore.hpp"

#include "saved/tabs_registry.hpp"
#include "workspace/workspace.hpp"

namespace tavix::saved::tabs {

void restore(app::Workspace& workspace, std::string_view profile_id) {
  prune(key_for(profile_id));
  workspace.new_query(std::string());
}

}  // namespace tavix::saved::tabs
