#pragma once
// The unit a statement runner hands to ResultSet::append: rows of cells
// added in row-major order but kept by column, each column's bytes written
// once into the byte chunks that the result's column then takes over, so
// that appending moves chunks rather than copying bytes.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavix_core {

class ColumnData;
class ResultSet;

namespace detail {

// A position in a column's bytes is (chunk index << kChunkOffsetBits) |
// offset in that chunk; chunks double from the first size up to the
// largest, and a longer value gets a chunk of its own size.
inline constexpr unsigned kChunkOffsetBits = 40;
inline constexpr std::uint64_t kChunkOffsetMask = (std::uint64_t{1} << kChunkOffsetBits) - 1;
inline constexpr std::uint64_t kFirstChunk = 256;
inline constexpr std::uint64_t kLargestChunk = std::uint64_t{1} << 20;

/// One column's cells of a batch: each value's bytes in a chunk of the
/// column's chunk sequence (the column's last chunk, past its used bytes,
/// or a new chunk the column adopts when the batch is appended), and per
/// cell its end position, the top bit marking NULL. Writer only.
class BatchColumn {
 public:
  static constexpr std::uint64_t kNullBit = std::uint64_t{1} << 63;

  BatchColumn() = default;
  // Two copies would write into one chunk.
  BatchColumn(const BatchColumn&) = delete;
  BatchColumn& operator=(const BatchColumn&) = delete;
  BatchColumn(BatchColumn&&) = default;
  BatchColumn& operator=(BatchColumn&&) = default;

  void add(std::string_view v) {
    if (v.size() > static_cast<std::size_t>(lim_ - cur_)) [[unlikely]]
      make_room(v.size());
    if (!v.empty()) std::memcpy(cur_, v.data(), v.size());
    cur_ += v.size();
    ends_.push_back(here());
  }
  void add_null() { ends_.push_back(here() | kNullBit); }
  std::span<char> add_uninit(std::size_t n) {
    if (n > static_cast<std::size_t>(lim_ - cur_)) make_room(n);
    char* at = cur_;
    cur_ += n;
    ends_.push_back(here());
    return {at, n};
  }
  // Shortens the last value, added by add_uninit, to `n` of its `len` bytes.
  void shrink_last(std::size_t len, std::size_t n) {
    assert(!ends_.empty() && !(ends_.back() & kNullBit) && n <= len);
    cur_ -= len - n;
    ends_.back() = here();
  }

  std::size_t cells() const { return ends_.size(); }
  bool is_null(std::size_t r) const { return (ends_[r] & kNullBit) != 0; }
  /// The bytes of cell r, empty for NULL; valid until the batch changes.
  std::string_view bytes(std::size_t r) const;
  /// Bytes of all values added.
  std::uint64_t byte_count() const;

  /// Drops every cell and the chunk sequence: the next value starts a
  /// chunk sequence of its own.
  void clear();
  /// Drops every cell and writes on where `other` ends, in its chunk.
  void continue_from(const BatchColumn& other);
  void reserve(std::size_t rows) { ends_.reserve(rows); }

 private:
  friend class tavix_core::ColumnData;

  std::uint64_t here() const { return chunk_base_ | static_cast<std::uint64_t>(cur_ - begin_); }
  // The position where the batch's first cell starts.
  std::uint64_t start() const { return (first_index_ << kChunkOffsetBits) | start_used_; }
  const char* chunk_at(std::uint64_t index) const { return chunks_[index - first_index_].get(); }
  // Room for n more bytes: the next window of the chunk, else a new chunk.
  void make_room(std::size_t n);
  void next_chunk(std::size_t n);
  void prepare(char* to);
  // After the column took the cells: what is written stays the column's,
  // the batch writes on from there.
  void rebase();

  // chunks_[0] is the column's last chunk when `continued_`; every other
  // one is new and goes to the column with the cells.
  std::vector<std::shared_ptr<char[]>> chunks_;
  std::vector<std::uint64_t> sizes_;
  std::vector<std::uint64_t> left_;  // bytes used in each chunk but the last
  bool continued_ = false;
  std::uint64_t first_index_ = 0;  // chunk index of chunks_[0]
  std::uint64_t start_used_ = 0;   // bytes the column used in chunks_[0] when the batch began
  std::uint64_t chunk_base_ = 0;   // chunk index of the chunk written, << kChunkOffsetBits
  char* begin_ = nullptr;
  char* cur_ = nullptr;
  char* lim_ = nullptr;  // the end of the window made ready for writing
  char* end_ = nullptr;  // the end of the chunk
  std::vector<std::uint64_t> ends_;
};

}  // namespace detail

/// Rows of cells waiting to be appended to a ResultSet. Cells are added in
/// row-major order (row 0 column 0, row 0 column 1, ...); every `ncols` cells
/// make one row. One writer thread; not synchronised.
///
/// Typical runner loop (one batch, reused for the whole result):
///
///     RowBatch batch(columns.size());            // room for 1024 rows
///     while (fetch_row()) {
///       for (each column c)
///         if (is_null(c)) batch.add_null(); else batch.add(bytes_of(c));
///       if (batch.rows() >= 2048 || 40 ms passed) rs->append(batch);  // empties it
///     }
///     rs->append(batch);                         // the last rows; an empty batch changes nothing
///
/// Each value is copied once, into storage the result adopts: a batch
/// appended to an empty result, or to the result it was last appended to,
/// hands over its bytes without copying them; any other append copies them.
/// A batch keeps the last chunk of each column it wrote alive until it is
/// cleared or destroyed.
///
/// Values that a conversion writes in place (hex, dbconvert) can use
/// add_uninit(n) and then shrink_last(written).
class RowBatch {
 public:
  /// An empty batch of `ncols` columns with room for `room_rows` rows of cells.
  explicit RowBatch(std::size_t ncols, std::size_t room_rows = 1024);

  /// Adds the next cell as a copy of `bytes` (an empty value is not NULL).
  void add(std::string_view bytes) {
    cols_[at_].add(bytes);
    step();
  }
  /// Adds the next cell as NULL.
  void add_null() {
    cols_[at_].add_null();
    step();
  }
  /// Adds the next cell: NULL when `bytes` is none.
  void add_or_null(const std::optional<std::string_view>& bytes) {
    if (bytes) {
      add(*bytes);
    } else {
      add_null();
    }
  }
  /// Adds one whole row at a row boundary: cell c is `cell(c)`, a
  /// std::optional<std::string_view> (none for NULL).
  template <class Cell>
  void add_row(Cell&& cell) {
    assert(at_ == 0);
    for (std::size_t c = 0; c < ncols_; ++c) {
      const std::optional<std::string_view> v = cell(c);
      if (v) {
        cols_[c].add(*v);
      } else {
        cols_[c].add_null();
      }
    }
    ++rows_;
  }
  /// Adds the next cell as `n` bytes for the caller to write; the span is
  /// valid until the next call that adds a cell.
  std::span<char> add_uninit(std::size_t n);
  /// Shortens the last added value, made by add_uninit, to `n` bytes (n <=
  /// its length).
  void shrink_last(std::size_t n);

  /// Columns per row.
  std::size_t ncols() const { return ncols_; }
  /// Cells added so far, complete rows or not.
  std::size_t cell_count() const { return rows_ * ncols_ + at_; }
  /// Complete rows.
  std::size_t rows() const { return rows_; }
  bool empty() const { return rows_ == 0 && at_ == 0; }
  /// Bytes of all values added so far.
  std::size_t byte_count() const;

  /// Cell i (row-major): none for NULL. Borrowed; valid until the batch changes.
  std::optional<std::string_view> cell(std::size_t i) const {
    if (is_null(i)) return std::nullopt;
    return bytes(i);
  }
  bool is_null(std::size_t i) const { return cols_[i % ncols_].is_null(i / ncols_); }
  /// Bytes of cell i, empty for NULL. Borrowed; valid until the batch changes.
  std::string_view bytes(std::size_t i) const { return cols_[i % ncols_].bytes(i / ncols_); }

  /// Drops every cell, keeping the room for rows.
  void clear();
  /// Drops every cell; the next cells are written where those of `other`
  /// (of as many columns) end, so that `other` and then this batch append
  /// to one result without a copy. For a runner that fills one batch while
  /// the other is appended.
  void continue_from(const RowBatch& other);

  /// Column c's cells, for ColumnData.
  const detail::BatchColumn& column(std::size_t c) const { return cols_[c]; }
  detail::BatchColumn& column(std::size_t c) { return cols_[c]; }

 private:
  friend class ResultSet;
  // After every column's cells were taken.
  void taken() {
    at_ = 0;
    rows_ = 0;
  }
  void step() {
    if (++at_ == ncols_) {
      at_ = 0;
      ++rows_;
    }
  }

  std::size_t ncols_;
  std::vector<detail::BatchColumn> cols_;
  std::size_t at_ = 0;    // column of the next cell
  std::size_t rows_ = 0;  // complete rows
  std::size_t last_ = 0;  // column of the last cell added by add_uninit
  std::size_t last_len_ = 0;
};

}  // namespace tavix_core
