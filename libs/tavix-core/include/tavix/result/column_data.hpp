#pragma once
// One column's cells in a result set: concatenated bytes, a 16-bit end
// offset per row relative to its block of 64 rows, and a NULL bit set, each
// grown in chunks so that appending never moves a cell that is already
// stored. Not synchronised: ResultSet guards it.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "tavix/result/row_batch.hpp"

namespace tavix_core {

namespace detail {

/// An array grown in blocks that never move. Blocks double from First
/// elements up to Max elements, then stay at Max, so tiny results stay tiny
/// and large ones waste at most one block. Element access is O(1).
template <class T, std::uint64_t First, std::uint64_t Max>
class BlockArray {
  static_assert(std::has_single_bit(First) && std::has_single_bit(Max) && First <= Max);
  static constexpr unsigned kFirstShift = std::countr_zero(First);
  // Number of doubling blocks (First, 2*First, ..., Max) and the elements they hold.
  static constexpr unsigned kGrowing = std::countr_zero(Max) - kFirstShift + 1;
  static constexpr std::uint64_t kGrowingSize = First * ((std::uint64_t{1} << kGrowing) - 1);

 public:
  std::uint64_t size() const { return size_; }

  const T& operator[](std::uint64_t i) const {
    const auto [block, offset] = locate(i);
    return blocks_[block][offset];
  }
  T& operator[](std::uint64_t i) {
    const auto [block, offset] = locate(i);
    return blocks_[block][offset];
  }

  void push_back(T value) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    tail_[size_ - tail_start_] = value;
    ++size_;
  }

  /// The `n` elements from size() on, side by side, to be written and then
  /// counted by grow_by. Requires no multiple of First strictly between
  /// size() and size() + n: blocks hold multiples of First, so none ends there.
  T* room(std::uint64_t n) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    assert(size_ + n <= capacity_);
    (void)n;
    return &tail_[size_ - tail_start_];
  }
  /// Counts `n` elements written through room(n) or less.
  void grow_by(std::uint64_t n) { size_ += n; }

  /// Bytes allocated for elements.
  std::uint64_t allocated_bytes() const { return capacity_ * sizeof(T); }

 private:
  struct Where {
    std::uint64_t block;
    std::uint64_t offset;
  };

  static Where locate(std::uint64_t i) {
    if (i < kGrowingSize) {
      const std::uint64_t k = std::bit_width((i >> kFirstShift) + 1) - 1;
      return {k, i - First * ((std::uint64_t{1} << k) - 1)};
    }
    const std::uint64_t rest = i - kGrowingSize;
    return {kGrowing + rest / Max, rest % Max};
  }

  static std::uint64_t block_size(std::uint64_t k) { return k < kGrowing ? First << k : Max; }

  // Kept out of line so that push_back inlines.
  [[gnu::noinline]] void grow() {
    // Room for the doubling blocks at once: a small array grows without
    // moving its block list.
    if (blocks_.empty()) blocks_.reserve(kGrowing);
    const std::uint64_t n = block_size(blocks_.size());
    blocks_.push_back(std::make_unique_for_overwrite<T[]>(n));
    tail_ = blocks_.back().get();
    tail_start_ = capacity_;
    capacity_ += n;
  }

  std::vector<std::unique_ptr<T[]>> blocks_;
  T* tail_ = nullptr;
  std::uint64_t tail_start_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t capacity_ = 0;
};

}  // namespace detail

/// A cell as a reader finds it: absent (no such row or column), NULL, or bytes.
/// The bytes are borrowed from the result set: valid while the read lock is held.
class CellRef {
 public:
  enum class State : std::uint8_t { Absent, Null, Value };

  CellRef() = default;
  static CellRef null() { return CellRef(State::Null, {}); }
  static CellRef value(std::string_view bytes) { return CellRef(State::Value, bytes); }

  State state() const { return state_; }
  bool is_absent() const { return state_ == State::Absent; }
  bool is_null() const { return state_ == State::Null; }
  bool has_value() const { return state_ == State::Value; }
  /// The bytes; empty unless has_value().
  std::string_view bytes() const { return bytes_; }

  friend bool operator==(const CellRef&, const CellRef&) = default;

 private:
  CellRef(State state, std::string_view bytes) : state_(state), bytes_(bytes) {}
  State state_ = State::Absent;
  std::string_view bytes_;
};

/// One column's cells. Per cell: its bytes, a 16-bit end offset and one NULL
/// bit; per block of 64 rows one base position. A block whose ends do not
/// fit 16 bits of its base (more than 64 KiB of bytes, or a new byte chunk
/// begun inside it) keeps full 64-bit ends instead.
class ColumnData {
 public:
  /// Byte lengths are counted up to this for widest().
  static constexpr std::uint32_t kWidestCap = 400;
  /// Rows per block: one base position and one NULL word each.
  static constexpr std::uint64_t kBlockRows = 64;

  /// Number of stored cells.
  std::uint64_t rows() const { return narrow_.size(); }

  /// True when the row is NULL. Requires row < rows().
  bool is_null(std::uint64_t row) const { return (nulls_[row >> 6] >> (row & 63)) & 1; }

  /// The bytes of a row; empty for NULL. Requires row < rows(). O(1).
  std::string_view value(std::uint64_t row) const {
    // A block's 64 end slots sit side by side (every array grows by
    // multiples of 64), and its first row starts at its base.
    const std::uint64_t in = row % kBlockRows;
    const Block& b = blocks_[row / kBlockRows];
    if (b.wide == kNarrow) {
      const std::uint16_t* ends = &narrow_[row - in];
      return bytes_between(in == 0 ? b.base : b.base + ends[in - 1], b.base + ends[in]);
    }
    const std::uint64_t* ends = &wide_[b.wide];
    return bytes_between(in == 0 ? b.base : ends[in - 1], ends[in]);
  }

  /// Absent when row >= rows(), else NULL or the bytes.
  CellRef cell(std::uint64_t row) const {
    if (row >= rows()) return {};
    if (is_null(row)) return CellRef::null();
    return CellRef::value(value(row));
  }

  /// Largest byte length of a non-NULL value so far, each counted as at most 400.
  std::uint32_t widest() const { return widest_; }
  /// Sum of the stored values' byte lengths.
  std::uint64_t byte_count() const { return byte_count_; }
  /// Words of the NULL bit set: ceil(rows() / 64).
  std::uint64_t null_word_count() const { return nulls_.size(); }
  /// One word of the NULL bit set: bit r % 64 of word r / 64 is row r.
  std::uint64_t null_word(std::uint64_t i) const { return nulls_[i]; }
  /// Bytes allocated for this column (byte chunks, offsets, NULL words).
  std::uint64_t allocated_bytes() const;

  /// Calls f(row, is_null, bytes) for rows [0, n) in order; n <= rows().
  template <class F>
  void scan(std::uint64_t n, F&& f) const {
    std::uint64_t prev = 0;
    for (std::uint64_t first = 0; first < n; first += kBlockRows) {
      // A block's 64 end slots and its NULL word are found once.
      const Block& b = blocks_[first / kBlockRows];
      const std::uint64_t count = std::min(n - first, kBlockRows);
      const std::uint64_t nulls = nulls_[first / kBlockRows];
      const std::uint16_t* narrow = b.wide == kNarrow ? &narrow_[first] : nullptr;
      const std::uint64_t* wide = narrow ? nullptr : &wide_[b.wide];
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t end = narrow ? b.base + narrow[i] : wide[i];
        f(first + i, ((nulls >> i) & 1) != 0, bytes_between(prev, end));
        prev = end;
      }
    }
  }

  /// Calls on_row(r) once, in row order, for each row r < n whose value holds
  /// a match of `len` (> 0) bytes. Searches whole chunks rather than cell by
  /// cell: `scanner(bytes)` gives an object whose next(from) returns the
  /// offset of the next match in `bytes` at or after `from`, or npos; a match
  /// that runs across two cells is skipped.
  template <class MakeScanner, class OnRow>
  void for_each_match(std::uint64_t n, std::size_t len, MakeScanner&& scanner, OnRow&& on_row) const;

  /// Appends a NULL cell. Writer only.
  void push_null();
  /// Appends a value, copying its bytes once. Writer only.
  void push_value(std::string_view bytes);
  /// Appends column `col` of the batch's first `nrows` rows (nrows <=
  /// batch.rows()), copied as push_null and push_value would cell by cell.
  /// Writer only.
  void push_column(const RowBatch& batch, std::size_t col, std::size_t nrows);
  /// Appends the first `nrows` cells of a batch's column and empties the
  /// part. A part that writes on where this column's bytes end (begun on an
  /// empty column, or continued from this column's last take) hands over
  /// its new chunks without a byte copied, and writes on after them; any
  /// other part is copied and starts anew. O(nrows) either way. Writer only.
  void take(detail::BatchColumn& part, std::size_t nrows);

 private:
  // A position is (chunk index << 40) | offset in that chunk; a row's end is
  // the position after its last byte. A value never spans chunks; a value
  // that starts a new chunk starts at its offset 0.
  static constexpr unsigned kOffsetBits = detail::kChunkOffsetBits;
  static constexpr std::uint64_t kOffsetMask = detail::kChunkOffsetMask;
  // Byte chunks double from the first size up to the largest; a longer value
  // gets a chunk of its own size.
  static constexpr std::uint64_t kFirstChunk = detail::kFirstChunk;
  static constexpr std::uint64_t kLargestChunk = detail::kLargestChunk;
  // Block::wide of a block whose ends are base + a 16-bit offset.
  static constexpr std::uint64_t kNarrow = ~std::uint64_t{0};

  // The position the block starts at, and where its 64 full ends begin in
  // wide_ once it needed them.
  struct Block {
    std::uint64_t base;
    std::uint64_t wide;
  };

  std::uint64_t end_of(std::uint64_t row) const {
    const Block& b = blocks_[row / kBlockRows];
    return b.wide == kNarrow ? b.base + narrow_[row] : wide_[b.wide + row % kBlockRows];
  }

  std::string_view bytes_between(std::uint64_t start, std::uint64_t end) const {
    if ((start >> kOffsetBits) != (end >> kOffsetBits)) start = end & ~kOffsetMask;
    if (start == end) return {};
    return {chunks_[end >> kOffsetBits].get() + (start & kOffsetMask), end - start};
  }

  std::uint64_t position() const;
  bool continues(const detail::BatchColumn& part) const;
  // Copies the part's first `nrows` cells, as push_null and push_value.
  void push_cells(const detail::BatchColumn& part, std::size_t nrows);
  void adopt(detail::BatchColumn& part, std::size_t nrows);
  void push_end(std::uint64_t end);
  char* room_for(std::uint64_t n);
  std::uint64_t first_row_ending_after(std::uint64_t key, std::uint64_t from, std::uint64_t n) const;

  // Shared with a batch that writes on in the last one.
  std::vector<std::shared_ptr<char[]>> chunks_;
  std::vector<std::uint64_t> chunk_sizes_;
  std::vector<std::uint64_t> chunk_used_;  // bytes used in each chunk but the last
  std::uint64_t used_ = 0;                 // bytes used in the last chunk
  detail::BlockArray<std::uint16_t, 64, 32768> narrow_;
  detail::BlockArray<Block, 1, 1024> blocks_;
  detail::BlockArray<std::uint64_t, 64, 4096> wide_;
  detail::BlockArray<std::uint64_t, 1, 256> nulls_;
  Block* last_block_ = nullptr;  // blocks_ never move their elements
  std::uint64_t byte_count_ = 0;
  std::uint32_t widest_ = 0;
};

template <class MakeScanner, class OnRow>
void ColumnData::for_each_match(std::uint64_t n, std::size_t len, MakeScanner&& scanner, OnRow&& on_row) const {
  if (n == 0 || len == 0 || chunks_.empty()) return;
  const std::uint64_t limit = end_of(n - 1);
  const std::uint64_t last_chunk = limit >> kOffsetBits;
  std::uint64_t row = 0;
  for (std::uint64_t k = 0; k <= last_chunk && k < chunks_.size(); ++k) {
    const std::uint64_t size = k == last_chunk ? (limit & kOffsetMask) : chunk_used_[k];
    const std::string_view bytes(chunks_[k].get(), size);
    auto scan = scanner(bytes);
    std::size_t from = 0;
    for (;;) {
      const std::size_t pos = scan.next(from);
      if (pos == std::string_view::npos) break;
      const std::uint64_t key = (k << kOffsetBits) | pos;
      row = first_row_ending_after(key, row, n);
      const std::uint64_t end = end_of(row);
      if (key + len <= end) {
        on_row(row);
        from = end & kOffsetMask;  // the rest of this cell cannot add anything
      } else {
        from = pos + 1;
      }
    }
  }
}

}  // namespace tavix_core
