// Views opened from the workspace whose own tabs are not there yet.

#include <QLabel>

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

void Workspace::open_backup(int) {}

void Workspace::open_server() {}

void Workspace::open_diagram(std::string, std::optional<std::string>) {}

void Workspace::run_dev_hooks() {}

QWidget* Workspace::render_settings(QWidget* parent) {
  auto* page = new QLabel("Settings", parent);
  page->setObjectName("settings-page");
  page->setMinimumHeight(120);
  page->setAlignment(Qt::AlignCenter);
  return page;
}

void Workspace::start_bench(std::string, std::uint64_t) {}

}  // namespace tavix::app
