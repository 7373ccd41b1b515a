/*
 * Finds the data row behind a view row, by direct indexing on a list or by searching for the k-th
 * set bit on bits. from_marks() counts the marks, picks the form and builds the index that
 * position() later searches. Iterators call position() once to find their start and then walk the
 * words, so a run of rows costs one search. Positions become data rows through row_at().
 */
#include "grid/model/row_subset.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "tavix/result/result_set.hpp"

namespace tavix::grid {

namespace {

int ones(std::uint64_t w) { return __builtin_popcountll(w); }

// The place of set bit `r` (from 0) of `w`, which has more than r.
int select_in_word(std::uint64_t w, std::uint64_t r) {
  // Each pass clears the lowest set bit, so the wanted one ends up lowest. For binary 10110 and r
  // = 1, 10100 is left and the answer is 2.
  for (; r > 0; --r) w &= w - 1;
  return __builtin_ctzll(w);
}

}  // namespace

// The count is read from `list_`, as `rows` has been moved from by then; this relies on `list_`
// being declared before `count_`.
RowSubset::RowSubset(List rows) : list_(std::move(rows)), count_(list_ ? list_->size() : 0) {}

RowSubset::RowSubset(std::vector<std::uint32_t> rows)
    : RowSubset(std::make_shared<const std::vector<std::uint32_t>>(std::move(rows))) {}

RowSubset RowSubset::from_marks(std::vector<std::uint64_t> marks, List base) {
  std::uint64_t count = 0;
  for (std::uint64_t w : marks) count += static_cast<std::uint64_t>(ones(w));
  const std::size_t blocks = (marks.size() + kBlockWords - 1) / kBlockWords;
  const std::uint64_t bit_bytes =
      marks.size() * sizeof(std::uint64_t) + (blocks + count / kSample + 1) * sizeof(std::uint32_t);
  // For 20 words the bits take 160 + 4 * 4 = 176 bytes, so up to 44 rows become a list. No marks
  // at all also end here, so the bit form has at least one set bit.
  if (count * sizeof(std::uint32_t) <= bit_bytes) {
    std::optional<std::span<const std::uint32_t>> order;
    if (base) order = *base;
    return RowSubset(tavix_core::ResultSet::marked_rows(marks, order));
  }
  RowSubset out;
  out.count_ = count;
  out.ranks_.reserve(blocks);
  out.samples_.reserve(count / kSample + 1);
  std::uint64_t seen = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    out.ranks_.push_back(static_cast<std::uint32_t>(seen));
    const std::size_t last = std::min(marks.size(), (b + 1) * kBlockWords);
    for (std::size_t w = b * kBlockWords; w < last; ++w) {
      // Once `seen` passes j * kSample, that set bit lies in this block: going from 1000 to 1030
      // records sample 1.
      seen += static_cast<std::uint64_t>(ones(marks[w]));
      while (out.samples_.size() * kSample < seen) out.samples_.push_back(static_cast<std::uint32_t>(b));
    }
  }
  out.bits_ = std::move(marks);
  out.base_ = std::move(base);
  return out;
}

std::uint64_t RowSubset::position(std::uint64_t k) const {
  // Sample j's block holds set bit j * kSample and sample j + 1's the next
  // such bit, so bit k lies in a block between the two.
  const std::size_t j = k / kSample;
  const auto first = ranks_.begin() + samples_[j];
  const auto last = j + 1 < samples_.size() ? ranks_.begin() + samples_[j + 1] + 1 : ranks_.end();
  // The last block whose rank is not above k holds the bit, which also skips empty blocks. With
  // ranks 0, 5, 5, 9 and k = 5 it is block 2.
  const auto b = static_cast<std::size_t>(std::upper_bound(first, last, k) - ranks_.begin()) - 1;
  std::uint64_t r = k - ranks_[b];
  for (std::size_t w = b * kBlockWords;; ++w) {
    const auto n = static_cast<std::uint64_t>(ones(bits_[w]));
    if (r < n) return w * 64 + static_cast<std::uint64_t>(select_in_word(bits_[w], r));
    r -= n;
  }
}

std::uint32_t RowSubset::operator[](std::uint64_t k) const { return list_ ? (*list_)[k] : row_at(position(k)); }

RowSubset::Iterator RowSubset::begin() const { return Iterator(this, 0); }

RowSubset::Iterator RowSubset::end() const { return Iterator(this, count_); }

RowSubset::Iterator RowSubset::at(std::uint64_t k) const { return Iterator(this, std::min(k, count_)); }

RowSubset::List RowSubset::as_list() const {
  if (list_) return list_;
  std::optional<std::span<const std::uint32_t>> order;
  if (base_) order = *base_;
  return std::make_shared<const std::vector<std::uint32_t>>(tavix_core::ResultSet::marked_rows(bits_, order));
}

std::size_t RowSubset::bytes() const {
  if (list_) return list_->capacity() * sizeof(std::uint32_t);
  return bits_.capacity() * sizeof(std::uint64_t) + (ranks_.capacity() + samples_.capacity()) * sizeof(std::uint32_t);
}

bool operator==(const RowSubset& a, const std::vector<std::uint32_t>& b) {
  // Sizes are compared first, as std::equal would otherwise read past the end of a shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Keeps a plain pointer, so the set must outlive the iterator and stay in place.
RowSubset::Iterator::Iterator(const RowSubset* set, std::uint64_t k) : set_(set), k_(k) {
  if (set->list_ || k >= set->count_) return;
  const std::uint64_t pos = set->position(k);
  word_ = static_cast<std::size_t>(pos / 64);
  // Drops the bits before the start: position 70 is word 1, with bits 6 and up kept.
  rest_ = set->bits_[word_] & (~std::uint64_t{0} << (pos % 64));
}

std::uint32_t RowSubset::Iterator::operator*() const {
  if (set_->list_) return (*set_->list_)[k_];
  return set_->row_at(word_ * 64 + static_cast<std::uint64_t>(__builtin_ctzll(rest_)));
}

RowSubset::Iterator& RowSubset::Iterator::operator++() {
  ++k_;
  // Must stop before the scan below, which past the last set bit would run off the end of the
  // words.
  if (set_->list_ || k_ >= set_->count_) return *this;
  rest_ &= rest_ - 1;
  while (rest_ == 0) rest_ = set_->bits_[++word_];
  return *this;
}

}  // namespace tavix::grid
