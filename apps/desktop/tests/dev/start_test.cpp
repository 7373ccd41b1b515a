// The developer auto-connect rules of a build with the hooks compiled in.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dev/start.hpp"
#include "dev_support.hpp"

namespace tavix::app::dev {
namespace {

using workspace_test::dev_hooks_built;

using tavix_core::config::Environment;
using Vars = std::map<std::string, std::string>;

// Feeds dev_start and dev_backup_page made-up variables instead of the process environment. Each
// test builds a Vars map, reader wraps it in an EnvReader, and the function under test looks names
// up through that. The lambda holds its own copy of the map, so a reader made from a temporary
// stays usable. A missing name gives nullopt while a name set to "" gives an empty string, and the
// profile name and backup page cases depend on that difference.
EnvReader reader(const Vars& vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

// The build check comes first and is fatal, so a build without the hooks stops here instead of
// failing case by case in the table.
TEST(DevStart, ProfileFromTheVariables) {
  ASSERT_TRUE(dev_hooks_built());
  struct Case {
    const char* name;
    Vars vars;
    std::string profile_name;
    Environment environment;
    bool read_only;
  };
  // With TAVIX_DEV_NAME unset, the first case gets "FlyEnv MySQL" and the URLs on ports 5432 and
  // 3307 get "Sandbox". A name that is set wins even when empty, as the third case shows on port
  // 3306. Environment names match by exact case, and one that doesn't match falls back to Local.
  const Case cases[] = {
      {"port 3306",
       {{"TAVIX_DEV_URL", "mysql://root:pw@127.0.0.1:3306/app"}},
       "FlyEnv MySQL",
       Environment::Local,
       false},
      {"other port", {{"TAVIX_DEV_URL", "postgres://u:pw@localhost:5432/db"}}, "Sandbox", Environment::Local, false},
      {"named, empty name kept",
       {{"TAVIX_DEV_URL", "mysql://r@h:3306"}, {"TAVIX_DEV_NAME", ""}},
       "",
       Environment::Local,
       false},
      {"production",
       {{"TAVIX_DEV_URL", "mysql://r@h:3307"}, {"TAVIX_DEV_ENV", "production"}},
       "Sandbox",
       Environment::Production,
       false},
      {"Production is not production",
       {{"TAVIX_DEV_URL", "mysql://r@h:3307"}, {"TAVIX_DEV_ENV", "Production"}},
       "Sandbox",
       Environment::Local,
       false},
      {"staging, read-only",
       {{"TAVIX_DEV_URL", "mysql://r@h:3307"}, {"TAVIX_DEV_ENV", "staging"}, {"TAVIX_DEV_READONLY", "1"}},
       "Sandbox",
       Environment::Staging,
       true},
      {"READONLY true is not 1",
       {{"TAVIX_DEV_URL", "mysql://r@h:3307"}, {"TAVIX_DEV_READONLY", "true"}},
       "Sandbox",
       Environment::Local,
       false},
  };
  for (const auto& c : cases) {
    auto start = dev_start(reader(c.vars));
    // Fatal because the next line dereferences the optional.
    ASSERT_TRUE(start.connect) << c.name;
    const auto& profile = start.connect->first;
    EXPECT_EQ(profile.name, c.profile_name) << c.name;
    EXPECT_EQ(profile.environment, c.environment) << c.name;
    EXPECT_EQ(profile.read_only, c.read_only) << c.name;
    EXPECT_FALSE(profile.save_password) << c.name;
    EXPECT_FALSE(start.open_form) << c.name;
  }
  // The password travels as the second half of the pair, already percent-decoded: %40 in the URL
  // arrives as @.
  auto pw = dev_start(reader({{"TAVIX_DEV_URL", "mysql://root:s%40cret@h:3306"}}));
  EXPECT_EQ(pw.connect->second, "s@cret");
}

TEST(DevStart, FormOnlyWithoutAUrl) {
  EXPECT_TRUE(dev_start(reader({{"TAVIX_DEV_FORM", "1"}})).open_form);
  EXPECT_FALSE(dev_start(reader({{"TAVIX_DEV_FORM", "true"}})).open_form);
  auto valid = dev_start(reader({{"TAVIX_DEV_FORM", "1"}, {"TAVIX_DEV_URL", "mysql://r@h:3306"}}));
  EXPECT_TRUE(valid.connect);
  EXPECT_FALSE(valid.open_form);
  auto invalid = dev_start(reader({{"TAVIX_DEV_FORM", "1"}, {"TAVIX_DEV_URL", "oracle://r@h"}}));
  EXPECT_FALSE(invalid.connect);
  EXPECT_FALSE(invalid.open_form);
}

// Any value other than "" and "0" opens a page on MySQL, and one that names no page, such as
// "Restore" with a capital, falls back to BackUp. On Postgres even "history" gives no page.
TEST(DevStart, BackupPage) {
  struct Case {
    std::optional<std::string> value;
    tavix_core::Driver engine;
    std::optional<BackupPage> page;
  };
  const Case cases[] = {
      {"1", tavix_core::Driver::Mysql, BackupPage::BackUp},
      {"restore", tavix_core::Driver::Mysql, BackupPage::Restore},
      {"history", tavix_core::Driver::Mysql, BackupPage::History},
      {"schedules", tavix_core::Driver::Mysql, BackupPage::Schedules},
      {"Restore", tavix_core::Driver::Mysql, BackupPage::BackUp},
      {"", tavix_core::Driver::Mysql, std::nullopt},
      {"0", tavix_core::Driver::Mysql, std::nullopt},
      {std::nullopt, tavix_core::Driver::Mysql, std::nullopt},
      {"history", tavix_core::Driver::Postgres, std::nullopt},
  };
  for (const auto& c : cases) {
    Vars vars;
    // A nullopt case leaves the name out of the map, which keeps "unset" apart from the case that
    // sets it to "".
    if (c.value) vars["TAVIX_DEV_BACKUP"] = *c.value;
    EXPECT_EQ(dev_backup_page(c.engine, reader(vars)), c.page) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tavix::app::dev
