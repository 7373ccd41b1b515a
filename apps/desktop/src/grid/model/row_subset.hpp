#pragma once
// The data rows a grid shows under its find filter, in view order. Many hits
// are held as one bit a position of the order they were searched in (the
// sort permutation, else the data rows) with a small rank index; few hits as
// a plain list, whichever is smaller. Immutable: any thread may read a shared
// one.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace tavix::grid {

class RowSubset {
 public:
  using List = std::shared_ptr<const std::vector<std::uint32_t>>;
  class Iterator;
  using iterator = Iterator;
  using const_iterator = Iterator;
  using value_type = std::uint32_t;

  /// No rows.
  RowSubset() = default;
  /// The rows of a list, in its order (shared, not copied).
  explicit RowSubset(List rows);
  explicit RowSubset(std::vector<std::uint32_t> rows);
  /// The positions of `base` (of the data rows themselves when null) whose
  /// bit is set in `marks` (bit i of word i / 64), in position order. Kept as
  /// the bits when they take less memory than the list. Every marked
  /// position must lie inside `base`.
  static RowSubset from_marks(std::vector<std::uint64_t> marks, List base);

  std::uint64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  /// The data row view row `k` shows (`k` < size()). On bits: a look-up in
  /// the rank index and a scan of at most a few words.
  std::uint32_t operator[](std::uint64_t k) const;
  Iterator begin() const;
  Iterator end() const;
  /// The iterator at view row `k` (end past the last): one look-up, then
  /// each step a scan to the next set bit.
  Iterator at(std::uint64_t k) const;
  /// The rows as a list: the list itself, or one built from the bits.
  List as_list() const;
  /// Whether the rows are held as bits.
  bool compact() const { return !bits_.empty(); }
  /// Bytes this holds, not counting the shared base order.
  std::size_t bytes() const;

  friend bool operator==(const RowSubset& a, const std::vector<std::uint32_t>& b);

 private:
  static constexpr std::size_t kBlockWords = 8;   // words a rank entry covers
  static constexpr std::uint64_t kSample = 1024;  // set bits a select sample covers

  /// The position of view row `k` among the bits.
  std::uint64_t position(std::uint64_t k) const;
  std::uint32_t row_at(std::uint64_t pos) const { return base_ ? (*base_)[pos] : static_cast<std::uint32_t>(pos); }

  List list_;                           // the list form; null on bits
  std::vector<std::uint64_t> bits_;     // one bit a position
  std::vector<std::uint32_t> ranks_;    // set bits before each block of kBlockWords words
  std::vector<std::uint32_t> samples_;  // the block holding set bit j * kSample
  List base_;                           // the order the bits are positions of
  std::uint64_t count_ = 0;
};

/// Walks the data rows of a RowSubset in view order.
class RowSubset::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::uint32_t;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = std::uint32_t;

  Iterator() = default;
  std::uint32_t operator*() const;
  Iterator& operator++();
  Iterator operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
  }
  /// The view row it stands on.
  std::uint64_t index() const { return k_; }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.k_ == b.k_; }

 private:
  friend class RowSubset;
  Iterator(const RowSubset* set, std::uint64_t k);

  const RowSubset* set_ = nullptr;
  std::uint64_t k_ = 0;
  std::size_t word_ = 0;
  std::uint64_t rest_ = 0;  // the set bits of word_ not yet visited
};

}  // namespace tavix::grid
