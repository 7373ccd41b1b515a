/*
 * Checks how TextRows reads cells of a text answer, on tables filled by hand and without a server.
 * The readers differ in what a missing or NULL cell becomes: s and take give empty text, n gives
 * 0, and get keeps it absent. They also differ in how a cell is found, by row and column index or,
 * for get, by column name.
 */
#include "tavix/driver/text_rows.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tavix_core::driver {
namespace {

TextRows one_column(std::optional<std::string> cell, std::string name = "c") {
  TextRows t;
  t.columns = {std::move(name)};
  t.rows = {{std::move(cell)}};
  return t;
}

TEST(TextRows, SAndTakeGiveEmptyForMissingAndNull) {
  TextRows t = one_column("x");
  t.rows.push_back({std::nullopt});
  EXPECT_EQ(t.s(0, 0), "x");
  EXPECT_EQ(t.s(1, 0), "");
  EXPECT_EQ(t.s(0, 1), "");
  EXPECT_EQ(t.s(5, 0), "");
  EXPECT_EQ(t.take(1, 0), "");
  EXPECT_EQ(t.take(0, 1), "");
  EXPECT_EQ(t.take(5, 0), "");
  EXPECT_EQ(t.take(0, 0), "x");
  EXPECT_TRUE(t.rows[0][0].has_value());  // the cell stays, its text moved out
}

struct NumberCase {
  const char* text;  // nullptr: NULL cell
  std::uint64_t expected;
};

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The whole text has to be a number once blanks are trimmed, so "12abc" gives 0. Negative values
// and NaN become 0, and values too large become the maximum.
constexpr NumberCase kNumbers[] = {
    {"42", 42},
    {"  42  ", 42},
    {"\t42\n", 42},
    {"\xC2\xA0"
     "42\xE3\x80\x80",
     42},  // no-break space, ideographic space
    {"12.9", 12},
    {"1e3", 1000},
    {"+7", 7},
    {"-5", 0},
    {"abc", 0},
    {"12abc", 0},
    {"", 0},
    {nullptr, 0},
    {"NaN", 0},
    {"inf", kMax},
    {"-inf", 0},
    {"1e30", kMax},
    {"18446744073709551615", kMax},
    {"1e400", kMax},
    {"1e-400", 0},
    {"0.5", 0},
    {"0042", 42},
    {"999999999999999", 999999999999999},    // 15 digits: exact either way
    {"9007199254740993", 9007199254740992},  // 2^53 + 1 read as a double
};

TEST(TextRows, NReadsNumbersAsTheyAreTruncated) {
  for (const NumberCase& c : kNumbers) {
    const TextRows t = one_column(c.text ? std::optional<std::string>(c.text) : std::nullopt);
    EXPECT_EQ(t.n(0, 0), c.expected) << (c.text ? c.text : "NULL");
  }
  EXPECT_EQ(one_column("3").n(1, 0), 0u);
}

TEST(TextRows, GetFindsTheFirstColumnWithoutAsciiCase) {
  TextRows t;
  t.columns = {"TABLE_NAME", "table_name", "Größe"};
  // The second row is shorter than the column list, so a column can be found while its cell is
  // missing.
  t.rows = {{"a", "b", std::nullopt}, {"c"}};
  EXPECT_EQ(t.get(0, "table_name"), "a");
  EXPECT_EQ(t.get(1, "Table_Name"), "c");
  EXPECT_EQ(t.get(1, "Größe"), std::nullopt);  // the row has no cell there
  EXPECT_EQ(t.get(0, "Größe"), std::nullopt);  // NULL
  // Case is ignored for ASCII letters only.
  EXPECT_EQ(t.get(0, "GRÖSSE"), std::nullopt);
  EXPECT_EQ(t.get(0, "table_nam"), std::nullopt);
  EXPECT_EQ(t.get(2, "table_name"), std::nullopt);
}

}  // namespace
}  // namespace tavix_core::driver
