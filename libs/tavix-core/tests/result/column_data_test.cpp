// ColumnData at the edges of its offset encoding: block boundaries, the
// largest end a block's 16-bit offsets hold and the first one past it, a
// new byte chunk begun inside a block, values larger than a chunk, NULL and
// empty cells at block starts. Every case is read back through value, cell,
// scan and for_each_match against the values pushed, and stored again
// from row batches, copied or taken over by a result set.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/result/column_data.hpp"
#include "tavix/result/result_set.hpp"

namespace {

using tavix_core::CellRef;
using tavix_core::ColumnData;
using Cells = std::vector<std::optional<std::string>>;

// A value of `len` bytes that differs from its neighbours.
std::string filler(std::size_t len, std::size_t row) {
  std::string v(len, static_cast<char>('a' + row % 26));
  if (len > 1) v[len - 1] = static_cast<char>('0' + row % 10);
  return v;
}

Cells sized(const std::vector<std::size_t>& lengths) {
  Cells out;
  for (std::size_t i = 0; i < lengths.size(); ++i) out.push_back(filler(lengths[i], i));
  return out;
}

Cells repeat(std::size_t n, std::size_t len) { return sized(std::vector<std::size_t>(n, len)); }

Cells join(std::vector<Cells> parts) {
  Cells out;
  for (auto& p : parts)
    for (auto& c : p) out.push_back(std::move(c));
  return out;
}

ColumnData store(const Cells& cells) {
  ColumnData col;
  for (const auto& c : cells) {
    if (c) {
      col.push_value(*c);
    } else {
      col.push_null();
    }
  }
  return col;
}

// The same cells as column 1 of two-column batches of `batch_rows` rows
// (column 0 holds other bytes), appended batch by batch.
ColumnData store_by_batches(const Cells& cells, std::size_t batch_rows) {
  ColumnData col;
  tavix_core::RowBatch batch(2);
  for (std::size_t r = 0; r < cells.size(); ++r) {
    batch.add("other");
    batch.add_or_null(cells[r] ? std::optional<std::string_view>(*cells[r]) : std::nullopt);
    if (batch.rows() == batch_rows || r + 1 == cells.size()) {
      col.push_column(batch, 1, batch.rows());
      batch.clear();
    }
  }
  return col;
}

// The same cells as column 1 of a result set that takes over the batches'
// bytes: one batch reused, or two taking turns, each written on where the
// other ended, as a runner that appends one while filling the other does.
std::shared_ptr<tavix_core::ResultSet> store_taken_over(const Cells& cells, std::size_t batch_rows, bool two) {
  auto rs = tavix_core::ResultSet::create("q", std::vector<tavix_core::ColumnMeta>(2));
  tavix_core::RowBatch batches[2] = {tavix_core::RowBatch(2), tavix_core::RowBatch(2)};
  int at = 0;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    tavix_core::RowBatch& batch = batches[at];
    batch.add("other");
    batch.add_or_null(cells[r] ? std::optional<std::string_view>(*cells[r]) : std::nullopt);
    if (batch.rows() == batch_rows || r + 1 == cells.size()) {
      if (two) {
        batches[1 - at].continue_from(batch);
        rs->append(batch);
        at = 1 - at;
      } else {
        rs->append(batch);
      }
    }
  }
  return rs;
}

void expect_reads_back(const ColumnData& col, const Cells& want) {
  ASSERT_EQ(col.rows(), want.size());
  for (std::size_t r = 0; r < want.size(); ++r) {
    if (want[r]) {
      ASSERT_FALSE(col.is_null(r)) << "row " << r;
      ASSERT_EQ(col.value(r), *want[r]) << "row " << r;
      ASSERT_EQ(col.cell(r), CellRef::value(*want[r])) << "row " << r;
    } else {
      ASSERT_TRUE(col.is_null(r)) << "row " << r;
      ASSERT_EQ(col.cell(r), CellRef::null()) << "row " << r;
    }
  }
  EXPECT_TRUE(col.cell(want.size()).is_absent());
  std::size_t seen = 0;
  col.scan(col.rows(), [&](std::uint64_t r, bool is_null, std::string_view bytes) {
    ASSERT_EQ(r, seen++);
    ASSERT_EQ(is_null, !want[r].has_value()) << "row " << r;
    ASSERT_EQ(bytes, want[r].value_or("")) << "row " << r;
  });
  EXPECT_EQ(seen, want.size());
}

// A first block whose 1 MiB value fills the first byte chunk, so that the
// next block starts early in a fresh 1 MiB chunk: its offsets are then
// limited by 16 bits alone.
Cells fresh_chunk() { return join({sized({std::size_t{1} << 20}), repeat(63, 1)}); }

struct EdgeCase {
  const char* name;
  Cells cells;
};

std::vector<EdgeCase> edge_cases() {
  std::vector<EdgeCase> cases;
  cases.push_back({"one_row", repeat(1, 3)});
  cases.push_back({"block_boundary_63_64_65", repeat(65, 5)});
  cases.push_back({"two_blocks_and_one", repeat(129, 11)});
  // 63 x 1024 + 1023: the block's last end is exactly 0xFFFF above its base.
  cases.push_back(
      {"largest_offset_a_block_holds", join({fresh_chunk(), repeat(63, 1024), repeat(1, 1023), repeat(3, 2)})});
  // One byte more: the block's last end no longer fits its offsets.
  cases.push_back(
      {"first_offset_past_a_block", join({fresh_chunk(), repeat(63, 1024), repeat(1, 1024), repeat(3, 2)})});
  // The bytes pass 64 KiB in the middle of a block; later blocks are narrow again.
  cases.push_back({"block_overflows_midway", join({fresh_chunk(), repeat(6, 10), repeat(20, 4000), repeat(200, 7)})});
  cases.push_back({"value_larger_than_a_chunk_mid_block",
                   join({repeat(10, 8), sized({(std::size_t{1} << 20) + 5}), repeat(100, 8)})});
  cases.push_back({"value_larger_than_a_chunk_at_block_start",
                   join({repeat(64, 8), sized({(std::size_t{1} << 21) + 1}), repeat(64, 3)})});
  Cells nulls = repeat(200, 6);
  for (std::size_t r : {0, 63, 64, 65, 127, 128, 199}) nulls[r] = std::nullopt;
  for (std::size_t r : {1, 62, 66, 129}) nulls[r] = std::string();
  cases.push_back({"nulls_and_empty_values_at_block_edges", nulls});
  Cells only_nulls(130, std::nullopt);
  cases.push_back({"only_nulls", only_nulls});
  // Growing values: many new chunks, each begun inside some block.
  std::vector<std::size_t> growing;
  for (std::size_t i = 0; i < 3000; ++i) growing.push_back(i % 900);
  cases.push_back({"chunks_begun_inside_blocks", sized(growing)});
  return cases;
}

TEST(ColumnData, ReadsBackAtTheEdgesOfItsOffsets) {
  for (const auto& c : edge_cases()) {
    SCOPED_TRACE(c.name);
    const ColumnData col = store(c.cells);
    expect_reads_back(col, c.cells);
    std::uint64_t bytes = 0;
    for (const auto& v : c.cells) bytes += v ? v->size() : 0;
    EXPECT_EQ(col.byte_count(), bytes);
    // Whole batches store the very same column as cell by cell.
    for (std::size_t batch_rows : {std::size_t{1}, std::size_t{37}, std::size_t{2048}}) {
      SCOPED_TRACE(batch_rows);
      const ColumnData batched = store_by_batches(c.cells, batch_rows);
      expect_reads_back(batched, c.cells);
      EXPECT_EQ(batched.byte_count(), bytes);
      EXPECT_EQ(batched.widest(), col.widest());
      EXPECT_EQ(batched.allocated_bytes(), col.allocated_bytes());
      for (bool two : {false, true}) {
        SCOPED_TRACE(two ? "two batches" : "one batch");
        const auto rs = store_taken_over(c.cells, batch_rows, two);
        const auto rows = rs->rows();
        const ColumnData& taken = rows->cols()[1];
        expect_reads_back(taken, c.cells);
        EXPECT_EQ(taken.byte_count(), bytes);
        EXPECT_EQ(taken.widest(), col.widest());
        EXPECT_EQ(taken.allocated_bytes(), col.allocated_bytes());
      }
    }
  }
}

// The first bytes stored keep their address while the column grows past
// blocks that change their encoding.
TEST(ColumnData, CellsNeverMove) {
  ColumnData col;
  col.push_value("first");
  const char* first = col.value(0).data();
  for (std::size_t r = 1; r < 5000; ++r) col.push_value(filler(r % 700, r));
  col.push_value(std::string((std::size_t{1} << 20) + 3, 'x'));
  EXPECT_EQ(col.value(0).data(), first);
  EXPECT_EQ(col.value(0), "first");
}

struct FindScanner {
  std::string_view bytes;
  std::string_view needle;
  std::size_t next(std::size_t from) const { return bytes.find(needle, from); }
};

std::vector<std::uint64_t> rows_holding(const ColumnData& col, std::uint64_t n, std::string_view needle) {
  std::vector<std::uint64_t> out;
  col.for_each_match(
      n, needle.size(),
      [&](std::string_view bytes) {
        return FindScanner{bytes, needle};
      },
      [&](std::uint64_t r) { out.push_back(r); });
  return out;
}

// Matches found in whole chunks map back to their rows in narrow blocks,
// in a block that overflowed and across a large value; a match spanning two
// cells counts for neither.
TEST(ColumnData, MatchesMapBackToTheirRowsAcrossEncodings) {
  Cells cells = join({fresh_chunk(), repeat(63, 1024), repeat(1, 1024), repeat(3, 4), repeat(5, 9)});
  cells.push_back(std::string((std::size_t{1} << 20) + 9, '~'));
  for (const auto& more : repeat(70, 4)) cells.push_back(more);
  const std::uint64_t needles[] = {0, 70, 126, 127, 128, 130, 136, 164};
  for (std::uint64_t r : needles) (*cells[r])[1] = '@', (*cells[r])[2] = '!';
  cells[90] = std::nullopt;
  *cells[100] = std::string(1023, 'z') + "@";  // with the next cell's first byte: no match
  (*cells[101])[0] = '!';
  const ColumnData col = store(cells);

  EXPECT_EQ(rows_holding(col, col.rows(), "@!"), std::vector<std::uint64_t>(std::begin(needles), std::end(needles)));
  EXPECT_EQ(rows_holding(col, 128, "@!"), (std::vector<std::uint64_t>{0, 70, 126, 127}));
  EXPECT_EQ(rows_holding(col, col.rows(), "~~~~"), (std::vector<std::uint64_t>{136}));
}

}  // namespace
