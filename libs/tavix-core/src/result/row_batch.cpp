#include "tavix/result/row_batch.hpp"

#include <cassert>

namespace tavix_core {

RowBatch::RowBatch(std::size_t ncols, std::size_t room_rows, std::size_t room_bytes) : ncols_(ncols) {
  ends_.reserve(room_rows * ncols);
  nulls_.reserve(room_rows * ncols);
  arena_.reserve(room_bytes);
}

std::span<char> RowBatch::add_uninit(std::size_t n) {
  const std::size_t start = arena_.size();
  arena_.resize(start + n);
  ends_.push_back(arena_.size());
  nulls_.push_back(0);
  return {arena_.data() + start, n};
}

void RowBatch::shrink_last(std::size_t n) {
  assert(!ends_.empty() && !nulls_.back());
  const std::size_t start = ends_.size() == 1 ? 0 : ends_[ends_.size() - 2];
  if (start + n >= ends_.back()) return;
  arena_.resize(start + n);
  ends_.back() = arena_.size();
}

}  // namespace tavix_core
