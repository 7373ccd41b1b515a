// Opening diagram tabs from the workspace.

#include <gtest/gtest.h>

#include "erd/erd_view.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::settle;

Conn offline(const std::string& name) {
  Conn c;
  c.id = next_conn_id();
  c.profile.name = name;
  c.profile.id = name;
  c.current_database = "app";
  return c;
}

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
  ws.open_diagram("");
  EXPECT_TRUE(ws.active_conn()->tabs.empty());
  ws.open_diagram("shop");
  ws.open_diagram("other");
  ASSERT_EQ(diagrams(*ws.active_conn()), 2u);
  EXPECT_EQ(ws.active_conn()->active_tab, 1u);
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
  ws.activate_conn(1);
  ws.open_diagram("shop");
  EXPECT_EQ(diagrams(*ws.active_conn()), 1u);
  settle();
}

}  // namespace
}  // namespace tavix::app
