// Its own executable, so that nothing else has made a result set before.

#include <gtest/gtest.h>

#include "tavix/result/result_set.hpp"

TEST(ResultSetId, FirstOfTheProcessIsOne) {
  EXPECT_EQ(tavix_core::ResultSet::create("q", {})->id(), 1u);
  EXPECT_EQ(tavix_core::ResultSet::finished("q", std::nullopt)->id(), 2u);
}
