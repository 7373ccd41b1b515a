#pragma once
// The UI thread's clock, timers and queue as one seam: Qt's timers and event
// loop in the application, manual ticks in tests.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavix::ui {

using Instant = std::chrono::steady_clock::time_point;

/// A running timer loop; dropping it stops the loop.
class Loop {
 public:
  virtual ~Loop() = default;
};

class Foreground {
 public:
  virtual ~Foreground() = default;
  /// The monotonic clock.
  virtual Instant now() const = 0;
  /// Calls `tick` on the UI thread every `period` until it returns false or
  /// the returned loop is dropped.
  virtual std::unique_ptr<Loop> every(std::chrono::milliseconds period, std::function<bool()> tick) = 0;
  /// Runs `fn` on the UI thread later. Any thread.
  virtual void post(std::function<void()> fn) = 0;
  /// Runs `job` on a background thread (sorting, searching), never on the
  /// UI thread; it comes back through `post`.
  virtual void background(std::function<void()> job) = 0;
};

/// Ticks and posted work run when a test says so. `post` may be called from
/// any thread; everything else from the test's thread.
class ManualForeground final : public Foreground {
 public:
  Instant now() const override { return now_; }
  std::unique_ptr<Loop> every(std::chrono::milliseconds period, std::function<bool()> tick) override;
  void post(std::function<void()> fn) override;
  /// Queues the job until `run_background`.
  void background(std::function<void()> job) override;

  /// Runs the queued background jobs, last first when `newest_first`;
  /// returns how many ran.
  std::size_t run_background(bool newest_first = false);
  /// Background jobs waiting.
  std::size_t background_jobs() const { return jobs_.size(); }
  /// Moves the clock forward without running anything.
  void advance(std::chrono::milliseconds by) { now_ += by; }
  /// Moves the clock by `by` and runs every loop that fell due, in start order.
  void tick(std::chrono::milliseconds by = std::chrono::milliseconds(16));
  /// Runs the work posted so far; returns how many ran.
  std::size_t drain();
  /// Waits up to `limit` for posted work, then drains it; false on timeout.
  bool wait_posted(std::chrono::milliseconds limit);
  /// Loops still running.
  std::size_t loops() const;

 private:
  struct Entry {
    std::chrono::milliseconds period;
    Instant next;
    std::function<bool()> tick;
    bool live = true;
  };
  class Handle;
  Instant now_{};
  std::vector<std::shared_ptr<Entry>> entries_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace tavix::ui
