// The candidate list keeps only what can reach the 200 results while
// candidates arrive. This test checks it against the plain rule: sort every
// candidate (stable), drop later duplicates of a label and kind, cut to 200.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "../../src/complete/engine.hpp"

namespace tavix_core::complete {
namespace {

std::vector<Completion> plain_rank(std::vector<Completion> all, std::string_view typed) {
  std::stable_sort(all.begin(), all.end(), [](const Completion& a, const Completion& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.label.size() != b.label.size()) return a.label.size() < b.label.size();
    return a.label < b.label;
  });
  std::vector<Completion> out;
  std::set<std::pair<std::string, CompletionKind>> seen;
  for (auto& c : all)
    if (seen.emplace(c.label, c.kind).second) out.push_back(std::move(c));
  if (out.size() == 1 && chars::iequals(out.front().label, typed)) return {};
  if (out.size() > 200) out.resize(200);
  return out;
}

TEST(Candidates, SameAsSortingEverything) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int round = 0; round < 40; ++round) {
    // Few labels, kinds and scores, so that duplicates and ties abound.
    const std::size_t labels = 1 + rng() % 600, offers = rng() % 3000;
    const int spread = 1 + static_cast<int>(rng() % 40);
    detail::Candidates list("");
    std::vector<Completion> all;
    for (std::size_t i = 0; i < offers; ++i) {
      const std::string label = "n" + std::to_string(rng() % labels);
      const auto kind = static_cast<CompletionKind>(rng() % 3);
      const std::int32_t score = static_cast<std::int32_t>(rng() % spread);
      std::string insert = "i" + std::to_string(i);
      all.push_back({label, insert, "", score, kind});
      list.offer(
          label, kind, score, [&] { return insert; }, [] { return std::string(); });
    }
    ASSERT_EQ(detail::rank(list.take(), ""), plain_rank(all, "")) << labels << " labels, " << offers << " offers";
  }
}

}  // namespace
}  // namespace tavix_core::complete
