/*
 * Checks searching and sorting of a result set, partly with literal cases and partly against a
 * simpler way to the same answer. The tests build a result from rows through make, then compare
 * the row indexes returned. Search without an order is held against search over the identity
 * order, which looks at cells one by one; sort_order is held against std::stable_sort over keys
 * parsed from the same cells. Generated data is the same on each run, so a failure repeats. The
 * last test covers the stop flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tavix/result/result_set.hpp"

namespace {

using tavix_core::ColumnMeta;
using tavix_core::ResultSet;
using tavix_core::RowBatch;
using Cell = std::optional<std::string>;
using Rows = std::vector<std::uint32_t>;

// All rows go in as one batch, flattened cell by cell, so each row must have as many cells as
// there are kinds; a short row would shift the cells after it into the wrong columns.
std::shared_ptr<ResultSet> make(std::vector<std::uint8_t> kinds, const std::vector<std::vector<Cell>>& rows) {
  std::vector<ColumnMeta> cols(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) cols[i].kind = kinds[i];
  auto rs = ResultSet::create("q", cols);
  RowBatch batch(kinds.size());
  for (const auto& row : rows) {
    for (const auto& cell : row) batch.add_or_null(cell ? std::optional<std::string_view>(*cell) : std::nullopt);
  }
  rs->append(batch);
  return rs;
}

constexpr std::uint8_t kText = tavix_core::kKindText;
constexpr std::uint8_t kInt = tavix_core::kKindInteger;

TEST(Search, Cases) {
  const auto rs =
      make({kText, tavix_core::kKindBinary}, {
                                                 {"abc", std::nullopt},                // 0
                                                 {std::nullopt, std::nullopt},         // 1: entirely NULL
                                                 {"ABC", "zz"},                        // 2
                                                 {"xAbCx", std::nullopt},              // 3
                                                 {"ab c", ""},                         // 4: an empty value is not NULL
                                                 {"\xC3\x89t\xC3\xA9", "\xFF\xFEQz"},  // 5: Été, binary bytes
                                                 {"a-b", "1.5"},                       // 6
                                             });
  struct Case {
    const char* name;
    const char* needle;
    // Without an order all rows are searched and hits come in row order. With one, only its rows
    // are tried, in that order: for "b", {5, 2, 6, 2, 99} gives {2, 6, 2}, as row 5 has no b, the
    // repeated 2 stays and 99 is past the last row.
    std::optional<Rows> order;
    Rows want;
  };
  const Case cases[] = {
      {"ASCII case folded", "ABC", std::nullopt, {0, 2, 3}},
      {"empty needle: rows with any value", "", std::nullopt, {0, 2, 3, 4, 5, 6}},
      {"within an order, in its order", "b", Rows{5, 2, 6, 2, 99}, {2, 6, 2}},
      {"non-ASCII needle: cells folded alike", "\xC3\x89T\xC3\x89", std::nullopt, {5}},
      {"\xC3\x89 finds \xC3\x89 and \xC3\xA9", "\xC3\x89", std::nullopt, {5}},
      {"non-ASCII needle within an order", "\xC3\xA9t", Rows{6, 5}, {5}},
      {"non-ASCII lower case matches itself", "t\xC3\xA9", std::nullopt, {5}},
      {"binary bytes take part", "qZ", std::nullopt, {5}},
      {"punctuation first byte", "-b", std::nullopt, {6}},
      {"needle longer than any cell", "abcdefghijkl", std::nullopt, {}},
      {"digits in a second column", ".5", std::nullopt, {6}},
  };
  for (const auto& c : cases) EXPECT_EQ(rs->search(c.needle, c.order), c.want) << c.name;
}

// Whole-chunk scanning must agree with looking at each cell alone (the
// order path): no match across neighbouring cells, NULL or empty rows, or
// chunk boundaries.
TEST(Search, ChunkScanAgreesWithCellByCell) {
  // Laid end to end these cells read abcbc. A scan over the joined bytes meets bc first across
  // rows 0 and 1, which must not count; only row 4 holds it alone.
  const auto adjacent = make({kText}, {{"ab"}, {"c"}, {std::nullopt}, {""}, {"bc"}});
  EXPECT_EQ(adjacent->search("bc"), (Rows{4}));
  EXPECT_EQ(adjacent->search("abc"), Rows{});

  std::vector<std::vector<Cell>> rows;
  std::uint64_t x = 12345;
  // A linear congruential step modulo 2^64. The low bits of such a sequence repeat after short
  // periods, so the result comes from the high ones.
  auto next = [&] { return x = x * 6364136223846793005ULL + 1442695040888963407ULL, x >> 33; };
  for (int r = 0; r < 40000; ++r) {
    std::vector<Cell> row;
    for (int c = 0; c < 2; ++c) {
      const auto v = next();
      if (v % 17 == 0) {
        row.emplace_back(std::nullopt);
        continue;
      }
      // Lengths run from 0 to 8 over five characters in both cases, so short needles hit often and
      // the eight-byte one can match only a cell of full length.
      std::string cell(v % 9, ' ');
      for (char& ch : cell) ch = "abAB-"[next() % 5];
      row.emplace_back(cell);
    }
    rows.push_back(row);
  }
  const auto rs = make({kText, kText}, rows);
  Rows all(rows.size());
  // Passing every row in its natural order forces the cell-by-cell path while asking for the same
  // answer as the search without an order.
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  for (const char* needle : {"a", "ab", "bA-", "-", "aaaa", "b-b-b", "abababab"}) {
    EXPECT_EQ(rs->search(needle), rs->search(needle, all)) << needle;
  }
}

TEST(SortOrder, Cases) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::vector<Cell> cells;
    bool ascending;
    // Row indexes in sorted order, not ranks: for 10, 9, NULL, x ascending, {2, 3, 1, 0} puts the
    // two cells without a number first, then 9, then 10.
    Rows want;
  };
  const Case cases[] = {
      {"integers ascending: no number first", kInt, {"10", "9", std::nullopt, "x"}, true, {2, 3, 1, 0}},
      {"integers descending: no number last, stable", kInt, {"10", "9", std::nullopt, "x"}, false, {0, 1, 2, 3}},
      {"text compares bytes", kText, {"a", "B", "abc", "ab"}, true, {1, 0, 3, 2}},
      {"text NULL first", kText, {"b", std::nullopt, "a"}, true, {1, 2, 0}},
      {"text descending keeps equal rows in position order", kText, {"a", "b", "a", "b"}, false, {1, 3, 0, 2}},
      {"bytes above 127 sort after ASCII", kText, {"\xC3\xA9", "z"}, true, {1, 0}},
      {"numbers compare as floats", tavix_core::kKindDecimal, {"1e3", "-2", "10.5", " 3"}, true, {3, 1, 2, 0}},
      {"NaN above infinity, stable",
       tavix_core::kKindFloat,
       {"NaN", "inf", "1", "nan", std::nullopt, "-inf"},
       true,
       {4, 5, 2, 1, 0, 3}},
      {"NaN descending", tavix_core::kKindFloat, {"NaN", "inf", "1", "nan", std::nullopt}, false, {0, 3, 1, 2, 4}},
      {"negative zero equals zero", tavix_core::kKindFloat, {"0", "-0", "0.0"}, true, {0, 1, 2}},
      {"integers past 2^53 compare exactly", kInt, {"9007199254740993", "9007199254740992"}, true, {1, 0}},
      {"big negative integers", kInt, {"-9007199254740992", "-9007199254740993", "0"}, true, {1, 0, 2}},
      {"decimals differing in the last digit",
       tavix_core::kKindDecimal,
       {"1234567890123456789012345678.0000000002", "1234567890123456789012345678.0000000001"},
       true,
       {1, 0}},
      {"decimal digits with leading and trailing zeros",
       tavix_core::kKindDecimal,
       {"010.50", "10.5", "-0.0", "0"},
       true,
       {2, 3, 0, 1}},
      {"integers beyond 64 bits",
       kInt,
       {"123456789012345678901234567890", "123456789012345678901234567889"},
       true,
       {1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<Cell>> rows;
    for (const auto& cell : c.cells) rows.push_back({cell});
    EXPECT_EQ(make({c.kind}, rows)->sort_order(0, c.ascending), c.want) << c.name;
  }
}

TEST(SortOrder, MissingColumnGivesIdentity) {
  const auto rs = make({kText}, {{"b"}, {"a"}});
  // Column 1 does not exist, so the rows keep their order although b would sort after a.
  EXPECT_EQ(rs->sort_order(1, true), (Rows{0, 1}));
  EXPECT_EQ(ResultSet::create("q", {})->sort_order(0, true), Rows{});
}

// Many NaNs mixed with numbers: a comparator without a total order breaks
// std::stable_sort's contract; this one gives a sorted, stable permutation.
TEST(SortOrder, NaNHeavyColumnSortsTotally) {
  std::vector<std::vector<Cell>> rows;
  for (int i = 0; i < 5000; ++i) {
    // 7919 leaves 2 modulo 13, so m runs through all 13 values: four give NaN, one NULL, and the
    // other eight a number from 0 to 100.
    const int m = (i * 7919) % 13;
    rows.push_back({m < 4 ? Cell("nan") : m == 4 ? Cell(std::nullopt) : Cell(std::to_string((i * 31) % 101))});
  }
  const auto rs = make({tavix_core::kKindFloat}, rows);
  const Rows order = rs->sort_order(0, true);
  ASSERT_EQ(order.size(), rows.size());
  // The pair orders missing below numbers below NaN. The NaN rank carries 0 as its value, since a
  // NaN inside the pair would compare false with everything.
  auto rank = [&](std::uint32_t r) {
    const auto& c = rows[r][0];
    if (!c) return std::pair<int, double>{0, 0};
    if (*c == "nan") return std::pair<int, double>{2, 0};
    return std::pair<int, double>{1, std::stod(*c)};
  };
  for (std::size_t i = 1; i < order.size(); ++i) {
    const auto a = rank(order[i - 1]), b = rank(order[i]);
    // Strictly increasing by rank and then by row: this shows stability for ties and also that no
    // row appears twice.
    ASSERT_TRUE(a < b || (a == b && order[i - 1] < order[i])) << i;
  }
}

// Columns large enough for the radix and the threaded sorts, against a plain
// stable sort of the values: the same permutation, ties in row order.
TEST(SortOrder, LargeColumnsMatchAStableSortOfTheValues) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    Cell (*cell)(std::uint64_t x, int i);
  };
  const Case cases[] = {
      {"integers with ties and NULLs", kInt,
       [](std::uint64_t x, int i) {
         return i % 97 == 0 ? Cell() : Cell(std::to_string(static_cast<std::int64_t>(x % 2001) - 1000));
       }},
      {"decimals at mixed scales", tavix_core::kKindDecimal,
       [](std::uint64_t x, int i) {
         return i % 50 == 0 ? Cell("NaN") : Cell(std::to_string(x % 1000) + (x % 3 ? "." + std::to_string(x % 7) : ""));
       }},
      {"floats with zeros and infinities", tavix_core::kKindFloat,
       [](std::uint64_t x, int i) {
         const char* special[] = {"-0", "0", "inf", "-inf", "nan", "x"};
         return i % 11 == 0 ? Cell(special[x % 6]) : Cell(std::to_string(static_cast<double>(x % 5000) / 7 - 300));
       }},
      {"text with shared prefixes and NULLs", kText,
       [](std::uint64_t x, int i) {
         if (i % 89 == 0) return Cell();
         std::string s = x % 2 ? "common words " : "common";
         s += std::to_string(x % 3000);
         // x = 10 and x = 3010 both give "common10" with a NUL at the end: an even x picks the
         // short prefix and a multiple of 5 adds the byte, so such rows tie.
         if (x % 5 == 0) s.push_back('\0');
         return Cell(s);
       }},
      {"text with long shared prefixes, high bytes and empty cells", kText,
       [](std::uint64_t x, int i) {
         if (i % 61 == 0) return Cell("");
         // Prefixes of 0 to 40 bytes, so the cells split at every depth and length.
         std::string s(x % 41, x % 3 ? 'p' : '\xFF');
         const char tails[] = {'\0', 'a', '\x7F', '\x80', '\xFF'};
         // Ends when k % 7 is 0, at the latest when k reaches 0. That remainder decides whether to
         // go on and k % 5 picks the byte, so tails vary in both length and content.
         for (std::uint64_t k = x >> 8; k % 7; k /= 7) s.push_back(tails[k % 5]);
         return Cell(s);
       }},
  };
  constexpr int kRows = 100000;
  for (const auto& c : cases) {
    std::vector<std::vector<Cell>> rows;
    // The xorshift steps below need a start other than 0, which they would map to 0 for ever.
    std::uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < kRows; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      rows.push_back({c.cell(x, i)});
    }
    const auto rs = make({c.kind}, rows);
    // Rank 0 no number, 1 a number, 2 NaN; text ranks NULL below bytes.
    auto key = [&](std::uint32_t r) {
      const Cell& v = rows[r][0];
      // std::string compares its characters as unsigned, so FF sorts above p; an empty value has
      // rank 1 and stays above NULL.
      if (c.kind == kText) return std::tuple<int, long double, std::string>{v ? 1 : 0, 0, v.value_or("")};
      if (!v) return std::tuple<int, long double, std::string>{0, 0, ""};
      char* end = nullptr;
      const long double d = std::strtold(v->c_str(), &end);
      // Nothing was parsed, as for "x": the cell ranks with the missing ones.
      if (end == v->c_str()) return std::tuple<int, long double, std::string>{0, 0, ""};
      if (std::isnan(d)) return std::tuple<int, long double, std::string>{2, 0, ""};
      return std::tuple<int, long double, std::string>{1, d == 0 ? 0 : d, ""};
    };
    for (bool asc : {true, false}) {
      Rows want(kRows);
      std::iota(want.begin(), want.end(), 0U);
      // Descending swaps the arguments instead of reversing the result, which would also turn ties
      // round and put later rows first.
      std::stable_sort(want.begin(), want.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return asc ? key(a) < key(b) : key(b) < key(a); });
      EXPECT_EQ(rs->sort_order(0, asc), want) << c.name << (asc ? " ascending" : " descending");
    }
  }
}
}  // namespace

namespace {

TEST(Search, AStoppedSearchEndsEarly) {
  std::vector<std::vector<Cell>> rows(20000, std::vector<Cell>{Cell("match me")});
  const auto rs = make({kText}, rows);
  Rows all(rows.size());
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  std::atomic<bool> stop{true};
  // The flag is up before the search begins. The full scan has to return nothing, while the order
  // path is only required to give up with fewer than 4096 of the 20000 hits.
  EXPECT_EQ(rs->search("match", std::nullopt, &stop), Rows{});
  EXPECT_LT(rs->search("match", all, &stop).size(), 4096U);
  EXPECT_LT(rs->search("\xC3\xA9", all, &stop).size(), 4096U);
  stop = false;
  EXPECT_EQ(rs->search("match", std::nullopt, &stop).size(), rows.size());
}

}  // namespace
