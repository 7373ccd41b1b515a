#include "tavix/result/row_batch.hpp"

#include <algorithm>

#include "tavix/platform/os.hpp"

namespace tavix_core {

namespace detail {

std::string_view BatchColumn::bytes(std::size_t r) const {
  const std::uint64_t end = ends_[r] & ~kNullBit;
  std::uint64_t from = r == 0 ? start() : ends_[r - 1] & ~kNullBit;
  // A value that begins a chunk starts at its offset 0.
  if ((from >> kChunkOffsetBits) != (end >> kChunkOffsetBits)) from = end & ~kChunkOffsetMask;
  if (from == end) return {};
  return {chunk_at(end >> kChunkOffsetBits) + (from & kChunkOffsetMask), end - from};
}

std::uint64_t BatchColumn::byte_count() const {
  std::uint64_t n = 0;
  for (std::size_t r = 0; r < ends_.size(); ++r) n += bytes(r).size();
  return n;
}

namespace {

// A large chunk is made ready a window at a time: its pages are faulted in
// by one call per window rather than one fault per page, and a column's
// last chunk holds at most a window of pages it never writes.
constexpr std::uint64_t kWindow = std::uint64_t{64} * 1024;

// A window ends on a page boundary (or the chunk's end): the page it ends
// in is made ready with it, not by a fault at the first write past it.
constexpr std::uintptr_t kPage = platform::kPageBytes;

char* window_end(char* want, char* end) {
  const auto at = reinterpret_cast<std::uintptr_t>(want);
  const std::uintptr_t past = ((at + kPage - 1) & ~(kPage - 1)) - at;
  return past < static_cast<std::uintptr_t>(end - want) ? want + past : end;
}

}  // namespace

void BatchColumn::prepare(char* to) {
  platform::prepare_pages_for_write(lim_, to);
  lim_ = to;
}

void BatchColumn::make_room(std::size_t n) {
  const auto room = static_cast<std::uint64_t>(end_ - cur_);
  if (n <= room) {
    prepare(window_end(cur_ + std::max<std::uint64_t>(n, std::min(kWindow, room)), end_));
    return;
  }
  next_chunk(n);
}

// The column's own rule: sizes double from the first up to the largest,
// and a longer value gets a chunk of its size.
void BatchColumn::next_chunk(std::size_t n) {
  std::uint64_t size = sizes_.empty() ? kFirstChunk : std::min(kLargestChunk, sizes_.back() * 2);
  size = std::max<std::uint64_t>(size, n);
  if (!chunks_.empty()) left_.push_back(static_cast<std::uint64_t>(cur_ - begin_));
  chunks_.push_back(std::make_shared_for_overwrite<char[]>(size));
  sizes_.push_back(size);
  chunk_base_ = (first_index_ + chunks_.size() - 1) << kChunkOffsetBits;
  begin_ = cur_ = lim_ = chunks_.back().get();
  end_ = begin_ + size;
  if (size <= kWindow) {
    lim_ = end_;
  } else {
    prepare(window_end(begin_ + std::max<std::uint64_t>(n, kWindow), end_));
  }
}

void BatchColumn::clear() {
  chunks_.clear();
  sizes_.clear();
  left_.clear();
  ends_.clear();
  continued_ = false;
  first_index_ = start_used_ = chunk_base_ = 0;
  begin_ = cur_ = lim_ = end_ = nullptr;
}

void BatchColumn::rebase() {
  ends_.clear();
  left_.clear();
  if (chunks_.empty()) return;
  if (chunks_.size() > 1) {
    first_index_ += chunks_.size() - 1;
    chunks_.erase(chunks_.begin(), chunks_.end() - 1);
    sizes_.erase(sizes_.begin(), sizes_.end() - 1);
  }
  continued_ = true;
  start_used_ = static_cast<std::uint64_t>(cur_ - begin_);
}

void BatchColumn::continue_from(const BatchColumn& other) {
  clear();
  if (other.chunks_.empty()) return;
  chunks_.push_back(other.chunks_.back());
  sizes_.push_back(other.sizes_.back());
  continued_ = true;
  first_index_ = other.first_index_ + other.chunks_.size() - 1;
  start_used_ = static_cast<std::uint64_t>(other.cur_ - other.begin_);
  chunk_base_ = other.chunk_base_;
  begin_ = other.begin_;
  cur_ = other.cur_;
  lim_ = other.lim_;
  end_ = other.end_;
}

}  // namespace detail

RowBatch::RowBatch(std::size_t ncols, std::size_t room_rows) : ncols_(ncols), cols_(ncols) {
  for (auto& c : cols_) c.reserve(room_rows);
}

std::span<char> RowBatch::add_uninit(std::size_t n) {
  last_ = at_;
  last_len_ = n;
  const std::span<char> room = cols_[at_].add_uninit(n);
  step();
  return room;
}

void RowBatch::shrink_last(std::size_t n) {
  if (n >= last_len_) return;
  cols_[last_].shrink_last(last_len_, n);
  last_len_ = n;
}

std::size_t RowBatch::byte_count() const {
  std::size_t n = 0;
  for (const auto& c : cols_) n += c.byte_count();
  return n;
}

void RowBatch::clear() {
  for (auto& c : cols_) c.clear();
  at_ = rows_ = 0;
}

void RowBatch::continue_from(const RowBatch& other) {
  assert(other.ncols_ == ncols_);
  for (std::size_t c = 0; c < ncols_; ++c) cols_[c].continue_from(other.cols_[c]);
  at_ = rows_ = 0;
}

}  // namespace tavix_core
