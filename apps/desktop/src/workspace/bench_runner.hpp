#pragma once
// The workspace's grid benchmark: the query tab it runs in, one step per
// frame, the record at the end. Owned by the workspace.

#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "workspace/bench.hpp"

namespace tavix::app {

class Workspace;

/// Runs one benchmark at a time in a workspace's query tab. UI thread.
class BenchRunner {
 public:
  explicit BenchRunner(Workspace& workspace) : ws_(workspace) {}

  /// Starts the benchmark on a table ("db.table", or a table of the current
  /// database) with a row limit; nothing without an active connection.
  void start(std::string table, std::uint64_t rows);
  /// One step; whether the benchmark is still running.
  bool step();
  /// Drops the running benchmark and releases the latency hold.
  void stop();
  /// The running benchmark; none between runs.
  const std::optional<Bench>& current() const { return bench_; }
  /// The running benchmark's phase name, none without one.
  std::optional<std::string> phase() const;
  /// Runs one step at the window's next frame, rescheduling while the
  /// benchmark runs; stops once the workspace is gone.
  static void schedule_tick(QPointer<Workspace> workspace, QWindow* window);

  /// The benchmark's clock (tests set their own).
  std::function<Bench::Clock::time_point()> clock = [] { return Bench::Clock::now(); };
  /// Whether start schedules frame ticks (tests step by hand).
  bool ticks = true;

 private:
  Workspace& ws_;
  std::optional<Bench> bench_;
};

}  // namespace tavix::app
