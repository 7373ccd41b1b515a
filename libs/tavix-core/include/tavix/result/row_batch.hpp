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
///
/// A borrowing batch copies nothing: its cells are views (add_view) of
/// memory whose owners it keeps (keep) until it is cleared, so the bytes are
/// copied once, by ResultSet::append, from where the client library put them.
class RowBatch {
 public:
  /// Frees a kept owner.
  using Release = void (*)(void*);

  /// An empty batch of `ncols` columns with room for `room_rows` rows of
  /// cells and `room_bytes` bytes of values reserved up front.
  explicit RowBatch(std::size_t ncols, std::size_t room_rows = 1024, std::size_t room_bytes = 0);

  /// An empty borrowing batch (see add_view) with room for `room_rows` rows.
  static RowBatch of_views(std::size_t ncols, std::size_t room_rows = 1024);

  /// True for a batch of views (see add_view); kept across clear().
  bool borrowing() const { return borrowing_; }

  /// Borrowing batches only: adds the next cell as a view of `bytes`, which
  /// must stay valid until the batch is cleared (their owner kept, or static).
  void add_view(std::string_view bytes) {
    views_.push_back(bytes);
    nulls_.push_back(0);
    borrowed_bytes_ += bytes.size();
  }
  /// Borrowing batches only: keeps `owner` until the batch is cleared, then
  /// frees it with `release` (on the thread that clears it).
  void keep(void* owner, Release release) { kept_.push_back({owner, release}); }

  /// Adds the next cell as a copy of `bytes` (an empty value is not NULL).
  /// Not on a borrowing batch.
  void add(std::string_view bytes) {
    arena_.append(bytes);
    ends_.push_back(arena_.size());
    nulls_.push_back(0);
  }
  /// Adds the next cell as NULL.
  void add_null() {
    if (borrowing_) {
      views_.emplace_back();
    } else {
      ends_.push_back(arena_.size());
    }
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
  std::size_t cell_count() const { return nulls_.size(); }
  /// Complete rows (cell_count / ncols; 0 when ncols is 0).
  std::size_t rows() const { return ncols_ == 0 ? 0 : nulls_.size() / ncols_; }
  bool empty() const { return nulls_.empty(); }
  /// Bytes of all values added so far.
  std::size_t byte_count() const { return borrowing_ ? borrowed_bytes_ : arena_.size(); }

  /// Cell i (row-major): none for NULL. Borrowed; valid until the batch changes.
  std::optional<std::string_view> cell(std::size_t i) const {
    if (nulls_[i]) return std::nullopt;
    return bytes(i);
  }
  bool is_null(std::size_t i) const { return nulls_[i] != 0; }
  /// Bytes of cell i, empty for NULL. Borrowed; valid until the batch changes.
  std::string_view bytes(std::size_t i) const {
    if (borrowing_) return views_[i];
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(arena_).substr(start, ends_[i] - start);
  }

  /// Drops every cell and frees what was kept, keeping the reserved memory.
  void clear() {
    arena_.clear();
    ends_.clear();
    nulls_.clear();
    views_.clear();
    borrowed_bytes_ = 0;
    release_kept();
  }

  RowBatch(RowBatch&& from) noexcept;
  RowBatch& operator=(RowBatch&& from) noexcept;
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;
  ~RowBatch() { release_kept(); }

 private:
  struct Kept {
    void* owner;
    Release release;
  };
  void release_kept() {
    for (const Kept& k : kept_) k.release(k.owner);
    kept_.clear();
  }

  std::size_t ncols_;
  bool borrowing_ = false;
  std::string arena_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint8_t> nulls_;
  std::vector<std::string_view> views_;
  std::size_t borrowed_bytes_ = 0;
  std::vector<Kept> kept_;
};

}  // namespace tavix_core
