// The designer's developer hooks in a build without them.

#include <gtest/gtest.h>

#include "designer/dev_hooks.hpp"
#include "fixtures.hpp"

namespace tavix::designer {
namespace {

using namespace designer_test;

// Checks that run_dev_hooks reports false and leaves an already edited model alone, without
// consulting the environment reader.
TEST(DesignerHooksOff, NothingIsReadOrChanged) {
  EXPECT_FALSE(dev_hooks_built());
  tavix_core::config::ConnectionConfig profile;
  profile.port = 3307;
  auto d = designer_with(users(), profile);
  d.draft.columns[1].comment = "x";
  d.refresh();
  const auto before = d.draft;
  bool read = false;
  EnvReader env = [&](const char*) -> std::optional<std::string> {
    // Records the call and answers "run" to every name, so a hook that did look would get a value.
    read = true;
    return std::string("run");
  };
  EXPECT_FALSE(run_dev_hooks(d, env));
  EXPECT_FALSE(read);
  EXPECT_EQ(d.draft, before);
  EXPECT_EQ(d.apply.kind, ApplyState::Kind::Idle);
  EXPECT_EQ(d.section, Section::Columns);
}

}  // namespace
}  // namespace tavix::designer
