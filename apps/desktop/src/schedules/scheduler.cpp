#include "schedules/scheduler.hpp"

#include "app/env.hpp"

namespace tavix::schedules {

bool start_scheduler(std::shared_ptr<tavix_core::config::ConnectionStore>, QObject*) {
  return !app::env_present("TAVIX_NO_SCHEDULER");
}

}  // namespace tavix::schedules
