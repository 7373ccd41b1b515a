// The developer variables' one reader, compiled with the hooks and without
// them (a release build): without, no variable is ever read.

#include "tavix/lib/dev_env.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

#ifdef TAVIX_DEV_HOOKS
constexpr bool kHooks = true;
#define DEV_ENV_SUITE DevEnvWithHooks
#else
constexpr bool kHooks = false;
#define DEV_ENV_SUITE DevEnvWithoutHooks
#endif

TEST(DEV_ENV_SUITE, ReadOnlyWithTheHooks) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::optional<std::string> read;  // with the hooks
  } cases[] = {
      {"TAVIX_DEV_HUD", "1", "1"},
      {"TAVIX_DEV_THEME", "light", "light"},
      {"TAVIX_DEV_TABS_KEY", "", ""},
      {"TAVIX_DEV_LIBRARY", std::nullopt, std::nullopt},
      {"TAVIX_DEV_ERD", "\xff", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    tavix_test::ScopedEnv env(c.name, c.value);
    EXPECT_EQ(tavix_core::dev_env(c.name), kHooks ? c.read : std::nullopt) << c.name;
  }
}

}  // namespace
