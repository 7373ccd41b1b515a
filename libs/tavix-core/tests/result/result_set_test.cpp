/*
 * Exercises a result set on one thread, from creation through appends to its end. Cells are put
 * into a RowBatch row by row, append moves the complete rows into the result and empties the batch
 * for reuse, and rows() gives the view through which values, NULLs and addresses are checked.
 * Versions count the changes: one for an accepted append that had cells, one for the ending, after
 * which appends and further endings have no effect. The last tests read cells through full_text,
 * which turns stored bytes into display text by column kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavix/result/result_set.hpp"

namespace {

using namespace std::string_literals;
using tavix_core::CellRef;
using tavix_core::ColumnMeta;
using tavix_core::ResultSet;
using tavix_core::RowBatch;

std::vector<ColumnMeta> text_columns(std::size_t n, std::uint8_t kind = tavix_core::kKindText) {
  std::vector<ColumnMeta> cols(n);
  for (std::size_t i = 0; i < n; ++i) {
    cols[i].name = "c" + std::to_string(i);
    cols[i].kind = kind;
  }
  return cols;
}

TEST(ResultSetNew, StartsEmptyAndRunning) {
  auto a = ResultSet::create("select 1", text_columns(3));
  auto b = ResultSet::create("select 2", {});
  // Ids are consecutive, so this holds only while nothing else creates a result set between the
  // two calls.
  EXPECT_EQ(b->id(), a->id() + 1);
  EXPECT_EQ(a->sql(), "select 1");
  ASSERT_EQ(a->rows()->cols().size(), 3u);
  for (const auto& c : a->rows()->cols()) {
    EXPECT_EQ(c.rows(), 0u);
    EXPECT_EQ(c.null_word_count(), 0u);
  }
  EXPECT_EQ(a->row_count(), 0u);
  EXPECT_EQ(a->status(), tavix_core::kStatusRunning);
  EXPECT_EQ(a->version(), 0u);
  EXPECT_EQ(a->first_row_us(), 0u);
  EXPECT_EQ(a->elapsed_us(), 0u);
  EXPECT_EQ(a->error(), std::nullopt);
  EXPECT_EQ(a->info(), "");
}

TEST(ResultSetAppend, TryAllocatedBytesMatchesWhenNoWriterHoldsTheRows) {
  auto rs = ResultSet::create("q", text_columns(2));
  RowBatch batch(2);
  // 4000 cells over two columns make 2000 full rows with 16000 bytes of text, which the allocated
  // size has to exceed below.
  for (int i = 0; i < 4000; ++i) batch.add("cell");
  rs->append(batch);
  // Readers do not keep it from reading.
  auto rows = rs->rows();
  EXPECT_EQ(rs->try_allocated_bytes(), rs->allocated_bytes());
  EXPECT_GT(rs->allocated_bytes(), 4000u * 4);
}

TEST(ResultSetAppend, CompleteRowsOnlyAndOneVersionPerBatch) {
  struct Case {
    const char* name;
    std::size_t cells;
    std::uint64_t want_rows;
    std::uint64_t want_version;
    bool want_first_row;
  };
  const Case cases[] = {
      {"seven cells of three columns store two rows", 7, 2, 1, true},
      {"an empty batch changes nothing", 0, 0, 0, false},
      {"less than a row still counts as a change", 2, 0, 1, true},
  };
  for (const auto& c : cases) {
    auto rs = ResultSet::create("q", text_columns(3));
    RowBatch batch(3);
    // Cells are v0, v1 and so on in row order, so row 1, column 2 is cell 1 * 3 + 2 = 5. With
    // seven cells, v6 is left over and completes no row.
    for (std::size_t i = 0; i < c.cells; ++i) batch.add("v" + std::to_string(i));
    rs->append(batch);
    EXPECT_TRUE(batch.empty()) << c.name;
    EXPECT_EQ(rs->row_count(), c.want_rows) << c.name;
    EXPECT_EQ(rs->published_rows(), c.want_rows) << c.name;
    EXPECT_EQ(rs->version(), c.want_version) << c.name;
    // The time is stamped by the first batch with any cell, even when it completes no row, as in
    // the two-cell case.
    EXPECT_EQ(rs->first_row_us() != 0, c.want_first_row) << c.name;
    auto rows = rs->rows();
    for (const auto& col : rows->cols()) EXPECT_EQ(col.rows(), c.want_rows) << c.name;
    if (c.want_rows == 2) {
      EXPECT_EQ(rows->cell(1, 2), CellRef::value("v5"));
      EXPECT_TRUE(rows->cell(2, 0).is_absent());  // the seventh cell was dropped
    }
  }
}

TEST(ResultSetAppend, NullWordsAndWidest) {
  auto rs = ResultSet::create("q", text_columns(1));
  RowBatch batch(1);
  for (int i = 0; i < 64; ++i) batch.add("x");
  rs->append(batch);
  // One word covers 64 rows, a bit each, so 64 values fill exactly one word.
  EXPECT_EQ(rs->rows()->cols()[0].null_word_count(), 1u);
  batch.add_null();  // row 64: the 65th value brings the second word, bit 0
  batch.add(std::string(1000, 'y'));
  rs->append(batch);
  auto rows = rs->rows();
  const auto& col = rows->cols()[0];
  EXPECT_EQ(col.null_word_count(), 2u);
  EXPECT_EQ(col.null_word(0), 0u);
  EXPECT_EQ(col.null_word(1), 1u);
  // The 1000-byte value is reported as 400 wide, while the cell itself keeps its full length.
  EXPECT_EQ(col.widest(), 400u);
  EXPECT_TRUE(rows->cell(64, 0).is_null());
  EXPECT_EQ(rows->cell(65, 0).bytes().size(), 1000u);
  // Column 1 does not exist here, which reads as absent rather than NULL. text() gives nothing for
  // either.
  EXPECT_TRUE(rows->cell(0, 1).is_absent());
  EXPECT_FALSE(rows->text(64, 0).has_value());
  EXPECT_FALSE(rows->text(0, 9).has_value());
  EXPECT_EQ(rows->text(0, 0)->view(), "x");
}

TEST(ResultSetAppend, EmptyValueIsNotNull) {
  auto rs = ResultSet::create("q", text_columns(2));
  RowBatch batch(2);
  batch.add("");
  batch.add_or_null(std::nullopt);
  rs->append(batch);
  auto rows = rs->rows();
  EXPECT_EQ(rows->cell(0, 0), CellRef::value(""));
  EXPECT_TRUE(rows->cell(0, 1).is_null());
}

// Values of every size across many batches come back byte for byte, and a
// cell read early keeps its address while later batches arrive.
TEST(ResultSetAppend, ChunkedStorageKeepsCellsInPlace) {
  auto rs = ResultSet::create("q", text_columns(2));
  // Values follow from row and column alone, so the check below can rebuild them. Row 3, column 0
  // is NULL; row 2503 is 1048576 + 2503 = 1051079 bytes long; other lengths run from 0 to 49. The
  // first byte takes values from 0 to 250, so that NUL and non-ASCII bytes are stored too.
  auto value_of = [](std::uint64_t row, std::size_t col) -> std::optional<std::string> {
    if ((row + col) % 7 == 3) return std::nullopt;
    const std::size_t len = row % 2503 == 0 ? (1u << 20) + row : (row * 31 + col) % 50;  // some past a chunk
    std::string v(len, static_cast<char>('a' + (row + col) % 26));
    if (!v.empty()) v[0] = static_cast<char>(row % 251);
    return v;
  };
  constexpr std::uint64_t kRows = 20000;
  RowBatch batch(2);
  const char* first_cell = nullptr;
  for (std::uint64_t r = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < 2; ++c) {
      const auto v = value_of(r, c);
      batch.add_or_null(v ? std::optional<std::string_view>(*v) : std::nullopt);
    }
    if (batch.rows() == 2048) {
      rs->append(batch);
      // Taken after the first append, when the result holds the bytes, and compared again once the
      // later batches are in.
      if (first_cell == nullptr) first_cell = rs->rows()->cell(0, 0).bytes().data();
    }
  }
  // 20000 rows are nine batches of 2048 and a rest of 1568, which the loop leaves in the batch.
  rs->append(batch);
  auto rows = rs->rows();
  ASSERT_EQ(rows->count(), kRows);
  EXPECT_EQ(rows->cell(0, 0).bytes().data(), first_cell);
  std::uint64_t bytes = 0;
  for (std::uint64_t r = 0; r < kRows; ++r) {
    for (std::size_t c = 0; c < 2; ++c) {
      const auto want = value_of(r, c);
      const CellRef got = rows->cell(r, c);
      if (!want) {
        ASSERT_TRUE(got.is_null()) << r << "," << c;
      } else {
        ASSERT_EQ(got, CellRef::value(*want)) << r << "," << c;
        bytes += want->size();
      }
    }
  }
  EXPECT_EQ(rows->cols()[0].byte_count() + rows->cols()[1].byte_count(), bytes);
}

// A batch's bytes become the result's where they were written; a batch
// the result does not continue is copied, and a batch writing on in a
// chunk the result shares never touches the cells stored since.
TEST(ResultSetAppend, BatchesHandOverTheirBytes) {
  auto rs = ResultSet::create("q", text_columns(2));
  RowBatch a(2), b(2), c(2);
  a.add("one");
  a.add_null();
  // The address has to be taken before append, which empties the batch; finding the same address
  // in the result shows that nothing was copied.
  const char* one = a.bytes(0).data();
  rs->append(a);
  EXPECT_EQ(rs->rows()->cell(0, 0).bytes().data(), one);

  b.add("two");
  b.add("2");
  rs->append(b);  // b did not write on after a: copied
  a.add("three");
  a.add("3");
  a.add("dropped");  // an incomplete row
  const char* three = a.bytes(0).data();
  // Done while a still holds its cells, so c writes on from the end a has now, before its append.
  c.continue_from(a);
  rs->append(a);  // the result's last chunk is no longer a's: copied
  EXPECT_NE(rs->rows()->cell(2, 0).bytes().data(), three);

  a.add("four");
  a.add("4");
  rs->append(a);   // after a copy the batch starts anew: copied again
  c.add("stale");  // c continued a's old end: its chunks are not the result's
  c.add("s");
  rs->append(c);

  RowBatch d(2);
  // A later continue_from replaces an earlier one: d ends up following e, not b.
  d.continue_from(b);
  auto fresh = ResultSet::create("q", text_columns(2));
  RowBatch e(2);
  e.add("x");
  e.add("y");
  d.continue_from(e);
  fresh->append(e);
  d.add("z");
  d.add("w");
  const char* z = d.bytes(0).data();
  fresh->append(d);  // d wrote on where e ended: taken over
  EXPECT_EQ(fresh->rows()->cell(1, 0).bytes().data(), z);

  // One entry per complete row in the order of the appends, whether copied or taken over.
  // "dropped" is missing because its row had no second cell.
  const std::vector<std::vector<std::optional<std::string>>> want = {
      {"one", std::nullopt}, {"two", "2"}, {"three", "3"}, {"four", "4"}, {"stale", "s"}};
  auto rows = rs->rows();
  ASSERT_EQ(rows->count(), want.size());
  for (std::size_t r = 0; r < want.size(); ++r) {
    for (std::size_t col = 0; col < 2; ++col) {
      const CellRef got = rows->cell(r, col);
      if (want[r][col]) {
        EXPECT_EQ(got, CellRef::value(*want[r][col])) << r << "," << col;
      } else {
        EXPECT_TRUE(got.is_null()) << r << "," << col;
      }
    }
  }
  EXPECT_EQ(fresh->rows()->cell(0, 1), CellRef::value("y"));
  EXPECT_EQ(fresh->rows()->cell(1, 1), CellRef::value("w"));

  // Cells past the last complete row are dropped: the batch writes on over them.
  auto cut = ResultSet::create("q", text_columns(2));
  RowBatch f(2);
  f.add("x");
  f.add("y");
  // Third cell of a two-column batch: it opens row 1 in column 0 and gets no partner before the
  // append.
  f.add("partial");
  cut->append(f);
  f.add("z");
  f.add("w");
  const char* z2 = f.bytes(0).data();
  cut->append(f);
  EXPECT_EQ(cut->rows()->cell(1, 0), CellRef::value("z"));
  EXPECT_EQ(cut->rows()->cell(1, 0).bytes().data(), z2);
  // One byte each for x and z; the seven bytes of "partial" do not count.
  EXPECT_EQ(cut->rows()->cols()[0].byte_count(), 2u);
}

TEST(ResultSetAppend, RejectedBatches) {
  auto rs = ResultSet::create("q", text_columns(2));
  RowBatch wide(3);
  for (int i = 0; i < 6; ++i) wide.add("x");
  rs->append(wide);  // more columns than the result: dropped
  EXPECT_TRUE(wide.empty());
  EXPECT_EQ(rs->row_count(), 0u);
  EXPECT_EQ(rs->version(), 0u);
  rs->complete(tavix_core::kStatusDone);
  RowBatch late(2);
  late.add("a");
  late.add("b");
  rs->append(late);  // after the end: nothing is appended
  EXPECT_EQ(rs->row_count(), 0u);
  EXPECT_EQ(rs->version(), 1u);
}

TEST(RowBatch, InPlaceValuesAndReuse) {
  RowBatch batch(2, 4);
  // add_uninit gives room to write straight into the batch, and shrink_last cuts the newest value
  // to the bytes used. It has to run before the next add, while that value is still the last.
  auto room = batch.add_uninit(8);
  std::memcpy(room.data(), "12345678", 8);
  batch.shrink_last(3);
  batch.add_null();
  batch.add("xyz");
  EXPECT_EQ(batch.cell_count(), 3u);
  EXPECT_EQ(batch.rows(), 1u);
  // The index counts cells in row order over both columns, so 2 is row 1, column 0. The byte count
  // below is 3 + 0 + 3 = 6.
  EXPECT_EQ(batch.cell(0), "123");
  EXPECT_EQ(batch.cell(1), std::nullopt);
  EXPECT_EQ(batch.cell(2), "xyz");
  EXPECT_EQ(batch.byte_count(), 6u);
  auto rs = ResultSet::create("q", text_columns(2));
  rs->append(batch);
  EXPECT_EQ(rs->rows()->cell(0, 0), CellRef::value("123"));
  batch.add("again");
  EXPECT_EQ(batch.cell(0), "again");
}

TEST(ResultSetEnd, FinishedAndCompletion) {
  auto ok = ResultSet::finished("use x", std::nullopt);
  EXPECT_EQ(ok->status(), tavix_core::kStatusDone);
  EXPECT_TRUE(ok->columns().empty());
  EXPECT_EQ(ok->affected(), 0u);
  // At least 1 even when no measurable time has passed, so an ended result differs from a new one,
  // which reads 0.
  EXPECT_GE(ok->elapsed_us(), 1u);
  EXPECT_EQ(ok->first_row_us(), ok->elapsed_us());
  EXPECT_EQ(ok->version(), 1u);

  auto bad = ResultSet::finished("drop x", "boom");
  EXPECT_EQ(bad->status(), tavix_core::kStatusFailed);
  EXPECT_EQ(bad->error(), "boom");
  EXPECT_GE(bad->elapsed_us(), 1u);
}

// A result set leaves running exactly once: whatever ends it first wins and
// later endings change neither status, error, timings nor version.
TEST(ResultSetEnd, LeavesRunningExactlyOnce) {
  struct Case {
    const char* name;
    // A plain function pointer: the lambdas in the table capture nothing, so each case can build
    // its own result.
    std::shared_ptr<ResultSet> (*make)();
    std::uint8_t want_status;
    std::optional<std::string> want_error;
  };
  const Case cases[] = {
      {"finished then complete(2)", [] { return ResultSet::finished("q", std::nullopt); }, tavix_core::kStatusDone,
       std::nullopt},
      {"finished with error then complete(1)", [] { return ResultSet::finished("q", "boom"); },
       tavix_core::kStatusFailed, "boom"},
      {"complete(2) first",
       [] {
         auto rs = ResultSet::create("q", {});
         rs->complete(tavix_core::kStatusStopped);
         return rs;
       },
       tavix_core::kStatusStopped, std::nullopt},
  };
  for (const auto& c : cases) {
    auto rs = c.make();
    // Taken after the first ending, as the baseline that the three later endings must not move.
    const auto version = rs->version();
    const auto elapsed = rs->elapsed_us();
    EXPECT_EQ(version, 1u) << c.name;
    rs->complete(tavix_core::kStatusStopped);
    rs->complete(tavix_core::kStatusDone);
    rs->fail("later");
    EXPECT_EQ(rs->status(), c.want_status) << c.name;
    EXPECT_EQ(rs->error(), c.want_error) << c.name;
    EXPECT_EQ(rs->elapsed_us(), elapsed) << c.name;
    EXPECT_EQ(rs->version(), version) << c.name;
  }
}

TEST(ResultSetEnd, OutcomeFields) {
  auto rs = ResultSet::create("insert", {});
  rs->set_affected(3);
  rs->set_last_insert_id(42);
  rs->set_info("Records: 3  Duplicates: 0  Warnings: 0");
  rs->set_truncated(true);
  rs->complete(tavix_core::kStatusDone);
  EXPECT_EQ(rs->affected(), 3u);
  EXPECT_EQ(rs->last_insert_id(), 42u);
  EXPECT_EQ(rs->info(), "Records: 3  Duplicates: 0  Warnings: 0");
  EXPECT_TRUE(rs->truncated());
  EXPECT_NE(rs->elapsed_us(), 0u);
}

TEST(FullText, Cases) {
  std::vector<ColumnMeta> cols = text_columns(3);
  cols[0].kind = tavix_core::kKindBinary;
  cols[1].kind = tavix_core::kKindText;
  cols[2].kind = tavix_core::kKindGeometry;
  auto rs = ResultSet::create("q", cols);
  RowBatch batch(3);
  // The s suffix keeps the length: without it the value would end at the NUL and lose its second
  // byte.
  batch.add("\xFF\x00"s);
  // FF is not valid UTF-8. In this text column it becomes the replacement character; in the binary
  // column above, the same byte turns the whole value into hex.
  batch.add("a\xFF" + std::string(500, 'b'));
  batch.add("\x01\xFE"s);
  batch.add("abc");
  batch.add_null();
  batch.add("pt");
  rs->append(batch);
  struct Case {
    std::uint64_t row;
    std::size_t col;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {0, 0, "0xFF00"},     {0, 1, "a\uFFFD" + std::string(500, 'b')},  // text is never shortened
      {0, 2, "0x01FE"},     {1, 0, "abc"},                              // binary that is valid UTF-8 shows as text
      {1, 1, std::nullopt},                                             // NULL
      {1, 2, "pt"},         {2, 0, std::nullopt},                       // no such row
      {0, 3, std::nullopt},                                             // no such column
  };
  for (const auto& c : cases) EXPECT_EQ(rs->full_text(c.row, c.col), c.want) << c.row << "," << c.col;
}

// Bit cells hold the server's big-endian bytes: bytes of 0x80 and above and
// small values are no text, so the whole value is the decimal number.
TEST(FullText, BitCellsAreUnsignedDecimals) {
  std::vector<ColumnMeta> cols = text_columns(1);
  cols[0].kind = tavix_core::kKindBit;
  auto rs = ResultSet::create("q", cols);
  RowBatch batch(1);
  // The bytes 03 FF make 3 * 256 + 255 = 1023, and eight bytes of FF give the largest unsigned
  // 64-bit number. The last value has nine bytes, more than 64 bits hold, and comes back as its
  // own text.
  const std::string values[] = {"\x03\xFF"s, "\x80"s, "\x01"s, "\x00"s, std::string(8, '\xFF'), "123456789"};
  for (const auto& v : values) batch.add(v);
  rs->append(batch);
  const char* want[] = {"1023", "128", "1", "0", "18446744073709551615", "123456789"};
  for (std::uint64_t r = 0; r < std::size(want); ++r) EXPECT_EQ(rs->full_text(r, 0), want[r]) << r;
  // The stored bytes are not changed.
  EXPECT_EQ(rs->rows()->cell(0, 0).bytes(), "\x03\xFF"s);
}

}  // namespace
