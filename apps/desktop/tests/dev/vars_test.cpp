// The developer variables read once from the process environment.

#include <gtest/gtest.h>

#include <string>

#include "dev/vars.hpp"
#include "test_support.hpp"

namespace tavix::app::dev {
namespace {

TEST(DevVars, EveryDeveloperVariableReadOnce) {
  tavix_test::ScopedEnv sql("TAVIX_DEV_SQL", std::string("SELECT 1"));
  tavix_test::ScopedEnv empty("TAVIX_DEV_FORM", std::string(""));
  tavix_test::ScopedEnv bad("TAVIX_DEV_NAME", std::string("\xff\xfe"));
  tavix_test::ScopedEnv other("TAVIX_DEVELOPER", std::string("1"));
  tavix_test::ScopedEnv gone("TAVIX_DEV_TABLE", std::nullopt);
  const DevVars vars = DevVars::from_environment();
  EXPECT_EQ(vars.get("TAVIX_DEV_SQL"), "SELECT 1");
  EXPECT_EQ(vars.get("TAVIX_DEV_FORM"), "") << "set but empty is set";
  EXPECT_FALSE(vars.get("TAVIX_DEV_NAME")) << "not valid UTF-8 counts as unset";
  EXPECT_FALSE(vars.get("TAVIX_DEVELOPER")) << "only the TAVIX_DEV_ prefix";
  EXPECT_FALSE(vars.get("TAVIX_DEV_TABLE"));

  // Later changes of the environment do not reach a value already read, nor its reader.
  const EnvReader read = vars.reader();
  tavix_test::ScopedEnv late("TAVIX_DEV_TABLE", std::string("orders"));
  tavix_test::ScopedEnv changed("TAVIX_DEV_SQL", std::string("SELECT 2"));
  EXPECT_FALSE(vars.get("TAVIX_DEV_TABLE"));
  EXPECT_EQ(read("TAVIX_DEV_SQL"), "SELECT 1");
  EXPECT_FALSE(read("TAVIX_DEV_TABLE"));
  EXPECT_EQ(DevVars::from_environment().get("TAVIX_DEV_TABLE"), "orders");
}

}  // namespace
}  // namespace tavix::app::dev
