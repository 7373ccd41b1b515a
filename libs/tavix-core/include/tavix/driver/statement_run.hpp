#pragma once
// The statement-run contract, once for every engine.
//
// An engine's statement runner only reports what its client library delivers,
// as a stream of events on a StatementRun; the StatementRun creates and
// publishes the result sets, batches the rows, applies the row cap, ends each
// result set with the right status and records the one history entry. The
// engine's loop looks like this (names of the engine's own calls invented):
//
//     StatementRun run({sql, profile, database, history, execution, options.max_rows});
//     if (!engine_send(sql)) { run.start_failed(engine_error(), raw_text); return run.finish(); }
//     do {
//       run.columns(engine_columns());            // empty for an UPDATE and the like
//       while (engine_fetch_row()) {
//         if (!run.keeping()) continue;           // over the cap: read and drop
//         RowBatch& b = run.batch();
//         for (each column c) b.add_or_null(cell(c));
//         if (run.row_added()) ask_server_to_stop();  // the cap was just reached
//       }
//       if (engine_failed()) run.error(engine_error(), raw_text);
//       else run.end({affected, last_insert_id, info});
//     } while (!run.failed() && engine_more_results());
//     return run.finish();
//
// Engines that watch the execution's stop signal themselves (PostgreSQL, SQL
// Server) call `stop()` when it fires and then `finish()`; a runner that
// stops reading at the row cap just calls `finish()`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/connection_config.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/result/row_batch.hpp"

namespace tavix_core {
class Execution;
class ResultSet;
}  // namespace tavix_core

namespace tavix_core::history {
class History;
class HistoryBatch;
}  // namespace tavix_core::history

namespace tavix_core::driver {

/// A batch that has been flushed has room for this many rows of cells...
inline constexpr std::size_t kBatchRoomRows = 1024;
/// ...and a result's first batch this many: most results are small, a
/// larger one grows it as a vector grows.
inline constexpr std::size_t kFirstBatchRoomRows = 32;
/// A batch is appended once it holds this many complete rows...
inline constexpr std::size_t kFlushRows = 2048;
/// ...or once this long has passed since the last flush (monotonic clock).
inline constexpr std::chrono::milliseconds kFlushInterval{40};
/// The text of a stop: a stopped result set's info, an early failure's message.
inline constexpr std::string_view kStoppedText = "Stopped";
/// History origin of statement runners.
inline constexpr std::string_view kEditorOrigin = "editor";

/// What the server reported when a result ended normally; 0, 0 and empty
/// when it reported nothing.
struct ResultEnd {
  std::uint64_t affected = 0;
  std::uint64_t last_insert_id = 0;
  std::string info;
};

/// One statement run: the engine-neutral half of every statement runner.
///
/// Threads: one thread at a time (the engine's runner; MySQL drives it from
/// the blocking pool); it may move between threads between calls. The result
/// sets it publishes are read by any number of other threads meanwhile.
/// Costs: no allocation per cell; one ResultSet::append per 2048 rows or
/// 40 ms (on the blocking pool with `Inputs::append_aside`); one coarse
/// clock reading per row.
class StatementRun {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using NowFn = TimePoint (*)();

  struct Inputs {
    /// The statement text as run; every result set carries it.
    std::string sql;
    /// The session's profile (id and name go into the history entry).
    config::ConnectionConfig profile;
    /// The database name of the history entry.
    std::string database;
    /// Where the entry is recorded; none records nothing.
    std::shared_ptr<history::History> history;
    /// The execution the result sets are pushed into. Required.
    std::shared_ptr<Execution> execution;
    /// The run options' row cap: rows the whole statement may keep.
    std::optional<std::uint64_t> max_rows;
    /// The monotonic clock of the flush test and the duration (tests replace
    /// it). Left as it is, the flush test reads the coarse monotonic clock.
    NowFn now = &std::chrono::steady_clock::now;
    /// Full batches are appended on the blocking pool while the runner reads
    /// on (one at a time, in order); every other append, and so each
    /// result's end, waits for the one in flight and is made in place.
    bool append_aside = false;
    /// When set (a batch of `history`), the entry is kept there
    /// (record_later) for the runner to settle while its next statement is
    /// on the server; its line reaches the file with the batch's other lines.
    history::HistoryBatch* history_batch = nullptr;
  };

  /// Takes the start time (step 1 of the contract). Publishes nothing yet.
  explicit StatementRun(Inputs inputs);
  ~StatementRun();
  StatementRun(const StatementRun&) = delete;
  StatementRun& operator=(const StatementRun&) = delete;

  // ---- Events, in the order the engine meets them ----

  /// The statement goes to the server now: the first result set's
  /// first_row_us and elapsed_us count from here, so they include the
  /// server's wait (from the run's creation when never called). Each later
  /// result set counts from the end of the one before it.
  void sent();

  /// The statement failed before any result arrived. Publishes a failed
  /// result set without columns whose error is "Stopped" when the execution
  /// was cancelled, else `shown` (the engine's chosen wording: MySQL passes
  /// the client library's own text), else the error's text. The history
  /// entry then has no row or affected count and that message as its error.
  /// `error` becomes the outcome.
  void start_failed(Error error, std::optional<std::string> shown = std::nullopt);

  /// A result begins: ends an open one normally (as `end({})`), creates the
  /// running result set with these columns (none for a statement without
  /// rows) and pushes it into the execution before any row, then opens a
  /// batch of `columns.size()` columns with room for 32 rows.
  void columns(std::vector<ColumnMeta> columns);

  /// True while the current result set keeps rows: there is one and the row
  /// cap was not reached in it. Rows that arrive otherwise are dropped by
  /// the engine (read, not added).
  bool keeping() const { return current_ != nullptr && !capped_here_; }

  /// The open batch of the current result set; add one row's cells to it, in
  /// column order, then call row_added(). Only while keeping().
  RowBatch& batch() { return batch_; }

  /// One row's cells are in the batch: counts the row (one counter for the
  /// whole statement), flushes at 2048 rows or 40 ms, then applies the row
  /// cap. True exactly when this row reached the cap: the result set is
  /// marked truncated, no further row of it is kept, and the engine should
  /// ask the server to stop (MySQL: KILL QUERY; PostgreSQL: a cancel).
  bool row_added();

  /// The current result ended normally: appends the last batch; unless it
  /// already ended, stores affected, last insert id and info, then completes
  /// it as stopped when the execution was cancelled and the cap was not
  /// reached in it, else as done. Nothing happens without a current result.
  void end(ResultEnd end = {});

  /// Reading failed part-way. After the row cap was reached in this
  /// statement the failure is the expected outcome of the engine's stop
  /// request: it is ignored and the current result ends as with `end({})`.
  /// Otherwise `error` is kept as the outcome, and the current result set
  /// gets what was collected, then is completed as stopped with info
  /// "Stopped" when the execution was cancelled, else failed with `shown`
  /// (or the error's text). Without a current result a failed result set
  /// without columns carries that message ("Stopped" when cancelled).
  void error(Error error, std::optional<std::string> shown = std::nullopt);

  /// The engine noticed the execution's stop signal and stopped reading:
  /// the current result set gets its last batch and ends as stopped with
  /// info "Stopped"; without one, a stopped result set without columns is
  /// published. The outcome becomes the Server error "Stopped" unless an
  /// error is kept.
  void stop();

  /// The execution was cancelled before the statement was sent: publishes a
  /// stopped result set without columns (info "Stopped"), records no history
  /// entry, ends the run and returns the Server error "Stopped".
  Status stopped_before_start();

  /// Ends the run: an open result ends as with `end({})`; a run that made no
  /// result set publishes one without columns (done); then records one
  /// history entry (origin "editor": the row counter, the affected count of
  /// the execution's last result set, the outcome's text) and returns the
  /// outcome. Call it exactly once, last; later calls return the same
  /// outcome and record nothing.
  Status finish();

  // ---- State the engine consults ----

  /// True once an error is kept: read no further result (the "more" test).
  bool failed() const { return outcome_.has_value(); }
  /// True once the row cap was reached anywhere in this statement.
  bool capped() const { return capped_any_; }
  /// The execution's cancelled flag.
  bool cancelled() const;
  /// Rows counted so far over all result sets of the statement.
  std::uint64_t row_count() const { return rows_; }
  /// Result sets published so far.
  std::size_t results_made() const { return made_; }
  /// The result set being filled, or null.
  const std::shared_ptr<ResultSet>& current() const { return current_; }
  const std::string& sql() const { return in_.sql; }
  const std::shared_ptr<Execution>& execution() const { return in_.execution; }

 private:
  struct Aside;
  void push(std::shared_ptr<ResultSet> rs);
  void flush();
  // Waits until the batch appended aside, if any, is in.
  void settle_aside();
  void close_current(const ResultEnd& end);
  std::shared_ptr<ResultSet> stopped_result() const;
  std::string failure_text(const Error& error, std::optional<std::string> shown) const;

  Inputs in_;
  TimePoint start_;
  // The flush test's clock and its last flush.
  NowFn flush_now_;
  TimePoint flush_at_;
  // Where the next result set's times count from (the real clock, not `now`).
  std::chrono::steady_clock::time_point since_;
  std::shared_ptr<ResultSet> current_;
  RowBatch batch_;
  std::uint64_t rows_ = 0;
  std::size_t made_ = 0;
  bool capped_here_ = false;
  bool capped_any_ = false;
  bool stopped_ = false;
  bool finished_ = false;
  bool record_history_ = true;
  std::optional<Error> outcome_;
  // Set by start_failed: the message of the early history entry.
  std::optional<std::string> early_message_;
  std::optional<Status> final_;
  std::unique_ptr<Aside> aside_;
};

/// What a runner of several statements in one call did: how many it
/// started, and the outcome of the last one started (ok when none).
struct StatementsRun {
  std::size_t ran = 0;
  Status last;
};

/// Readies statement `index` of a multi-statement call: the text to run,
/// or none to end the call before it (the statement is then not started).
/// The runner calls it once per statement, in order, on its own thread;
/// from the second statement on while the one before is on the server.
using PrepareFn = std::function<std::optional<std::string>(std::size_t index, std::string& statement)>;

}  // namespace tavix_core::driver
