#pragma once
// The in-app backup scheduler: while the workspace lives it looks for due
// schedules (10 s after it starts, then 30 s after the end of each pass) and
// runs them one after another, each announced and summed up in a toast; and
// `run_one`, the single run that "Run now" shares.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tavix/backup/schedule/store.hpp"
#include "tavix/config_store/connection_store.hpp"

namespace tavix::schedules {

/// Shows a toast in the window that asked for it (dropped when it is gone).
using Toast = std::function<void(const std::string&)>;

/// What tests change about the loop.
struct SchedulerOptions {
  std::chrono::milliseconds first{10'000};
  std::chrono::milliseconds every{30'000};
  /// The ids due now, on the blocking pool; by default `due_ids` at the local time.
  std::function<std::vector<std::string>()> due;
  /// Runs one due schedule, calling `done` when it is over; by default
  /// `run_one` with "app" and no force.
  std::function<void(const std::string& id, std::function<void()> done)> run;
  /// By default a toast in the owner's window.
  Toast toast;
};

/// Claims the schedule (on the blocking pool) and runs it through `execute`:
/// "Scheduled backup “{}” started.", then the outcome's summary. A refused
/// claim says "That schedule is already running." for a manual run and
/// nothing for the app's; a claim that fails shows its sentence for a manual
/// run and, for the app's, one "[tavix] " line on standard error per distinct
/// sentence. `guard` drops the continuations when it is gone; `done` runs
/// when the run is over (also after a refusal).
void run_one(const std::string& id, std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* guard,
             Toast toast, bool force, tavix_core::backup::schedule::RunBy by, std::function<void()> done = {});

/// Starts the loop while `owner` (the workspace) lives, unless
/// TAVIX_NO_SCHEDULER is present (any value). Returns whether it started.
bool start_scheduler(std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* owner);
/// The same with the loop's delays, due list, run and toast replaced; the
/// environment variable is not read.
void start_scheduler_with(std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* owner,
                          SchedulerOptions options);

}  // namespace tavix::schedules
