// The workspace's way to a tab's table designer.

#include <gtest/gtest.h>

#include "designer/designer_view.hpp"
#include "workspace_support.hpp"

namespace tavix::app {
namespace {

using workspace_test::settle;

TEST(OpenTableDesigner, OnePerHostOnItsConnection) {
  tavix_test::TempHome home;
  Workspace ws(nullptr, workspace_test::options(home));
  QWidget host;
  EXPECT_EQ(ws.table_designer(&host, 77, "shop", "users"), nullptr) << "no connection";
  Conn c;
  c.id = next_conn_id();
  c.profile.name = "one";
  c.profile.id = "one";
  c.current_database = "shop";
  ws.add_conn(std::move(c));
  auto* designer = ws.table_designer(&host, 77, "shop", "users");
  ASSERT_TRUE(designer);
  EXPECT_EQ(designer->parentWidget(), &host);
  EXPECT_EQ(ws.table_designer(&host, 77, "shop", "users"), designer);
  EXPECT_EQ(designer->model().draft.name, "users");
  EXPECT_EQ(designer->model().database, "shop");
  // Without a session the load fails with a sentence.
  settle();
  EXPECT_EQ(designer->model().load_error, "Not connected.");
}

}  // namespace
}  // namespace tavix::app
