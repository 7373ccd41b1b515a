#pragma once
// Helpers of the backup tests: awaiting core work on the runtime and polling
// a running job.

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include "tavix/backup/job.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace backup_kit {

/// Runs `work` to its end and folds the runtime's error into the result.
template <class T>
tavix_core::Result<T> sync(asio::awaitable<tavix_core::Result<T>> work) {
  auto r = tavix_core::block_on(std::move(work));
  if (!r.ok()) return r.error();
  return std::move(r).value();
}

inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline bool has_log(const tavix_core::backup::job::JobState& s, std::string_view part) {
  for (const auto& l : s.log)
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace backup_kit
