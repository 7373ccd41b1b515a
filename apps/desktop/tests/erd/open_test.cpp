// Opening diagram tabs from the workspace.

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "erd/erd_view.hpp"
#include "erd/model/designer/state.hpp"
#include "tavix/ddl/dialects.hpp"
#include "workspace/modal_layer.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::settle;

// A connection with a fresh id and a profile but no session, so a diagram opened on it cannot
// load.
Conn offline(const std::string& name) {
  Conn c;
  c.id = next_conn_id();
  c.profile.name = name;
  c.profile.id = name;
  c.current_database = "app";
  return c;
}

// Adds each comparison as 0 or 1, counting only the diagram tabs.
std::size_t diagrams(const Conn& c) {
  std::size_t n = 0;
  for (const auto& t : c.tabs) n += t.view.kind == TabKind::Erd;
  return n;
}

TEST(OpenDiagram, OneTabPerSchemaOnAConnection) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.open_diagram("shop");  // no connection: nothing
  ws.add_conn(offline("one"));
  // An empty schema name opens no tab even with a connection present.
  ws.open_diagram("");
  EXPECT_TRUE(ws.active_conn()->tabs.empty());
  ws.open_diagram("shop");
  ws.open_diagram("other");
  ASSERT_EQ(diagrams(*ws.active_conn()), 2u);
  EXPECT_EQ(ws.active_conn()->active_tab, 1u);
  // shop already has a tab, so that one is activated, index 0, and the count stays at 2.
  ws.open_diagram("shop", std::string("orders"));
  EXPECT_EQ(diagrams(*ws.active_conn()), 2u);
  EXPECT_EQ(ws.active_conn()->active_tab, 0u);
  auto* view = ws.active_conn()->tabs[0].view.as<erd::ErdView>();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->tab().schema, "shop");
  // Without a session the load fails with a sentence, shown in the error view.
  settle();
  EXPECT_EQ(view->tab().error, "Not connected.");
  // The same schema on another connection opens a tab of its own there.
  ws.add_conn(offline("two"));
  // Diagrams open on the active connection, so the second one has to be activated first.
  ws.activate_conn(1);
  ws.open_diagram("shop");
  EXPECT_EQ(diagrams(*ws.active_conn()), 1u);
  settle();
}

// Leaving designer mode with staged changes asks through the workspace's dialog.
TEST(OpenDiagram, LeavingTheDesignerAsksThroughTheDialog) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  ws.resize(1200, 800);
  ws.show();
  ws.add_conn(offline("one"));
  ws.open_diagram("shop");
  settle();
  auto* view = ws.active_conn()->tabs[0].view.as<erd::ErdView>();
  ASSERT_TRUE(view);
  auto& tab = view->tab();
  erd::designer::StateEnv env;
  env.dialect = &tavix_core::ddl::dialect_for(tavix_core::Driver::Mysql);
  env.schema = "shop";
  // The designer state is built by hand because the offline connection has no session. The tab
  // owns it after reset(), and the raw pointer is good only until the designer is discarded.
  auto* state = new erd::designer::State(std::move(env));
  tab.designer.reset(state);
  // Stages exactly one change, the number in the dialog's title.
  state->new_table(tab, 0, 0);
  // Finds the dialog's button by object name. A failed ASSERT leaves only this lambda, not the
  // test.
  auto click = [&](const char* id) {
    ASSERT_TRUE(ws.modal_layer()->box());
    auto* b = ws.modal_layer()->box()->findChild<QAbstractButton*>(id);
    ASSERT_TRUE(b) << id;
    b->click();
    settle();
  };
  tab.toggle_designer();
  settle();
  ASSERT_TRUE(ws.modal);
  EXPECT_EQ(ws.modal->modal.title, "Discard 1 staged change?");
  click("m-cancel");
  EXPECT_FALSE(ws.modal);
  ASSERT_NE(tab.designer, nullptr) << "Cancel leaves designer mode on";
  // Cancel kept the staged table, so leaving asks a second time.
  tab.toggle_designer();
  settle();
  ASSERT_TRUE(ws.modal);
  click("m-ok");
  EXPECT_EQ(tab.designer, nullptr);
}

}  // namespace
}  // namespace tavix::app
