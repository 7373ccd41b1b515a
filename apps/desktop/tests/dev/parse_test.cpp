// The developer hooks' value parsers.

#include <gtest/gtest.h>

#include "dev/parse.hpp"

namespace tavix::app::dev {
namespace {

using Select = std::optional<std::array<std::uint64_t, 4>>;

// Items that are not numbers are dropped before the count. "1,x,2,3,4" therefore still holds four,
// while "-1,2,3,4" is left with three and gives nothing.
TEST(DevHooks, SelectNeedsExactlyFourNumbers) {
  struct Case {
    const char* name;
    const char* text;
    Select expected;
  } cases[] = {
      {"blanks around the items", " 0, 0 , 5,2 ", Select({0, 0, 5, 2})},
      {"three numbers", "1,2,3", std::nullopt},
      {"five numbers", "1,2,3,4,5", std::nullopt},
      {"four numbers and an item that is not one", "1,x,2,3,4", Select({1, 2, 3, 4})},
      {"a leading plus", "+1,2,3,4", Select({1, 2, 3, 4})},
      {"a minus is no number", "-1,2,3,4", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_select(c.text), c.expected) << c.name;
}

TEST(DevHooks, GridStepsKeepEmptyItemsAndSplitAtTheFirstColon) {
  // An empty text is one empty step and not an empty script.
  EXPECT_EQ(parse_grid(""), std::vector<std::string>{""});
  // Blanks around an item are trimmed, and the empty item between two commas keeps its place, so
  // the later steps keep their positions.
  EXPECT_EQ(parse_grid("stage:a:b , commit,,confirm"),
            (std::vector<std::string>{"stage:a:b", "commit", "", "confirm"}));
  struct Case {
    const char* step;
    const char* name;
    const char* arg;
  } cases[] = {{"commit", "commit", ""}, {"type:x", "type", "x"}, {"stage:10:30", "stage", "10:30"}, {":", "", ""}};
  // Just the first colon separates, so "stage:10:30" keeps "10:30" as its argument. A step without
  // a colon gets an empty one.
  for (const auto& c : cases) EXPECT_EQ(split_step(c.step), (std::pair<std::string, std::string>{c.name, c.arg}));
}

// One sign is allowed and the whole text must be the number: blanks are not trimmed, so "1 "
// fails. One past either limit gives nothing instead of wrapping round.
TEST(DevHooks, ZoomIsASigned32BitNumber) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  } cases[] = {{"abc", std::nullopt},
               {"0", 0},
               {"-3", -3},
               {"+4", 4},
               {"2147483647", 2147483647},
               {"2147483648", std::nullopt},
               {"-2147483648", INT32_MIN},
               {"-2147483649", std::nullopt},
               {"", std::nullopt},
               {"-", std::nullopt},
               {"+-1", std::nullopt},
               {"1 ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_zoom(c.text), c.expected) << c.text;
}

// Unset, malformed and overflowing texts fall back to the default instead of failing. The largest
// 64-bit value is still accepted, and one more is too large and becomes 1'000'000.
TEST(DevHooks, BenchRowsDefaultToAMillion) {
  struct Case {
    std::optional<std::string> text;
    std::uint64_t expected;
  } cases[] = {{"-5", 1'000'000},
               {"+500", 500},
               {"", 1'000'000},
               {std::nullopt, 1'000'000},
               {"+", 1'000'000},
               {"18446744073709551616", 1'000'000},
               {"18446744073709551615", UINT64_MAX},
               {"12a", 1'000'000}};
  for (const auto& c : cases) EXPECT_EQ(parse_bench_rows(c.text), c.expected) << c.text.value_or("(unset)");
}

TEST(DevHooks, JoinNamesKindAndInsert) {
  using Names = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // "1" merely switches the hook on and is never taken for a table name.
  EXPECT_EQ(join_names("1"), Names());
  EXPECT_EQ(join_names("orders"), Names("orders", std::nullopt));
  // Empty items and "1" are skipped, which leaves orders, users and items. The first two are used
  // and the third is ignored.
  EXPECT_EQ(join_names(" orders , ,1, users, items"), Names("orders", "users"));
  EXPECT_EQ(join_names(""), Names());

  struct Kind {
    std::optional<std::string> text;
    std::uint8_t expected;
  } kinds[] = {{"Full Outer", 3}, {"full-outer", 3}, {"FULL_OUTER", 3}, {"Right Anti", 5},  {"leftanti", 255},
               {"exclusive", 6},  {"cross", 7},      {"", 255},         {std::nullopt, 255}};
  // Case is ignored, and a blank, a hyphen and an underscore count alike, so three spellings give
  // 3. 255 stands for no kind, whether unset, empty or unknown.
  for (const auto& k : kinds) EXPECT_EQ(join_kind(k.text), k.expected) << k.text.value_or("(unset)");

  // 1 inserts and runs, 0 inserts without running, and 2 does neither. An empty value counts as
  // unset here.
  EXPECT_EQ(join_insert(std::string("run")), 1);
  EXPECT_EQ(join_insert(std::string("Run")), 0) << "only the exact value runs";
  EXPECT_EQ(join_insert(std::string("")), 2);
  EXPECT_EQ(join_insert(std::nullopt), 2);
}

TEST(DevHooks, SectionsAndDotSplits) {
  EXPECT_EQ(seg_section("data"), 0);
  // An unknown name gives 0, the same as "data", so a misspelt section can't be told from the
  // default.
  EXPECT_EQ(seg_section("Structure"), 0) << "names are exact";
  EXPECT_EQ(seg_section("structure"), 1);
  EXPECT_EQ(seg_section("fks"), 3);
  EXPECT_EQ(seg_section("ddl"), 4);
  using Dump = std::pair<std::string, std::optional<std::string>>;
  EXPECT_EQ(split_dump("shop"), Dump("shop", std::nullopt));
  EXPECT_EQ(split_dump("shop.orders"), Dump("shop", "orders"));
  // Splits at the first dot and leaves later dots in the table part. Without a dot the table is
  // nullopt and not an empty string.
  EXPECT_EQ(split_dump("a.b.c"), Dump("a", "b.c"));
}

}  // namespace
}  // namespace tavix::app::dev
