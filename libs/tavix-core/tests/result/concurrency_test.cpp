// One writer appending while readers watch: what a reader sees is always a
// whole number of batches, version only grows, and the final status is
// visible to whoever sees the final version. The writer reuses one batch,
// or fills one batch while the other is appended on a second thread, both
// writing on in the chunks the result has taken over.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tavix/result/result_set.hpp"

namespace {

using tavix_core::ResultSet;
using tavix_core::RowBatch;

constexpr std::size_t kCols = 3;
constexpr std::uint64_t kBatches = 300;
constexpr std::uint64_t kBatchRows = 200;

// The text depends on row and column alone, so readers recompute what they expect without sharing
// data with the writer. The tail of x varies the length: row 27, column 1 gives "27:1x", since 27
// % 13 is 1.
std::string value_of(std::uint64_t row, std::size_t col) {
  return std::to_string(row) + ":" + std::to_string(col) + std::string(row % 13, 'x');
}

bool is_null(std::uint64_t row, std::size_t col) { return (row + col) % 11 == 0; }

// Cells go in row by row; batch b holds rows b * 200 up to but not including (b + 1) * 200, so
// batch 1 starts at row 200.
void fill(RowBatch& batch, std::uint64_t b) {
  for (std::uint64_t r = b * kBatchRows; r < (b + 1) * kBatchRows; ++r) {
    for (std::size_t c = 0; c < kCols; ++c) {
      if (is_null(r, c)) {
        batch.add_null();
      } else {
        batch.add(value_of(r, c));
      }
    }
  }
}

void readers_see_whole_batches(bool aside) {
  std::vector<tavix_core::ColumnMeta> cols(kCols);
  auto rs = ResultSet::create("q", cols);
  const std::uint64_t final_version = kBatches + 1;  // one per batch, one for complete
  std::atomic<bool> failed{false};

  auto reader = [&] {
    std::uint64_t last_version = 0;
    std::uint64_t searched_at = 0;
    for (;;) {
      // The version is loaded before the status and the rows. Both may then be newer than v but
      // not older, which the checks below rest on; with the rows loaded first, a batch landing in
      // between would break the lower bound.
      const std::uint64_t v = rs->version();
      const std::uint8_t status = rs->status();
      if (v < last_version) failed = true;
      last_version = v;
      if (v == final_version && status == tavix_core::kStatusRunning) failed = true;
      {
        auto rows = rs->rows();
        const std::uint64_t count = rows->count();
        // At v = 301 the minimum caps the bound at 300 batches, 60000 rows, because the last
        // version step adds no rows.
        if (count % kBatchRows != 0 || count < std::min(v, kBatches) * kBatchRows) failed = true;
        for (std::size_t c = 0; c < kCols; ++c) {
          if (rows->cols()[c].rows() != count) failed = true;
        }
        if (count > 0) {
          const std::uint64_t r = count - 1;
          for (std::size_t c = 0; c < kCols; ++c) {
            const auto cell = rows->cell(r, c);
            if (is_null(r, c) ? !cell.is_null() : cell.bytes() != value_of(r, c)) failed = true;
          }
        }
      }
      // searched_at starts at 0, so version 0 is not searched, and a version seen again is not
      // searched twice in a row.
      if (v % 37 == 0 && v != searched_at) {
        searched_at = v;
        for (auto r : rs->search(":1x")) {
          if (r >= kBatches * kBatchRows) failed = true;
        }
      }
      if (failed || (status != tavix_core::kStatusRunning && v == final_version)) return;
      std::this_thread::yield();
    }
  };

  std::vector<std::thread> readers;
  readers.reserve(3);
  for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
  std::thread writer([&] {
    RowBatch batches[2] = {RowBatch(kCols), RowBatch(kCols)};
    std::thread appending;
    int at = 0;
    for (std::uint64_t b = 0; b < kBatches; ++b) {
      fill(batches[at], b);
      if (!aside) {
        rs->append(batches[at]);
        continue;
      }
      // The previous append must end first: this keeps the batches in order and leaves batches[1 -
      // at] free to be refilled.
      if (appending.joinable()) appending.join();
      // This comes before the append starts, because append empties batches[at] and the other
      // batch needs its end to write on from.
      batches[1 - at].continue_from(batches[at]);
      appending = std::thread([&rs, &batch = batches[at]] { rs->append(batch); });
      at = 1 - at;
    }
    // The last append has to be over before complete, since an append after the end stores
    // nothing.
    if (appending.joinable()) appending.join();
    rs->complete(tavix_core::kStatusDone);
  });
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(rs->version(), final_version);
  EXPECT_EQ(rs->row_count(), kBatches * kBatchRows);
  auto rows = rs->rows();
  for (std::uint64_t r = 0; r < rows->count(); ++r) {
    for (std::size_t c = 0; c < kCols; ++c) {
      const auto cell = rows->cell(r, c);
      ASSERT_TRUE(is_null(r, c) ? cell.is_null() : cell.bytes() == value_of(r, c)) << r << "," << c;
    }
  }
}

TEST(ResultSetConcurrency, ReadersSeeWholeBatchesAndOrderedEnd) { readers_see_whole_batches(false); }

TEST(ResultSetConcurrency, ReadersSeeWholeBatchesWhileTheNextIsFilled) { readers_see_whole_batches(true); }

}  // namespace
