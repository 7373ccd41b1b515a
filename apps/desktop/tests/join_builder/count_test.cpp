// How an ended execution becomes a region count: cells with blanks, NULLs
// and text, errors, no result sets, and which result set is read.

#include <gtest/gtest.h>

#include "join_builder/model/count.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/result/row_batch.hpp"
#include "tavix/session/execution.hpp"

namespace tavix::join_builder {
namespace {

using tavix_core::ColumnMeta;
using tavix_core::Execution;
using tavix_core::ResultSet;
using tavix_core::RowBatch;

// A result set with one column per cell and a single row. With no cells it has neither columns nor
// a row.
std::shared_ptr<ResultSet> one_row(std::vector<std::optional<std::string>> cells) {
  std::vector<ColumnMeta> cols;
  for (const char* name : {"a_only", "matched", "b_only"}) {
    ColumnMeta col;
    col.name = name;
    cols.push_back(col);
  }
  // Cuts the three names down to the number of cells, so one cell leaves just "a_only". A fourth
  // cell would get a column without a name.
  cols.resize(cells.size());
  auto rs = ResultSet::create("SELECT", cols);
  RowBatch batch(cells.size());
  // The loop variable is a reference, so the views point into the strings of cells itself and not
  // into a copy that ends with each round.
  for (const auto& c : cells) batch.add_or_null(c ? std::optional<std::string_view>(*c) : std::nullopt);
  if (!cells.empty()) rs->append(batch);
  return rs;
}

TEST(RegionCount, CellsAsNumbers) {
  struct Case {
    const char* name;
    std::optional<std::string> cell;
    std::uint64_t value;
  };
  // Whatever is not a whole number from 0 up to the 64-bit maximum counts as 0 and is no error.
  // The overflow case is 2^64, one more than the largest value that fits.
  const Case cases[] = {
      {"digits", "340", 340}, {"blanks around", "  12\t", 12},
      {"plus sign", "+5", 5}, {"NULL", std::nullopt, 0},
      {"text", "many", 0},    {"negative", "-3", 0},
      {"decimal", "1.5", 0},  {"overflow", "18446744073709551616", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count_cell(c.cell), c.value) << c.name;
}

TEST(RegionCount, ExecutionOutcomes) {
  auto empty = Execution::create();
  // An execution that was given no result set yields a message, not a count of zeros.
  EXPECT_EQ(count_of(*empty), (Count{Count::Message{"No result"}}));

  auto failed = Execution::create();
  failed->push(ResultSet::finished("SELECT", "relation \"x\" does not exist"));
  EXPECT_EQ(count_of(*failed), (Count{Count::Message{"relation \"x\" does not exist"}}));

  // The last result set with columns is read, not a later one without.
  auto mixed = Execution::create();
  // The nines would show up in the count if the first set were read. The expected 2, 0, 7 come
  // from the second one, with its blanks trimmed and its NULL taken as 0.
  mixed->push(one_row({"9", "9", "9"}));
  mixed->push(one_row({" 2 ", std::nullopt, "7"}));
  mixed->push(ResultSet::finished("SET x", std::nullopt));
  EXPECT_EQ(count_of(*mixed), (Count{Count::Done{2, 0, 7}}));

  auto short_row = Execution::create();
  short_row->push(one_row({"4"}));
  EXPECT_EQ(count_of(*short_row), (Count{Count::Done{4, 0, 0}})) << "missing cells count 0";
}

TEST(RegionCount, TimedOutText) {
  // Whole seconds are written without decimals, while a fraction such as 0.3 keeps its digits.
  EXPECT_EQ(timed_out_text(8), "Counting took longer than 8 s and was stopped");
  EXPECT_EQ(timed_out_text(0.3), "Counting took longer than 0.3 s and was stopped");
}

}  // namespace
}  // namespace tavix::join_builder
