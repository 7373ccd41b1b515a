#include "tavix/result/column_data.hpp"

#include <algorithm>

namespace tavix_core {

std::uint64_t ColumnData::allocated_bytes() const {
  std::uint64_t n = ends_.allocated_bytes() + nulls_.allocated_bytes();
  for (auto s : chunk_sizes_) n += s;
  return n;
}

// Rows before `from` end at or before `key`; gallops forward, then halves.
std::uint64_t ColumnData::first_row_ending_after(std::uint64_t key, std::uint64_t from, std::uint64_t n) const {
  if (ends_[from] > key) return from;
  std::uint64_t lo = from;  // ends_[lo] <= key
  std::uint64_t step = 1;
  while (lo + step < n && ends_[lo + step] <= key) {
    lo += step;
    step *= 2;
  }
  std::uint64_t hi = std::min(lo + step, n - 1);  // ends_[hi] > key
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (ends_[mid] <= key) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

void ColumnData::push_end(std::uint64_t end) {
  if ((ends_.size() & 63) == 0) nulls_.push_back(0);
  ends_.push_back(end);
}

void ColumnData::push_null() {
  const std::uint64_t row = ends_.size();
  const std::uint64_t end = chunks_.empty() ? 0 : ((chunks_.size() - 1) << kOffsetBits) | used_;
  push_end(end);
  nulls_[row >> 6] |= std::uint64_t{1} << (row & 63);
}

char* ColumnData::room_for(std::uint64_t n) {
  if (chunks_.empty() || chunk_sizes_.back() - used_ < n) {
    std::uint64_t size = chunks_.empty() ? kFirstChunk : std::min(kLargestChunk, chunk_sizes_.back() * 2);
    size = std::max(size, n);
    if (!chunks_.empty()) chunk_used_.push_back(used_);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    chunk_sizes_.push_back(size);
    used_ = 0;
  }
  return chunks_.back().get() + used_;
}

void ColumnData::push_value(std::string_view bytes) {
  if (!bytes.empty()) {
    std::memcpy(room_for(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  byte_count_ += bytes.size();
  widest_ = std::max(widest_, static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), kWidestCap)));
  push_end(chunks_.empty() ? 0 : ((chunks_.size() - 1) << kOffsetBits) | used_);
}

}  // namespace tavix_core
