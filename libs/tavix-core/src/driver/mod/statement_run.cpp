// The statement-run contract shared by every engine's statement runner.

#include "tavix/driver/statement_run.hpp"

#include <time.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "tavix/history/history.hpp"
#include "tavix/result/result_set.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/session/execution.hpp"

namespace tavix_core::driver {

// The batch being appended on the blocking pool.
struct StatementRun::Aside {
  // Guards `busy` between the pool task and the thread that waits in settle_aside.
  std::mutex mutex;
  std::condition_variable done;
  bool busy = false;
  // Not covered by the mutex: the pool task has it to itself while `busy` is true, and the runner
  // touches it only after settle_aside.
  RowBatch batch{0, 0};
};

namespace {

// The flush test needs a few milliseconds' resolution, once per row: the
// coarse clock costs a fraction of the precise one.
StatementRun::TimePoint coarse_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return StatementRun::TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

}  // namespace

// The coarse clock stands in only when the inputs use the real steady clock; any other clock
// passed in also drives the flush timing. The batch starts without columns and gets its width in
// columns().
StatementRun::StatementRun(Inputs inputs)
    : in_(std::move(inputs)),
      start_(in_.now()),
      flush_now_(in_.now == &std::chrono::steady_clock::now ? &coarse_now : in_.now),
      flush_at_(flush_now_()),
      since_(std::chrono::steady_clock::now()),
      batch_(0, 0) {}

StatementRun::~StatementRun() { settle_aside(); }

// Blocks until the batch set aside, if there is one, is in its result set. Whoever appends
// `batch_` directly calls this first, or newer rows could land before older ones.
void StatementRun::settle_aside() {
  if (!aside_) return;
  std::unique_lock lock(aside_->mutex);
  aside_->done.wait(lock, [&] { return !aside_->busy; });
}

// Without `append_aside` the rows are appended on the spot. Otherwise two batches take turns: the
// full one goes to the pool while the runner fills the other. At most one append is under way, so
// a slow one holds up the next flush instead of letting batches pile up.
void StatementRun::flush() {
  if (!in_.append_aside) {
    current_->append(batch_);
    return;
  }
  // Made at the first full batch: most statements never have one.
  if (!aside_) aside_ = std::make_unique<Aside>();
  settle_aside();
  std::swap(batch_, aside_->batch);
  // The batch back from the pool is empty (append empties it).
  if (batch_.ncols() != aside_->batch.ncols()) batch_ = RowBatch(aside_->batch.ncols(), kBatchRoomRows);
  // Written where the batch going aside ends, so the result takes both without a copy.
  batch_.continue_from(aside_->batch);
  // Set before the task is submitted, so that a settle_aside right after this can't mistake a
  // queued append for a finished one.
  aside_->busy = true;
  detail::submit_blocking([aside = aside_.get(), rs = current_] {
    rs->append(aside->batch);
    {
      std::lock_guard lock(aside->mutex);
      aside->busy = false;
    }
    aside->done.notify_one();
  });
}

bool StatementRun::cancelled() const { return in_.execution->cancelled(); }

// The count tells finish() whether the statement has shown any result yet.
void StatementRun::push(std::shared_ptr<ResultSet> rs) {
  ++made_;
  in_.execution->push(std::move(rs));
}

// A cancelled run reports the stopped text whatever the error was; otherwise the caller's wording
// comes before the error's own.
std::string StatementRun::failure_text(const Error& error, std::optional<std::string> shown) const {
  if (cancelled()) return std::string(kStoppedText);
  if (shown) return std::move(*shown);
  return error.text();
}

std::shared_ptr<ResultSet> StatementRun::stopped_result() const {
  auto rs = ResultSet::create(in_.sql, {});
  rs->set_info(std::string(kStoppedText));
  rs->complete(kStatusStopped);
  return rs;
}

// The message kept here makes finish() record the failure in the history without row or affected
// counts. An outcome set earlier stays.
void StatementRun::start_failed(Error error, std::optional<std::string> shown) {
  std::string message = failure_text(error, std::move(shown));
  push(ResultSet::finished(in_.sql, message));
  early_message_ = std::move(message);
  if (!outcome_) outcome_ = std::move(error);
}

// Result timing starts here for the first result, and at the close of the previous one for those
// after it.
void StatementRun::sent() { since_ = std::chrono::steady_clock::now(); }

void StatementRun::columns(std::vector<ColumnMeta> columns) {
  if (current_) close_current({});
  const std::size_t ncols = columns.size();
  current_ = ResultSet::create(in_.sql, std::move(columns), since_);
  // This flag is per result set, while `capped_any_` stays set for the rest of the run.
  capped_here_ = false;
  push(current_);
  // A batch of the right width is emptied and reused, which saves allocating one for each result
  // set of the same shape.
  if (batch_.ncols() == ncols) {
    batch_.clear();
  } else {
    batch_ = RowBatch(ncols, kFirstBatchRoomRows);
  }
  flush_at_ = flush_now_();
}

// Returns true when the row cap is reached, once per result set. `rows_` runs on across result
// sets: with a cap of 100 and 60 rows in the first, the second is cut at its 40th row. Rows that
// arrive with no open result are not counted.
bool StatementRun::row_added() {
  if (!current_) return false;
  ++rows_;
  // A clock reading before the flush time counts as no time passed.
  const TimePoint now = flush_now_();
  if ((batch_.ncols() > 0 && batch_.rows() >= kFlushRows) || (now > flush_at_ && now - flush_at_ >= kFlushInterval)) {
    flush();
    flush_at_ = now;
  }
  if (in_.max_rows && rows_ >= *in_.max_rows && !capped_here_) {
    capped_here_ = true;
    capped_any_ = true;
    current_->set_truncated(true);
    return true;
  }
  return false;
}

void StatementRun::close_current(const ResultEnd& end) {
  // The batch set aside holds older rows, so it must land before the remainder is appended.
  settle_aside();
  current_->append(batch_);
  if (current_->running()) {
    current_->set_affected(end.affected);
    current_->set_last_insert_id(end.last_insert_id);
    if (!end.info.empty()) current_->set_info(end.info);
    // A result cut at the cap counts as done even if the run was cancelled.
    current_->complete(cancelled() && !capped_here_ ? kStatusStopped : kStatusDone);
  }
  current_.reset();
  since_ = std::chrono::steady_clock::now();
}

void StatementRun::end(ResultEnd end) {
  if (current_) close_current(end);
}

void StatementRun::error(Error error, std::optional<std::string> shown) {
  // No outcome is set on this path, so reaching the cap does not by itself make finish() return an
  // error.
  if (capped_any_) {
    // The engine asked the server to stop at the cap; this is its answer.
    if (current_) close_current({});
    return;
  }
  std::string message = failure_text(error, std::move(shown));
  if (current_) {
    settle_aside();
    current_->append(batch_);
    if (cancelled()) {
      current_->set_info(std::string(kStoppedText));
      current_->complete(kStatusStopped);
    } else {
      current_->fail(std::move(message));
    }
    current_.reset();
  } else {
    push(ResultSet::finished(in_.sql, std::move(message)));
  }
  if (!outcome_) outcome_ = std::move(error);
}

// Marks the open result as stopped, or adds an empty stopped one. The error status comes later,
// when finish() sees `stopped_` without an outcome.
void StatementRun::stop() {
  stopped_ = true;
  if (current_) {
    settle_aside();
    current_->append(batch_);
    current_->set_info(std::string(kStoppedText));
    current_->complete(kStatusStopped);
    current_.reset();
  } else {
    push(stopped_result());
  }
}

Status StatementRun::stopped_before_start() {
  stopped_ = true;
  // A statement that never started leaves no history entry.
  record_history_ = false;
  if (current_) {
    stop();
  } else {
    push(stopped_result());
  }
  if (!outcome_) outcome_ = Error::server(std::string(kStoppedText));
  return finish();
}

Status StatementRun::finish() {
  // A repeated call returns the same status and neither adds a result nor records history again.
  if (final_) return *final_;
  if (current_) close_current({});
  // A statement that produced nothing still shows one finished result.
  if (made_ == 0) push(ResultSet::finished(in_.sql, std::nullopt));
  if (!outcome_ && stopped_) outcome_ = Error::server(std::string(kStoppedText));

  if (record_history_ && (in_.history || in_.history_batch)) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(in_.now() - start_);
    std::optional<std::uint64_t> rows;
    std::optional<std::uint64_t> affected;
    std::optional<std::string> error;
    if (early_message_) {
      error = *early_message_;
    } else {
      rows = rows_;
      const auto results = in_.execution->results();
      // Taken from the last result alone, not summed over all of them.
      if (!results.empty()) affected = results.back()->affected();
      if (outcome_) error = outcome_->text();
    }
    auto entry = history::HistoryEntry::create(in_.profile, in_.database, in_.sql, elapsed, rows, affected,
                                               std::move(error), std::string(kEditorOrigin));
    if (in_.history_batch) {
      in_.history_batch->record_later(std::move(entry), in_.profile.driver);
    } else {
      in_.history->record(std::move(entry), in_.profile.driver);
    }
  }
  final_ = outcome_ ? Status(*outcome_) : Status();
  return *final_;
}

}  // namespace tavix_core::driver
