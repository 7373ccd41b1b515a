// A build without the developer hooks reads none of their variables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/dev_start.hpp"

namespace tavix::app {
namespace {

TEST(DevStartOff, VariablesAreNotRead) {
  EXPECT_FALSE(dev_hooks_built());
  std::vector<std::string> asked;
  EnvReader env = [&](const char* name) -> std::optional<std::string> {
    asked.emplace_back(name);
    return std::string(name) == "TAVIX_DEV_URL" ? std::optional<std::string>("mysql://root@127.0.0.1:3306")
                                                : std::optional<std::string>("1");
  };
  auto start = dev_start(env);
  EXPECT_FALSE(start.connect);
  EXPECT_FALSE(start.open_form);
  EXPECT_FALSE(dev_backup_page(tavix_core::Driver::Mysql, env));
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace tavix::app
