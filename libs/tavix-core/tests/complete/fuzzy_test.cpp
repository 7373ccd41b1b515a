/*
 * Runs a table of candidate and typed pairs through fuzzy and compares exact scores, so both the
 * ranking of match kinds and the arithmetic within each kind are pinned.
 */
#include "tavix/complete/fuzzy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavix_core::complete {
namespace {

TEST(Fuzzy, Steps) {
  // 250 characters follow the prefix, yet 800 is expected and not 750: the cost of one point per
  // leftover character stops at 200.
  const std::string long_prefix = "word" + std::string(250, 'x');
  // The match sits inside a word, which starts from 500; the full length of 260 is taken off
  // without a cap, giving 240.
  const std::string long_inner = std::string(128, 'q') + "xwordx" + std::string(126, 'q');
  // Scattered letters start from 300 and lose one point per skipped character: cso in
  // customer_orders skips u and t, so 298.
  const std::tuple<std::string, std::string, std::optional<int>> cases[] = {
      {"users", "", 0},
      {"", "a", std::nullopt},
      {"Users", "users", 1200},
      {"USERS", "users", 1200},
      {"users", "user", 999},
      {long_prefix, "word", 800},
      {"user_accounts", "acc", 687},
      {"orders.created_at", "crea", 683},
      {"a_b", "_b", 497},
      {"customer_orders", "cso", 298},
      {"users", "U", std::nullopt},
      {long_inner, "word", 240},
      {"a b.c_d", "c", 693},
      {"a__b", "b", 696},
      {"ab_", "b", 497},
      {"xyz", "zy", std::nullopt},
      {"Éclair", "éclair", std::nullopt},
      {"éclair", "écl", 997},
      {"crème brûlée", "cèbé", 293},
  };
  for (const auto& [candidate, typed, score] : cases)
    EXPECT_EQ(fuzzy(candidate, typed), score) << candidate << " / " << typed;
}

}  // namespace
}  // namespace tavix_core::complete
