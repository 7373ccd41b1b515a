#pragma once
// Fails the whole test program when a call does not return in time, so a
// read that blocks (a FIFO, a device) shows as a failure instead of a hang.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

template <class Fn>
auto within(std::chrono::seconds limit, Fn fn) {
  std::packaged_task<decltype(fn())()> task(std::move(fn));
  auto result = task.get_future();
  std::thread(std::move(task)).detach();
  if (result.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "watchdog: the call did not return within %lld s\n", static_cast<long long>(limit.count()));
    std::_Exit(3);
  }
  return result.get();
}
