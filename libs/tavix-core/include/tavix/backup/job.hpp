#pragma once
// Backup and restore jobs: the shared progress record that runs write and
// views poll, stop requests, and the process-wide job list.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/backup/types.hpp"
#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/runtime/cancel_token.hpp"

namespace tavix_core::backup::job {

/// Backup or restore. JSON "backup", "restore".
enum class JobKind : std::uint8_t { Backup = 0, Restore = 1 };
/// A run's state; every member but Running is final. JSON the lower-case names.
enum class RunStatus : std::uint8_t { Running = 0, Succeeded = 1, Failed = 2, Cancelled = 3, Interrupted = 4 };

json::Value to_json(JobKind k);
json::Value to_json(RunStatus s);
/// Exactly the member texts (case-sensitive); anything else fails.
Result<JobKind> job_kind_from_json(const json::Value& v);
Result<RunStatus> run_status_from_json(const json::Value& v);

enum class LogLevel : std::uint8_t { Info = 0, Warning = 1, Error = 2 };
enum class ActivityKind : std::uint8_t { Ddl = 0, Data = 1, Index = 2 };

using Clock = std::chrono::steady_clock;
/// The monotonic clock every job reads; tests may replace it (process-wide).
using ClockFn = Clock::time_point (*)();
void set_clock(ClockFn fn);
Clock::time_point now();

struct LogLine {
  std::string text;
  Clock::duration elapsed{};  // since the job's state was created; never negative
  LogLevel level = LogLevel::Info;
};

/// One item of a dump or load in flight.
struct Activity {
  std::optional<std::uint64_t> chunk;
  std::string schema;
  std::string table;
  Clock::time_point since;
  ActivityKind kind = ActivityKind::Data;
};

/// Most log lines a job keeps; older ones are dropped.
inline constexpr std::size_t kLogCap = 3000;
/// The phase a new job starts in.
inline constexpr std::string_view kStartingPhase = "Starting\u2026";

/// All progress of one job. Plain value (a snapshot is a deep copy).
struct JobState {
  std::string phase{kStartingPhase};
  std::optional<double> percent;
  std::optional<double> rows_done, rows_total;
  std::optional<double> bytes_done, bytes_total;
  std::optional<std::uint64_t> written;
  std::optional<double> bytes_per_sec, rows_per_sec;
  std::optional<std::uint64_t> tables_done, tables_total;
  std::optional<std::uint32_t> threads;
  std::vector<Activity> activity;
  std::deque<LogLine> log;
  std::string run_id;
  std::vector<types::TableCheck> checks;
  std::deque<std::pair<Clock::time_point, double>> samples;
  std::string sample_phase;
  std::optional<std::string> error;
  std::optional<std::string> notice;
  std::optional<std::string> path;
  std::optional<std::string> log_path;
  std::string backend;  // "mysqlsh" or "native"; empty until set
  Clock::time_point started = now();
  std::optional<Clock::time_point> finished;
  RunStatus status = RunStatus::Running;

  /// Appends a line; beyond kLogCap lines the oldest go.
  void push_log(LogLevel level, std::string text);
  /// Replaces the phase when it differs; logs nothing.
  void set_phase(std::string_view text);
  /// Stores the percent clamped to 0..100 and feeds the estimate's samples.
  void set_percent(double p);
  /// Time left from the samples of the current phase; none while unknown,
  /// after the job ended, or at 30 days and more.
  std::optional<Clock::duration> eta() const;
};

/// One backup or restore run, always held by a shared pointer. Any thread.
class Job : public std::enable_shared_from_this<Job> {
 public:
  /// A new job with a fresh UUID and a new state.
  static std::shared_ptr<Job> create(JobKind kind, std::string title);

  const std::string& id() const { return id_; }
  JobKind kind() const { return kind_; }
  const std::string& title() const { return title_; }

  void log(LogLevel level, std::string text);
  /// Logs the text as Info, then makes it the phase when it differs.
  void phase(std::string text);
  /// Runs `fn` on the state under the lock.
  void update(const std::function<void(JobState&)>& fn);
  /// Sets the stop flag; the first call moves the phase to "Stopping…" and
  /// logs "Stop requested". Wakes every waiter of `cancelled`.
  void cancel();
  bool is_cancelled() const { return cancel_flag_.load(std::memory_order_acquire); }
  /// Completes once the stop flag is set (at once when it is). Cancellable.
  asio::awaitable<void> cancelled() const;
  /// Ends the job: status, finish time, phase label, the error logged and kept.
  void finish(RunStatus status, std::optional<std::string> error);
  bool is_running() const;
  JobState snapshot() const;
  /// The same with only the newest `log_lines` lines of the log, and the
  /// number of lines the job holds.
  std::pair<JobState, std::size_t> snapshot(std::size_t log_lines) const;
  /// Starts at 1; raised by one after every change of the state.
  std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

  /// Writes under the lock and raises the revision afterwards (for helpers
  /// that change several fields at once).
  template <class F>
  void with_state(F&& fn) {
    {
      std::lock_guard lock(mutex_);
      fn(state_);
    }
    revision_.fetch_add(1, std::memory_order_acq_rel);
  }

  Job(JobKind kind, std::string title);

 private:
  friend void register_job(std::shared_ptr<Job> job);

  std::string id_;
  JobKind kind_;
  std::string title_;
  mutable std::mutex mutex_;
  JobState state_;
  std::atomic<bool> cancel_flag_{false};
  CancelToken wake_;
  std::atomic<std::uint64_t> revision_{1};
};

/// Waits `duration` or until the job is stopped; true only when the whole
/// duration elapsed.
asio::awaitable<bool> sleep_or_cancel(Duration duration, std::shared_ptr<Job> job);

/// The jobs of this process, in registration order.
std::vector<std::shared_ptr<Job>> jobs();
/// Drops finished jobs older than 6 hours (and finished ones without a finish
/// time), then appends the job.
void register_job(std::shared_ptr<Job> job);

}  // namespace tavix_core::backup::job

namespace tavix_core::backup {
using job::jobs;
}
