#pragma once
// The outcome of one statement: its columns and rows stored by column, its
// timings and how it ended. One writer (the statement runner) appends row
// batches while any number of readers on other threads read it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/result/cell_text.hpp"
#include "tavix/result/column_data.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix_core {

/// Status codes of a result set.
inline constexpr std::uint8_t kStatusRunning = 0;
inline constexpr std::uint8_t kStatusDone = 1;
inline constexpr std::uint8_t kStatusStopped = 2;
inline constexpr std::uint8_t kStatusFailed = 3;

/// The stored cells of a result set: one ColumnData per column and the count
/// of complete rows. Readers reach it through ResultSet::rows(), which holds
/// the read side of the lock; under it `count()` and every column agree.
class Rows {
 public:
  const std::vector<ColumnData>& cols() const { return cols_; }
  /// Complete rows stored.
  std::uint64_t count() const { return count_; }

  /// Absent when the row or column does not exist, else NULL or the bytes. O(1).
  CellRef cell(std::uint64_t row, std::size_t col) const {
    return col < cols_.size() ? cols_[col].cell(row) : CellRef{};
  }
  /// The cell as UTF-8 text (U+FFFD for invalid bytes, borrowed when valid);
  /// none when absent or NULL.
  std::optional<CellText> text(std::uint64_t row, std::size_t col) const {
    const CellRef c = cell(row, col);
    if (!c.has_value()) return std::nullopt;
    return CellText(c.bytes());
  }
  /// About the bytes `n` rows of these columns take, one separator a cell
  /// included (each column's mean stored length); for sizing an output.
  std::size_t estimated_bytes(std::span<const std::size_t> cols, std::uint64_t n) const;

 private:
  friend class ResultSet;
  std::vector<ColumnData> cols_;
  std::uint64_t count_ = 0;
};

/// Rows under the read side of the result set's lock, released on
/// destruction. Hold it while reading many cells (painting, exporting), then
/// let it go promptly: the writer waits for it.
class RowsReader {
 public:
  RowsReader(std::shared_lock<std::shared_mutex> lock, const Rows& rows) : lock_(std::move(lock)), rows_(&rows) {}
  const Rows& operator*() const { return *rows_; }
  const Rows* operator->() const { return rows_; }

 private:
  std::shared_lock<std::shared_mutex> lock_;
  const Rows* rows_;
};

/// The result of one statement. Always shared (std::shared_ptr); not copyable.
///
/// Threads: exactly one writer calls append, complete, fail and the setters;
/// every other member may be called from any thread at any time. `version`
/// grows after every visible change (release); a reader that sees a new
/// version or a final status (acquire) and then takes rows() sees at least
/// the rows appended before it. The final status is stored before the last
/// version increment.
class ResultSet {
 public:
  using Clock = std::chrono::steady_clock;

  /// A running result set with the statement text and columns: one empty
  /// ColumnData per column, the next process-wide id (the first is 1).
  static std::shared_ptr<ResultSet> create(std::string sql, std::vector<ColumnMeta> columns);
  /// The same with its times counted from `started` (when the statement was
  /// sent) instead of from now.
  static std::shared_ptr<ResultSet> create(std::string sql, std::vector<ColumnMeta> columns, Clock::time_point started);

  /// A result set without columns that is already over: affected 0, then
  /// done when `error` is none, else failed with it. For statements that
  /// produced no result stream.
  static std::shared_ptr<ResultSet> finished(std::string sql, std::optional<std::string> error);

  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  /// Stores the batch's complete rows and empties the batch, keeping its
  /// room for rows. Cells past the last complete row are dropped. An
  /// empty batch changes nothing; any other batch sets first_row_us when
  /// still 0 and increments version once, even with no complete row. The
  /// columns take over the byte chunks a batch wrote (see RowBatch), else
  /// copy its cells into chunked column storage: cells already stored
  /// never move, and the exclusive lock is held for this one batch only,
  /// O(its cells). Ignored (the batch is emptied) after the result set has
  /// ended. A batch whose ncols differs from the column count is a caller
  /// error: it is dropped with a line on standard error. Writer only.
  void append(RowBatch& batch);
  void append(RowBatch&& batch) { append(batch); }

  /// Ends the result set as done (1) or stopped (2; any other value counts
  /// as done): first_row_us when still 0, elapsed_us, the status, then
  /// version. Only the first of complete or fail takes effect; later calls
  /// change nothing. Writer only.
  void complete(std::uint8_t status);

  /// Ends the result set as failed with the message the user will read:
  /// stores the error, timings, status 3, then version. Only the first of
  /// complete or fail takes effect. Writer only.
  void fail(std::string message);

  // Outcome fields the runner stores directly, before complete().
  void set_affected(std::uint64_t n) { affected_.store(n, std::memory_order_relaxed); }
  void set_last_insert_id(std::uint64_t id) { last_insert_id_.store(id, std::memory_order_relaxed); }
  void set_truncated(bool t) { truncated_.store(t, std::memory_order_relaxed); }
  void set_info(std::string info);

  /// The statement text as run.
  const std::string& sql() const { return sql_; }
  /// The columns in result order; possibly empty.
  const std::vector<ColumnMeta>& columns() const { return columns_; }
  Clock::time_point started() const { return started_; }
  std::uint64_t id() const { return id_; }

  /// Change counter: 0 at creation, +1 per visible change (acquire load).
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }
  /// kStatusRunning, kStatusDone, kStatusStopped or kStatusFailed (acquire load).
  std::uint8_t status() const { return status_.load(std::memory_order_acquire); }
  bool running() const { return status() == kStatusRunning; }
  std::uint64_t affected() const { return affected_.load(std::memory_order_relaxed); }
  std::uint64_t last_insert_id() const { return last_insert_id_.load(std::memory_order_relaxed); }
  bool truncated() const { return truncated_.load(std::memory_order_relaxed); }
  /// Microseconds from start to the first non-empty batch; 0 until then.
  std::uint64_t first_row_us() const { return first_row_us_.load(std::memory_order_relaxed); }
  /// Microseconds from start to the end; 0 while running, else at least 1.
  std::uint64_t elapsed_us() const { return elapsed_us_.load(std::memory_order_relaxed); }
  /// A copy of the failure message; none unless failed.
  std::optional<std::string> error() const;
  /// A copy of the outcome text (MySQL's info message, or "Stopped").
  std::string info() const;

  /// Complete rows stored, read under the read lock.
  std::uint64_t row_count() const;
  /// The same without the lock, for a figure shown every frame (acquire load).
  std::uint64_t published_rows() const { return published_rows_.load(std::memory_order_acquire); }
  /// The rows under the read side of the lock (see RowsReader).
  RowsReader rows() const { return RowsReader(std::shared_lock(rows_mutex_), rows_); }

  /// The whole value of a cell: none when absent or NULL. Binary and
  /// geometry cells that are not UTF-8 give hex(); bit cells of up to 8
  /// bytes the unsigned decimal; otherwise UTF-8 with U+FFFD replacements.
  /// Takes the read lock.
  std::optional<std::string> full_text(std::uint64_t row, std::size_t col) const;

  /// Row positions, among `order` (in its order, duplicates kept) or all rows,
  /// where some column has a non-NULL cell containing the needle. The needle
  /// is lower-cased with full Unicode mapping; cell bytes are compared with
  /// only A-Z folded. An empty needle matches rows with any non-NULL cell.
  /// A needle that is not ASCII is compared with the cells under the same
  /// Unicode case folding instead. `stop`, when given and set, ends the scan
  /// early (checked every few thousand rows) with the hits found so far.
  /// Holds the read lock for its whole run: call it off the UI thread.
  std::vector<std::uint32_t> search(std::string_view needle,
                                    std::optional<std::span<const std::uint32_t>> order = std::nullopt,
                                    const std::atomic<bool>* stop = nullptr) const;
  /// search() as one bit a candidate: bit i (of word i / 64) is set when
  /// entry i of `order`, else row i, matches. An eighth of a byte a
  /// candidate, for callers that keep many hits. Same rules, stop and lock.
  std::vector<std::uint64_t> search_marks(std::string_view needle,
                                          std::optional<std::span<const std::uint32_t>> order = std::nullopt,
                                          const std::atomic<bool>* stop = nullptr) const;
  /// The list of search_marks' hits: entry i of `order`, else row i, for
  /// each set bit i in ascending i.
  static std::vector<std::uint32_t> marked_rows(std::span<const std::uint64_t> marks,
                                                std::optional<std::span<const std::uint32_t>> order);

  /// A stable permutation of all row positions sorted by one column:
  /// numerically for kinds 0-2 (no number first, NaN after +inf), else by
  /// bytes (NULL first). Descending reverses the comparison, so equal keys
  /// keep ascending positions. A column that does not exist gives the
  /// identity. Holds the read lock for its whole run: call it off the UI thread.
  std::vector<std::uint32_t> sort_order(std::size_t col, bool ascending) const;

  /// Bytes allocated for the stored cells, for sizing and benchmarks.
  std::uint64_t allocated_bytes() const;
  /// The same without waiting: none while the writer holds the rows.
  std::optional<std::uint64_t> try_allocated_bytes() const;

 private:
  ResultSet(std::string sql, std::vector<ColumnMeta> columns, Clock::time_point started);
  std::uint64_t elapsed_now() const;
  bool begin_end();
  void end_with(std::uint8_t status);

  const std::string sql_;
  const std::vector<ColumnMeta> columns_;
  const Clock::time_point started_;
  const std::uint64_t id_;

  mutable std::shared_mutex rows_mutex_;
  Rows rows_;

  std::atomic<std::uint64_t> version_{0};
  std::atomic<std::uint64_t> published_rows_{0};
  std::atomic<std::uint64_t> affected_{0};
  std::atomic<std::uint64_t> first_row_us_{0};
  std::atomic<std::uint64_t> elapsed_us_{0};
  std::atomic<std::uint64_t> last_insert_id_{0};
  std::atomic<std::uint8_t> status_{kStatusRunning};
  std::atomic<bool> truncated_{false};
  std::atomic<bool> ended_{false};  // claimed by the first complete or fail

  mutable std::shared_mutex error_mutex_;
  std::optional<std::string> error_;
  mutable std::shared_mutex info_mutex_;
  std::string info_;
};

}  // namespace tavix_core
