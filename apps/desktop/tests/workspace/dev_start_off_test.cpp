// A workspace without a developer runner, as every release build makes it,
// reads none of the developer variables.

#include <gtest/gtest.h>

#include <string>

#include "tavix/config_store/connection_store.hpp"
#include "tavix/secret/secret_store.hpp"
#include "test_support.hpp"
#include "welcome/welcome.hpp"
#include "workspace/workspace.hpp"

namespace tavix::app {
namespace {

// Sets the four developer variables, then builds a workspace whose options carry no runner
// factory, and checks that neither the constructor nor a direct call of the hooks acts on them.
// The variables are set before the workspace exists, so its constructor would already find them
// there.
TEST(DevStartOff, VariablesAreNotRead) {
  tavix_test::TempHome home;
  tavix_test::ScopedEnv url("TAVIX_DEV_URL", std::string("mysql://root@127.0.0.1:3306"));
  tavix_test::ScopedEnv form("TAVIX_DEV_FORM", std::string("1"));
  tavix_test::ScopedEnv backup("TAVIX_DEV_BACKUP", std::string("1"));
  tavix_test::ScopedEnv settings("TAVIX_DEV_SETTINGS", std::string("1"));
  WorkspaceOptions options;
  options.store =
      tavix_core::config::ConnectionStore::open_at(home.path() / "connections.json", tavix_core::memory_secret_store());
  ASSERT_TRUE(options.dev_start) << "the auto-connect is asked for, as the application does";
  Workspace ws(nullptr, options);
  EXPECT_FALSE(ws.dev_runner());
  EXPECT_FALSE(ws.connecting);
  EXPECT_FALSE(ws.dev_hooks_pending);
  EXPECT_FALSE(ws.welcome->form_open());
  // The hooks get a registered and active connection to work on, so the missing dialog below is
  // not down to a missing target.
  Conn conn;
  conn.profile.name = "dev";
  ws.dev_conn = ws.add_conn(std::move(conn)).id;
  ws.active = 0;
  ws.run_dev_hooks();
  EXPECT_FALSE(ws.modal);
}

}  // namespace
}  // namespace tavix::app
