#pragma once
// Drives a test's foreground while a query tab talks to a server: posted
// work, then one 16 ms tick, until a condition holds.

#include <chrono>
#include <thread>

#include "app/foreground.hpp"

namespace tavix::query::model {

template <class F>
bool pump_until(ui::ManualForeground& fg, F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    fg.drain();
    fg.tick();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace tavix::query::model
