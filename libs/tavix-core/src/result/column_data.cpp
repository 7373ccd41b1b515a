#include "tavix/result/column_data.hpp"

#include <algorithm>

namespace tavix_core {

std::uint64_t ColumnData::allocated_bytes() const {
  std::uint64_t n =
      narrow_.allocated_bytes() + blocks_.allocated_bytes() + wide_.allocated_bytes() + nulls_.allocated_bytes();
  for (auto s : chunk_sizes_) n += s;
  return n;
}

// Rows before `from` end at or before `key`; gallops forward, then halves.
std::uint64_t ColumnData::first_row_ending_after(std::uint64_t key, std::uint64_t from, std::uint64_t n) const {
  if (end_of(from) > key) return from;
  std::uint64_t lo = from;  // end_of(lo) <= key
  std::uint64_t step = 1;
  while (lo + step < n && end_of(lo + step) <= key) {
    lo += step;
    step *= 2;
  }
  std::uint64_t hi = std::min(lo + step, n - 1);  // end_of(hi) > key
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (end_of(mid) <= key) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

std::uint64_t ColumnData::position() const {
  return chunks_.empty() ? 0 : ((chunks_.size() - 1) << kOffsetBits) | used_;
}

// A block starts narrow at the end of the row before it. The first end that
// does not fit 16 bits above the base (the bytes passed 64 KiB or a new
// chunk began) moves the block's ends to 64-bit slots for good; its narrow
// slots stay, unused, so that a row's narrow slot is always narrow_[row].
void ColumnData::push_end(std::uint64_t end) {
  const std::uint64_t row = narrow_.size();
  const std::uint64_t in_block = row % kBlockRows;
  if (in_block == 0) {
    nulls_.push_back(0);
    blocks_.push_back(Block{row == 0 ? 0 : end_of(row - 1), kNarrow});
    last_block_ = &blocks_[row / kBlockRows];
  }
  Block& b = *last_block_;
  if (b.wide == kNarrow) {
    if (end - b.base <= 0xFFFF) {
      narrow_.push_back(static_cast<std::uint16_t>(end - b.base));
      return;
    }
    b.wide = wide_.size();
    for (std::uint64_t i = 0; i < kBlockRows; ++i)
      wide_.push_back(i < in_block ? b.base + narrow_[row - in_block + i] : 0);
  }
  narrow_.push_back(0);
  wide_[b.wide + in_block] = end;
}

void ColumnData::push_null() {
  const std::uint64_t row = narrow_.size();
  push_end(position());
  nulls_[row >> 6] |= std::uint64_t{1} << (row & 63);
}

// A chunk that a batch holds too is left to the batch: it may write on
// in it.
char* ColumnData::room_for(std::uint64_t n) {
  if (chunks_.empty() || chunk_sizes_.back() - used_ < n || chunks_.back().use_count() > 1) {
    std::uint64_t size = chunks_.empty() ? kFirstChunk : std::min(kLargestChunk, chunk_sizes_.back() * 2);
    size = std::max(size, n);
    if (chunks_.empty()) {
      // A column of up to 8 chunks (256 B to 32 KiB) never moves its lists.
      chunks_.reserve(8);
      chunk_sizes_.reserve(8);
    } else {
      chunk_used_.push_back(used_);
    }
    chunks_.push_back(std::make_shared_for_overwrite<char[]>(size));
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
  push_end(position());
}

void ColumnData::push_column(const RowBatch& batch, std::size_t col, std::size_t nrows) {
  push_cells(batch.column(col), nrows);
}

void ColumnData::push_cells(const detail::BatchColumn& part, std::size_t nrows) {
  for (std::size_t r = 0; r < nrows; ++r) {
    if (part.is_null(r)) {
      push_null();
    } else {
      push_value(part.bytes(r));
    }
  }
}

bool ColumnData::continues(const detail::BatchColumn& part) const {
  if (!part.continued_) return chunks_.empty();
  return chunks_.size() == part.first_index_ + 1 && chunks_.back().get() == part.chunks_.front().get() &&
         used_ == part.start_used_;
}

void ColumnData::take(detail::BatchColumn& part, std::size_t nrows) {
  if (continues(part)) {
    adopt(part, nrows);
    part.rebase();
    return;
  }
  push_cells(part, nrows);
  part.clear();
}

// The batch's new chunks join the list and its ends become the rows' ends;
// no byte moves.
void ColumnData::adopt(detail::BatchColumn& part, std::size_t nrows) {
  constexpr std::uint64_t kPosition = ~detail::BatchColumn::kNullBit;
  const std::uint64_t* ends = part.ends_.data();
  if (part.ends_.size() > nrows) {
    // Cells past the last complete row are dropped: the batch writes on
    // where the last row ends, or at the start of a chunk begun since.
    const std::uint64_t keep = (nrows == 0 ? part.start() : ends[nrows - 1]) & kPosition;
    part.cur_ = part.begin_ + ((keep & ~kOffsetMask) == part.chunk_base_ ? keep & kOffsetMask : 0);
  }
  const std::size_t first_new = part.continued_ ? 1 : 0;
  for (std::size_t k = first_new; k < part.chunks_.size(); ++k) {
    if (chunks_.empty()) {
      chunks_.reserve(8);
      chunk_sizes_.reserve(8);
    } else {
      chunk_used_.push_back(part.left_[k - 1]);
    }
    chunks_.push_back(part.chunks_[k]);
    chunk_sizes_.push_back(part.sizes_[k]);
  }
  if (!part.chunks_.empty()) used_ = static_cast<std::uint64_t>(part.cur_ - part.begin_);

  std::uint64_t prev = part.start();
  std::uint64_t bytes = 0;
  std::uint32_t widest = widest_;
  auto count = [&](std::uint64_t end) {
    const std::uint64_t len = ((prev ^ end) >> kOffsetBits) != 0 ? (end & kOffsetMask) : end - prev;
    bytes += len;
    widest = std::max(widest, static_cast<std::uint32_t>(std::min<std::uint64_t>(len, kWidestCap)));
    prev = end;
  };
  // One row the long way: a block's first row, a row of a block with full
  // ends, or the row whose end moves its block to full ends.
  auto one = [&](std::uint64_t e) {
    const std::uint64_t row = narrow_.size();
    push_end(e & kPosition);
    if ((e & detail::BatchColumn::kNullBit) != 0) [[unlikely]]
      nulls_[row >> 6] |= std::uint64_t{1} << (row & 63);
    count(e & kPosition);
  };
  for (std::size_t r = 0; r < nrows;) {
    const std::uint64_t row = narrow_.size();
    const std::uint64_t in_block = row % kBlockRows;
    if (in_block == 0 || last_block_->wide != kNarrow) {
      one(ends[r++]);
      continue;
    }
    // The rest of a narrow block, side by side in narrow_ (its arrays grow
    // by multiples of 64), with its NULL bits gathered into one word.
    const std::uint64_t run = std::min<std::uint64_t>(nrows - r, kBlockRows - in_block);
    const std::uint64_t base = last_block_->base;
    std::uint16_t* out = narrow_.room(run);
    std::uint64_t nulls = 0;
    std::uint64_t i = 0;
    for (; i < run; ++i) {
      const std::uint64_t e = ends[r + i];
      const std::uint64_t end = e & kPosition;
      if (end - base > 0xFFFF) break;  // this block needs full ends from here on
      out[i] = static_cast<std::uint16_t>(end - base);
      nulls |= (e >> 63) << (in_block + i);
      count(end);
    }
    narrow_.grow_by(i);
    nulls_[row >> 6] |= nulls;
    r += i;
    if (i < run) one(ends[r++]);
  }
  byte_count_ += bytes;
  widest_ = widest;
}

}  // namespace tavix_core
