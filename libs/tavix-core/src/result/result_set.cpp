/*
 * Holds the result of one statement while batches of rows are appended and other threads read it.
 * An append moves the batch's columns into the rows under the exclusive lock, publishes the new
 * count and then raises the version. The first call that ends the result wins; later endings
 * change nothing, and later batches are dropped. Error and info text have their own locks, so
 * reading them does not wait for an append.
 */
#include "tavix/result/result_set.hpp"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>

namespace tavix_core {

namespace {

// Relaxed order is enough, since the counter only has to give out distinct numbers.
std::atomic<std::uint64_t> next_id{1};

}  // namespace

ResultSet::ResultSet(std::string sql, std::vector<ColumnMeta> columns, Clock::time_point started)
    : sql_(std::move(sql)),
      columns_(std::move(columns)),
      started_(started),
      id_(next_id.fetch_add(1, std::memory_order_relaxed)) {
  rows_.cols_.resize(columns_.size());
}

std::shared_ptr<ResultSet> ResultSet::create(std::string sql, std::vector<ColumnMeta> columns) {
  return create(std::move(sql), std::move(columns), Clock::now());
}

std::shared_ptr<ResultSet> ResultSet::create(std::string sql, std::vector<ColumnMeta> columns,
                                             Clock::time_point started) {
  return std::shared_ptr<ResultSet>(new ResultSet(std::move(sql), std::move(columns), started));
}

std::shared_ptr<ResultSet> ResultSet::finished(std::string sql, std::optional<std::string> error) {
  auto rs = create(std::move(sql), {});
  rs->set_affected(0);
  if (error) {
    rs->fail(std::move(*error));
  } else {
    rs->complete(kStatusDone);
  }
  return rs;
}

std::uint64_t ResultSet::elapsed_now() const {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
  // At least 1, because 0 in first_row_us_ means that no time has been recorded.
  return us < 1 ? 1 : static_cast<std::uint64_t>(us);
}

void ResultSet::append(RowBatch& batch) {
  if (batch.empty()) return;
  if (ended_.load(std::memory_order_relaxed)) {
    batch.clear();
    return;
  }
  const std::size_t ncols = batch.ncols();
  // Columns are paired by index below, so a batch of another width cannot be stored.
  if (ncols != columns_.size()) {
    ::fmt::print(stderr, "[tavix] dropped a batch of {} columns for a result of {} columns\n", ncols, columns_.size());
    batch.clear();
    return;
  }
  if (first_row_us_.load(std::memory_order_relaxed) == 0) {
    first_row_us_.store(elapsed_now(), std::memory_order_relaxed);
  }
  const std::size_t nrows = batch.rows();
  {
    std::unique_lock lock(rows_mutex_);
    // The count grows under the same lock, after every column has taken its rows, so a reader with
    // the shared lock never sees a row that some columns lack.
    for (std::size_t c = 0; c < ncols; ++c) rows_.cols_[c].take(batch.column(c), nrows);
    rows_.count_ += nrows;
    published_rows_.store(rows_.count_, std::memory_order_release);
  }
  batch.taken();
  version_.fetch_add(1, std::memory_order_release);
}

// exchange returns the old value, so only the first caller gets true. A complete() after a fail()
// leaves the failure in place.
bool ResultSet::begin_end() { return !ended_.exchange(true, std::memory_order_relaxed); }

void ResultSet::end_with(std::uint8_t status) {
  const std::uint64_t now = elapsed_now();
  // A result that ends without rows gets the same time for both.
  if (first_row_us_.load(std::memory_order_relaxed) == 0) first_row_us_.store(now, std::memory_order_relaxed);
  elapsed_us_.store(now, std::memory_order_relaxed);
  // Stored after the times and the error text, so a reader that loads this status with acquire
  // order sees them too.
  status_.store(status, std::memory_order_release);
  version_.fetch_add(1, std::memory_order_release);
}

void ResultSet::complete(std::uint8_t status) {
  if (!begin_end()) return;
  // Any status but stopped is recorded as done.
  end_with(status == kStatusStopped ? kStatusStopped : kStatusDone);
}

void ResultSet::fail(std::string message) {
  if (!begin_end()) return;
  {
    std::unique_lock lock(error_mutex_);
    error_ = std::move(message);
  }
  end_with(kStatusFailed);
}

void ResultSet::set_info(std::string info) {
  std::unique_lock lock(info_mutex_);
  info_ = std::move(info);
}

std::optional<std::string> ResultSet::error() const {
  std::shared_lock lock(error_mutex_);
  return error_;
}

std::string ResultSet::info() const {
  std::shared_lock lock(info_mutex_);
  return info_;
}

std::uint64_t ResultSet::row_count() const {
  std::shared_lock lock(rows_mutex_);
  return rows_.count_;
}

// Uses the average size of a cell plus 1 byte. A column with 1000 bytes in 100 rows counts 11 per
// row, so 550 for n = 50; unknown or empty columns add nothing.
std::size_t Rows::estimated_bytes(std::span<const std::size_t> cols, std::uint64_t n) const {
  double row_bytes = 0;
  for (std::size_t c : cols)
    if (c < cols_.size() && cols_[c].rows() > 0)
      row_bytes += static_cast<double>(cols_[c].byte_count()) / static_cast<double>(cols_[c].rows()) + 1;
  return static_cast<std::size_t>(row_bytes * static_cast<double>(n));
}

std::optional<std::string> ResultSet::full_text(std::uint64_t row, std::size_t col) const {
  std::shared_lock lock(rows_mutex_);
  const CellRef cell = rows_.cell(row, col);
  if (!cell.has_value()) return std::nullopt;
  std::string text;
  append_full_text(text, cell.bytes(), columns_[col].kind);
  return text;
}

namespace {
std::uint64_t bytes_of(const Rows& rows) {
  std::uint64_t n = 0;
  for (const auto& c : rows.cols()) n += c.allocated_bytes();
  return n;
}
}  // namespace

std::uint64_t ResultSet::allocated_bytes() const {
  std::shared_lock lock(rows_mutex_);
  return bytes_of(rows_);
}

std::optional<std::uint64_t> ResultSet::try_allocated_bytes() const {
  // Gives up at once instead of waiting for an append; nullopt means the size could not be read
  // now, not that it is zero.
  std::shared_lock lock(rows_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return bytes_of(rows_);
}

}  // namespace tavix_core
