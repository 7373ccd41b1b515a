#pragma once
// The unit a statement runner hands to ResultSet::append: rows of cells in
// row-major order, all bytes in one arena, so filling it costs no allocation
// per cell and a reused batch costs none at all once warmed up.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavix_core {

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
///       if (batch.rows() >= 2048 || 40 ms passed) rs->append(batch);  // empties it, keeps its memory
///     }
///     rs->append(batch);                         // the last rows; an empty batch changes nothing
///
/// Values that a conversion writes in place (hex, dbconvert) can use
/// add_uninit(n) and then shrink_last(written).
class RowBatch {
 public:
  /// An empty batch of `ncols` columns with room for `room_rows` rows of
  /// cells and `room_bytes` bytes of values reserved up front.
  explicit RowBatch(std::size_t ncols, std::size_t room_rows = 1024, std::size_t room_bytes = 0);

  /// Adds the next cell as a copy of `bytes` (an empty value is not NULL).
  void add(std::string_view bytes) {
    arena_.append(bytes);
    ends_.push_back(arena_.size());
    nulls_.push_back(0);
  }
  /// Adds the next cell as NULL.
  void add_null() {
    ends_.push_back(arena_.size());
    nulls_.push_back(1);
  }
  /// Adds the next cell: NULL when `bytes` is none.
  void add_or_null(const std::optional<std::string_view>& bytes) {
    if (bytes) {
      add(*bytes);
    } else {
      add_null();
    }
  }
  /// Adds the next cell as `n` bytes for the caller to write; the span is
  /// valid until the next call that adds a cell.
  std::span<char> add_uninit(std::size_t n);
  /// Shortens the last added value to `n` bytes (n <= its length).
  void shrink_last(std::size_t n);

  /// Columns per row.
  std::size_t ncols() const { return ncols_; }
  /// Cells added so far, complete rows or not.
  std::size_t cell_count() const { return ends_.size(); }
  /// Complete rows (cell_count / ncols; 0 when ncols is 0).
  std::size_t rows() const { return ncols_ == 0 ? 0 : ends_.size() / ncols_; }
  bool empty() const { return ends_.empty(); }
  /// Bytes of all values added so far.
  std::size_t byte_count() const { return arena_.size(); }

  /// Cell i (row-major): none for NULL. Borrowed; valid until the batch changes.
  std::optional<std::string_view> cell(std::size_t i) const {
    if (nulls_[i]) return std::nullopt;
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(arena_).substr(start, ends_[i] - start);
  }
  bool is_null(std::size_t i) const { return nulls_[i] != 0; }
  /// Bytes of cell i, empty for NULL. Borrowed; valid until the batch changes.
  std::string_view bytes(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(arena_).substr(start, ends_[i] - start);
  }

  /// Drops every cell, keeping the reserved memory.
  void clear() {
    arena_.clear();
    ends_.clear();
    nulls_.clear();
  }

 private:
  std::size_t ncols_;
  std::string arena_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint8_t> nulls_;
};

}  // namespace tavix_core
