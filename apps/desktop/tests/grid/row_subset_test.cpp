// The find filter's rows held as bits beside the same rows as a plain list.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "grid/model/row_subset.hpp"

namespace tavix::grid {
namespace {

// Checks a RowSubset against a plain vector of the rows it should hold. A predicate over positions
// is turned into 64-bit words, position i being bit i % 64 of word i / 64, and the set is built
// from those words, with or without a base list that maps positions to rows. The same predicate
// fills the expected vector, and one shared checker compares the two through each way of reading.
// A second test wraps an existing list instead of bits.
std::vector<std::uint64_t> marks_of(std::uint64_t positions, const std::function<bool(std::uint64_t)>& hit) {
  std::vector<std::uint64_t> marks((positions + 63) / 64, 0);
  for (std::uint64_t i = 0; i < positions; ++i)
    if (hit(i)) marks[i / 64] |= std::uint64_t{1} << (i % 64);
  return marks;
}

// Every way of reading the rows gives the list: indexing, walking from the
// start and from each place, and the list form.
void expect_rows(const RowSubset& set, const std::vector<std::uint32_t>& want, const char* name) {
  // Stops here on a size mismatch, since the loops below index both sides by this size.
  ASSERT_EQ(set.size(), want.size()) << name;
  EXPECT_EQ(set.empty(), want.empty()) << name;
  for (std::uint64_t k = 0; k < want.size(); ++k) ASSERT_EQ(set[k], want[k]) << name << " at " << k;
  EXPECT_EQ(set, want) << name;
  // The list form is dereferenced even for an empty set, so it must never be null.
  EXPECT_EQ(*set.as_list(), want) << name;
  // Spreads about 97 starting places over a long list; under 194 rows the step is 1, so the walk
  // also starts at the very end.
  const std::uint64_t step = std::max<std::uint64_t>(1, want.size() / 97);
  for (std::uint64_t k = 0; k <= want.size(); k += step) {
    auto it = set.at(k);
    EXPECT_EQ(it.index(), k) << name;
    // 130 steps cross at least two word boundaries even when every bit is set.
    for (std::uint64_t i = k; i < std::min<std::uint64_t>(want.size(), k + 130); ++i, ++it)
      ASSERT_EQ(*it, want[i]) << name << " walking from " << k << " at " << i;
  }
  EXPECT_EQ(set.at(want.size() + 5), set.end()) << name;
}

TEST(RowSubset, BitsReadAsThePlainList) {
  struct Case {
    const char* name;
    std::uint64_t positions;
    std::function<bool(std::uint64_t)> hit;
    bool compact;
  };
  // Row 262,143 is bit 63 of word 4095, while 262,099 is bit 19 of that word, so the last hit is
  // found both at a word's end and inside it.
  const std::vector<Case> cases{
      {"no positions", 0, [](std::uint64_t) { return true; }, false},
      {"no hits", 5000, [](std::uint64_t) { return false; }, false},
      {"one row", 1, [](std::uint64_t) { return true; }, false},
      {"all rows", 100'000, [](std::uint64_t) { return true; }, true},
      {"sparse", 100'000, [](std::uint64_t i) { return i % 1000 == 7; }, false},
      {"dense, every other", 100'000, [](std::uint64_t i) { return i % 2 == 1; }, true},
      {"dense, uneven", 300'000, [](std::uint64_t i) { return (i * 2654435761U) % 7 < 3; }, true},
      {"every 16th and the word edges", 20'000,
       [](std::uint64_t i) { return i % 16 == 5 || i % 64 == 0 || i % 64 == 63; }, true},
      {"all but the word edges", 20'000, [](std::uint64_t i) { return i % 64 != 0 && i % 64 != 63; }, true},
      {"the last row of a full word", 262'144, [](std::uint64_t i) { return i < 9000 || i == 262'143; }, true},
      {"the last row mid-word", 262'100, [](std::uint64_t i) { return i < 9000 || i == 262'099; }, true},
      {"runs across empty blocks", 106'000, [](std::uint64_t i) { return i < 3000 || i >= 103'000; }, true},
  };
  // As long as the largest case, because the base is indexed by position; it counts down, so
  // position 0 is row 299,999.
  auto reversed = std::make_shared<std::vector<std::uint32_t>>(300'000);
  std::iota(reversed->rbegin(), reversed->rend(), 0U);
  const RowSubset::List base = reversed;
  for (const auto& c : cases) {
    for (const bool ordered : {false, true}) {
      std::vector<std::uint32_t> want;
      for (std::uint64_t i = 0; i < c.positions; ++i)
        if (c.hit(i)) want.push_back(ordered ? (*base)[i] : static_cast<std::uint32_t>(i));
      const RowSubset set = RowSubset::from_marks(marks_of(c.positions, c.hit), ordered ? base : nullptr);
      EXPECT_EQ(set.compact(), c.compact) << c.name;
      if (set.compact()) {
        EXPECT_LT(set.bytes(), want.size() * sizeof(std::uint32_t)) << c.name;
      }
      expect_rows(set, want, c.name);
    }
  }
}

TEST(RowSubset, AListIsSharedAsItIs) {
  auto list = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{4, 0, 4, 2});
  const RowSubset set(list);
  EXPECT_FALSE(set.compact());
  // Compares the pointers, not the contents: the set must hand back the very same list.
  EXPECT_EQ(set.as_list(), list);
  expect_rows(set, *list, "shared list");
  expect_rows(RowSubset(), {}, "empty");
}

}  // namespace
}  // namespace tavix::grid
