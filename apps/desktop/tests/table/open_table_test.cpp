// Opening table tabs through the workspace: focus or a new tab, the section
// asked for, the tab's events, Refresh and CommitEdits on the active tab.

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "table/table_tab_view.hpp"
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

}  // namespace
}  // namespace tavix::app
