// Opening table tabs through the workspace: focus or a new tab, the section
// asked for, the tab's events, Refresh and CommitEdits on the active tab; the
// desktop that the grids of the tabs it opens reach.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>

#include "grid/model/data_grid.hpp"
#include "query/model/query_tab.hpp"
#include "query/query_tab_view.hpp"
#include "table/table_tab_view.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/execution.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::settle;

table::TableTabView* active_table(Workspace& ws) {
  auto view = ws.active_conn()->active_view();
  return view ? view->as<table::TableTabView>()
              : nullptr;  // NOLINT(clang-analyzer-cplusplus.NewDelete): QPointer's count is atomic
}

TEST(OpenTableTab, FocusesPlainTabsAndOpensTheRest) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.open_table_key("app", "orders");
  EXPECT_TRUE(ws.conns.empty()) << "no connection: nothing opens";
  ws.add_conn(workspace_test::offline_conn("one"));
  Conn& conn = *ws.active_conn();
  struct Step {
    const char* what;
    std::string table;
    std::optional<TableFilter> filter;
    std::optional<TabId> back;
    std::optional<TableSection> section;
    std::size_t tabs, active;
  };
  const Step steps[] = {
      {"a first open", "orders", std::nullopt, std::nullopt, std::nullopt, 1, 0},
      {"another table", "users", std::nullopt, std::nullopt, std::nullopt, 2, 1},
      {"the same table focuses", "orders", std::nullopt, std::nullopt, std::nullopt, 2, 0},
      {"with a filter: a new tab", "orders", TableFilter{"id", "1", tavix_core::FilterOp::Eq}, std::nullopt,
       std::nullopt, 3, 2},
      {"by navigation: a new tab", "users", TableFilter{"id", "2", tavix_core::FilterOp::Eq}, TabId{1}, std::nullopt, 4,
       3},
      {"the plain tab, not the navigated one", "users", std::nullopt, std::nullopt, TableSection::Ddl, 4, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ws.open_table_key("app", s.table, s.filter, s.back, s.section);
    settle();
    ASSERT_EQ(conn.tabs.size(), s.tabs);
    EXPECT_EQ(conn.active_tab, s.active);
    auto* t = active_table(ws);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->model()->table_key(), s.table);
    EXPECT_EQ(t->model()->section, s.section ? table::Section::Ddl : table::Section::Data);
    EXPECT_EQ(conn.tabs[s.active].view.kind, TabKind::Table);
  }
  // A tab's own OpenTable event comes to the same rules.
  auto* users = active_table(ws);
  Q_EMIT users->tab_event(tab_event::OpenTable{"app", "orders", std::nullopt, std::nullopt, TableSection::Structure});
  settle();
  EXPECT_EQ(conn.active_tab, 0U);
  EXPECT_EQ(active_table(ws)->model()->section, table::Section::Structure);
  // Back from the navigated tab closes it and returns to its origin.
  ws.activate_tab(3);
  active_table(ws)->findChild<QAbstractButton*>("back")->click();
  settle();
  EXPECT_EQ(conn.tabs.size(), 3U);
}

// The grids of the query and table tabs the workspace opens copy to the
// system clipboard and open the export dialog as the workspace's modal.
TEST(OpenTableTab, GridsOfOpenedTabsReachTheDesktop) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.add_conn(workspace_test::offline_conn("one"));
  std::vector<tavix_core::ColumnMeta> metas(1);
  metas[0].name = "v";
  auto rows = [&](const char* sql, const char* cell) {
    auto r = tavix_core::ResultSet::create(sql, metas);
    tavix_core::RowBatch batch(1);
    batch.add(cell);
    r->append(batch);
    r->complete(tavix_core::kStatusDone);
    return r;
  };
  auto query_grid = [&]() -> std::shared_ptr<grid::DataGrid> {
    auto* tab = ws.new_query("");
    auto exec = tavix_core::Execution::create();
    tab->model()->observe(exec, {{"SELECT v"}, {}});
    exec->push(rows("SELECT v", "from a query"));
    exec->finish();
    tab->model()->sync();
    return tab->shown_grid();
  };
  auto table_grid = [&]() -> std::shared_ptr<grid::DataGrid> {
    ws.open_table_key("app", "orders");
    auto* tab = active_table(ws);
    if (!tab) return nullptr;
    tab->model()->grid()->set_result(rows("SELECT * FROM orders", "from a table"));
    return tab->shown_grid();
  };
  const std::pair<const char*, std::function<std::shared_ptr<grid::DataGrid>()>> cases[] = {
      {"from a query", query_grid},
      {"from a table", table_grid},
  };
  for (const auto& [cell, make] : cases) {
    SCOPED_TRACE(cell);
    auto g = make();
    settle();
    ASSERT_TRUE(g);
    QApplication::clipboard()->clear();
    g->select_cell(0, 0, false, false);
    g->copy_value();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), cell);
    g->open_export(false, false);
    settle();
    ASSERT_TRUE(ws.modal);
    EXPECT_EQ(ws.modal->modal.kind, Modal::Kind::View);
    EXPECT_EQ(ws.modal->modal.width, 980);
    ws.close_modal();
    settle();
  }
}

}  // namespace
}  // namespace tavix::app
