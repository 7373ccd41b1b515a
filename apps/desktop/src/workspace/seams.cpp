// Views opened from the workspace whose own tabs are not there yet.

#include "app/env.hpp"
#include "designer/registry.hpp"
#include "erd/erd_view.hpp"
#include "query/query_tab.hpp"
#include "tavix/sql/limit.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {

void Workspace::open_table(std::string database, tavix_core::catalog::TableRef table, std::optional<TableFilter>,
                           std::optional<TabId>) {
  Conn* conn = active_conn();
  if (!conn) return;
  tavix_core::Driver dialect = conn->profile.driver;
  std::uint64_t limit = conn->profile.auto_limit == 0 ? 1000 : conn->profile.auto_limit;
  std::string source = tavix_core::catalog::qualified(dialect, database, table);
  std::string sql = tavix_core::sql::select_top(dialect, "*", source, limit);
  if (auto* tab = new_query(std::move(sql))) tab->run_all();
}

void Workspace::open_table_key(std::string database, const std::string& key, std::optional<TableFilter> filter,
                               std::optional<TabId> back) {
  const Conn* conn = active_conn();
  if (!conn) return;
  auto ref = tavix_core::catalog::table_ref(conn->profile.driver, key);
  open_table(std::move(database), std::move(ref), std::move(filter), back);
}

void Workspace::open_diagram(std::string database, std::optional<std::string> focus) {
  Conn* conn = active_conn();
  if (!conn || database.empty()) return;
  for (std::size_t k = 0; k < conn->tabs.size(); ++k) {
    const TabView& view = conn->tabs[k].view;
    auto* erd = view.kind == TabKind::Erd ? view.as<erd::ErdView>() : nullptr;
    if (!erd || erd->tab().schema != database) continue;
    // Focusing a table of an open diagram comes with the focus view.
    conn->active_tab = k;
    sync_visibility();
    notify();
    return;
  }
  erd::ErdViewInit init;
  init.session = conn->session;
  init.profile_id = conn->profile.id;
  init.schema = database;
  init.focus = std::move(focus);
  if (conn->objects && conn->objects->database == database)
    for (const auto& t : conn->objects->tables) init.table_stats[t.name] = erd::TableStat{t.rows, t.is_view};
#ifdef TAVIX_DEV_HOOKS
  init.env = [](const char* name) { return env_text(name); };
#endif
  auto* view = new erd::ErdView(std::move(init), tab_body_);
  view->hide();
  add_tab(TabView{TabKind::Erd, next_tab_id(), view});
}

designer::DesignerView* Workspace::table_designer(QWidget* host, TabId tab, std::string database, std::string table) {
  if (auto* existing = designer::registered(tab)) return existing;
  Conn* conn = nullptr;
  for (auto& c : conns)
    for (const auto& t : c.tabs)
      if (t.view.id == tab) conn = &c;
  if (!conn) conn = active_conn();
  if (!host || !conn) return nullptr;
  designer::DesignerInit init;
  init.session = conn->session;
  init.database = std::move(database);
  init.table = std::move(table);
#ifdef TAVIX_DEV_HOOKS
  // The hooks act only on the developer auto-connect's connection.
  if (dev_conn && *dev_conn == conn->id) init.env = dev_env_;
#endif
  return designer::embedded(host, tab, std::move(init));
}

void Workspace::run_dev_hooks() {}

void Workspace::start_bench(std::string, std::uint64_t) {}

}  // namespace tavix::app
