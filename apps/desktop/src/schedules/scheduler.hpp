#pragma once
// The in-app backup scheduler.

#include <QObject>

#include <memory>

#include "tavix/config/connection_store.hpp"

namespace tavix::schedules {

/// Starts the loop that runs due backup schedules while `owner` lives,
/// unless TAVIX_NO_SCHEDULER is present (any value). Returns whether it
/// started. The loop has no schedules to run yet.
bool start_scheduler(std::shared_ptr<tavix_core::config::ConnectionStore> store, QObject* owner);

}  // namespace tavix::schedules
