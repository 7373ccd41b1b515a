// The execution counter of a fresh process. Nothing else may run in this binary.

#include <gtest/gtest.h>

#include "tavix/session/execution.hpp"

namespace tavix_core {
namespace {

TEST(ExecutionIds, FirstOfTheProcessIsOneThenCountUp) {
  auto first = Execution::create();
  auto second = Execution::create();
  EXPECT_EQ(first->id(), 1U);
  EXPECT_EQ(second->id(), 2U);
}

}  // namespace
}  // namespace tavix_core
