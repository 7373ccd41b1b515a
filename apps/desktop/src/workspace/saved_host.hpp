#pragma once
// The workspace as the host that saved queries and tab restore open tabs in.

#include "query/query_tab_view.hpp"
#include "saved/tab_ref.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

class SavedHost final : public saved::Host {
 public:
  explicit SavedHost(Workspace& workspace) : workspace_(workspace) {}
  std::shared_ptr<saved::TabRef> new_query(std::string sql) override {
    query::QueryTabView* tab = workspace_.new_query(std::move(sql));
    return tab ? saved::ref_of(tab) : nullptr;
  }
  void redraw() override { workspace_.notify(); }

 private:
  Workspace& workspace_;
};

}  // namespace tavix::app
