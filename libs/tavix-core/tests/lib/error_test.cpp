/*
 * Checks that errors of different kinds print exactly the text they were made with, and that a
 * result holds either a value or an error.
 */
#include "tavix/lib/error.hpp"

#include <gtest/gtest.h>

using tavix_core::Error;
using tavix_core::Result;

TEST(ErrorDisplay, EveryVariantPrintsItsTextUnchanged) {
  // Braces and a line feed would come out changed if the text were formatted again or escaped.
  const Error errors[] = {Error::friendly("a"), Error::server("b {}"), Error::io("c\nd"), Error::read_only("e"),
                          Error::message("")};
  for (const auto& e : errors) {
    EXPECT_EQ(fmt::format("{}", e), e.text());
    EXPECT_EQ(e.to_string(), e.text());
  }
}

TEST(ResultType, CarriesValueOrError) {
  Result<int> ok = 3;
  Result<int> bad = Error::message("nope");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "nope");
  EXPECT_EQ(bad.value_or(7), 7);
  tavix_core::Status s = Error::io("x");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(tavix_core::Status{}.ok());
}
