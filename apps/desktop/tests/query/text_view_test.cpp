// The text result's lines, measuring and selected text.

#include <gtest/gtest.h>

#include "query/model/text_view.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix::query::model {
namespace {

// Measures small one-column results into a TextView and checks the strings that text_line and
// selected_text make from them. Measuring comes first, because text_line reads the table held by
// the view. For n rows the text has n + 5 lines: three identical ones at 0, 2 and n + 3, the
// header at 1, the rows from 3 on and the row count last.
std::shared_ptr<tavix_core::ResultSet> rows_of(std::size_t n) {
  tavix_core::ColumnMeta m;
  m.name = "a";
  auto r = tavix_core::ResultSet::create("SELECT", {m});
  tavix_core::RowBatch b(1);
  for (std::size_t i = 0; i < n; ++i) b.add("v" + std::to_string(i));
  if (n) r->append(b);
  r->complete(tavix_core::kStatusDone);
  return r;
}

TEST(TextView, LinesForZeroOneAndTwoRows) {
  for (std::size_t n : {0U, 1U, 2U}) {
    auto r = rows_of(n);
    TextView v;
    v.measure(*r);
    auto rows = r->rows();
    std::vector<std::string> lines;
    for (std::uint64_t l = 0; l < n + 5; ++l) lines.push_back(text_line(*v.table, *r, *rows, nullptr, n, l));
    EXPECT_EQ(lines[0], lines[2]) << n;
    EXPECT_EQ(lines[n + 3], lines[0]) << n;
    EXPECT_NE(lines[1].find('a'), std::string::npos) << n;
    EXPECT_EQ(lines.back(), n == 1 ? "1 row in set" : std::to_string(n) + " rows in set");
    if (n == 2) {
      EXPECT_NE(lines[4].find("v1"), std::string::npos);
    }
  }
}

TEST(TextView, OrderAndReMeasureBelow1000Rows) {
  auto r = rows_of(3);
  TextView v;
  v.measure(*r);
  const grid::RowSubset order(std::vector<std::uint32_t>{2, 0});
  auto rows = r->rows();
  EXPECT_NE(text_line(*v.table, *r, *rows, &order, 2, 3).find("v2"), std::string::npos);
  EXPECT_EQ(text_line(*v.table, *r, *rows, &order, 2, 6), "2 rows in set");
  // Measuring covered the whole result, not just the two rows in the order.
  EXPECT_EQ(v.measured_rows, 3U);
}

TEST(TextView, SelectionCopiesExactlyItsLinesAndColumns) {
  auto r = rows_of(30000);
  TextView v;
  v.measure(*r);
  v.selection = {{4, 2}, {3, 2}};  // head before anchor: reading order
  const std::string two = selected_text(v, *r, nullptr);
  auto rows = r->rows();
  const std::string l3 = text_line(*v.table, *r, *rows, nullptr, 30000, 3);
  const std::string l4 = text_line(*v.table, *r, *rows, nullptr, 30000, 4);
  EXPECT_EQ(two, l3.substr(2) + "\n" + l4.substr(0, 2));
  // More than 20,000 lines: still exactly the selected lines, not the whole result.
  v.selection = {{3, 0}, {25003, 0}};
  const std::string big = selected_text(v, *r, nullptr);
  EXPECT_EQ(std::count(big.begin(), big.end(), '\n'), 25000);
  EXPECT_EQ(big.find("rows in set"), std::string::npos);
}

}  // namespace
}  // namespace tavix::query::model
