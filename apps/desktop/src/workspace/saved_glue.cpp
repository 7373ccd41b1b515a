// Saved queries opened in the workspace's tabs.

#include "query/query_tab.hpp"
#include "saved/links.hpp"
#include "saved/workspace_slot.hpp"
#include "workspace/workspace.hpp"

namespace tavix::saved {

namespace {

class WorkspaceHost final : public Host {
 public:
  explicit WorkspaceHost(app::Workspace& workspace) : workspace_(workspace) {}
  std::shared_ptr<TabRef> new_query(std::string sql) override {
    query::QueryTab* tab = workspace_.new_query(std::move(sql));
    return tab ? ref_of(tab) : nullptr;
  }
  void redraw() override { workspace_.notify(); }

 private:
  app::Workspace& workspace_;
};

}  // namespace

std::shared_ptr<TabRef> open_in_workspace(app::Workspace& workspace, std::string sql,
                                          std::optional<std::string> saved_id, bool run, QWidget*) {
  WorkspaceHost host(workspace);
  return open_in_workspace(host, std::move(sql), std::move(saved_id), run);
}

void open_new_tab(std::string sql, std::optional<std::string> saved_id, bool run, QWidget* window) {
  auto* workspace = qobject_cast<app::Workspace*>(WORKSPACE.data());
  if (!workspace) return;
  open_in_workspace(*workspace, std::move(sql), std::move(saved_id), run, window);
}

}  // namespace tavix::saved
