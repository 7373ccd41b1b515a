#pragma once
// The observable state of one run of statements.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "tavix/result/result_set.hpp"
#include "tavix/runtime/notify.hpp"

namespace tavix_core {

/// One run of statements, shared between the task that runs it and the views
/// that poll it (the query tab every 16 ms). The run publishes each result set
/// the moment it is created, then ends the execution once with `finish`.
///
/// Threads: every member may be called from any thread, the UI thread
/// included; none waits on the network. `results` and `confirmation` have
/// their own reader-writer locks, held briefly and never two at a time.
/// `version` grows after each change (release): +1 per published result set,
/// +1 at the end. `done` is set before the last increment, so a poller that
/// reads the final version (acquire) also sees `done`.
class Execution {
 public:
  using Clock = std::chrono::steady_clock;

  /// A running execution: the next id of the process-wide counter (the first
  /// is 1; consoles and table browsing share it), started now, no results,
  /// version 0, no confirmation, neither done nor cancelled.
  static std::shared_ptr<Execution> create();

  Execution(const Execution&) = delete;
  Execution& operator=(const Execution&) = delete;

  std::uint64_t id() const { return id_; }
  /// Monotonic time of creation.
  Clock::time_point started() const { return started_; }

  /// Appends a result set (under the write lock), then adds 1 to version.
  /// The statement runner calls it as soon as the result set exists, before
  /// its rows arrive.
  void push(std::shared_ptr<ResultSet> result);

  /// A copy of the published result sets, in publishing order.
  std::vector<std::shared_ptr<ResultSet>> results() const;

  /// The result set a caller of one query reads: the last one with columns,
  /// else the last one; null before the first. A poller reads `done` first:
  /// a run seen as ended has every result set in.
  std::shared_ptr<ResultSet> main_result() const;

  /// A copy of the result sets published at `first` and after.
  std::vector<std::shared_ptr<ResultSet>> results_from(std::size_t first) const;
  /// The number of published result sets.
  std::size_t result_count() const;
  /// The change fingerprint: `version` plus every result set's version,
  /// read under the list's read lock without copying it.
  std::uint64_t fingerprint() const;

  /// The error text of the first result set, in list order, that has one.
  std::optional<std::string> error() const;

  /// The question at which the run stopped ("{question}\n\n{statement}").
  std::optional<std::string> needs_confirmation() const;
  /// Stores the confirmation question, replacing an earlier one. Run task only.
  void set_confirmation(std::string question);
  /// The index, in the run's statement list, of the statement the run
  /// stopped at for its confirmation; none when it did not stop there.
  std::optional<std::size_t> stopped_at() const;
  /// Records that index; called before `set_confirmation`. Run task only.
  void set_stopped_at(std::size_t index);
  /// The run's statement list when the run split its script again (the
  /// connection reads strings otherwise); `stopped_at` indexes it then.
  std::optional<std::vector<std::string>> statements() const;
  /// Records that list, before `set_stopped_at`. Run task only.
  void set_statements(std::vector<std::string> statements);

  /// Change counter (acquire load).
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }
  /// True once the run has ended (acquire load).
  bool done() const { return done_.load(std::memory_order_acquire); }
  /// True once the run was asked to stop.
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  /// Microseconds from `started` to the end of the run; 0 while running, then
  /// at least 1.
  std::uint64_t elapsed_us() const { return elapsed_us_.load(std::memory_order_relaxed); }

  /// Asks the run to stop: sets `cancelled` (never cleared) and gives
  /// `notify` one signal. True for the call that set the flag.
  bool cancel();

  /// The wake-up signal a statement runner waits on beside its statement to
  /// stop early. One permit: a signal given before the runner waits is kept,
  /// and its next wait returns at once.
  Notify& notify() { return notify_; }

  /// Work for a result set that has ended: its index in publishing order
  /// and the result set.
  using EndedFn = std::function<void(std::size_t, const std::shared_ptr<ResultSet>&)>;
  /// Sets that work; only before the run starts. It runs on the statement
  /// runner's thread, once per result set, in order, and only for the result
  /// sets handed on by `hand_ended` (so perhaps for none).
  void set_on_ended(EndedFn fn) { on_ended_ = std::move(fn); }
  /// Gives each result set published so far, all of which have ended, to
  /// the work set by `set_on_ended`, once each. Called by a runner with time
  /// to spare: MySQL's while its next statement is on the server. Run task
  /// only; cheap when there is no work.
  void hand_ended();

  /// Returns once the run has ended (at once when it has): for a task that
  /// waits for one run instead of polling `done`. Any number of waiters.
  asio::awaitable<void> wait_done();

  /// Ends the run: elapsed_us (at least 1), then done (release), then
  /// version + 1, then wakes wait_done. Only the first call counts. Called once by the run's owner
  /// (a console's run task, table browsing).
  void finish();

 private:
  Execution();

  const std::uint64_t id_;
  const Clock::time_point started_;

  mutable std::shared_mutex results_mutex_;
  std::vector<std::shared_ptr<ResultSet>> results_;

  mutable std::shared_mutex confirmation_mutex_;
  std::optional<std::string> confirmation_;
  std::optional<std::size_t> stopped_at_;               // under confirmation_mutex_
  std::optional<std::vector<std::string>> statements_;  // under confirmation_mutex_

  Notify notify_;
  Notify ended_;
  EndedFn on_ended_;
  std::size_t handed_ = 0;  // result sets given to on_ended_; run task only
  std::atomic<std::uint64_t> version_{0};
  std::atomic<std::uint64_t> elapsed_us_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finishing_{false};  // claimed by the first finish
};

}  // namespace tavix_core
