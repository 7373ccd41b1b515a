#pragma once
// How many threads a job split into parts runs on.

#include <algorithm>
#include <cstddef>
#include <thread>

namespace tavix_core {

/// The machine's cores, at least 1 and at most `most`.
inline std::size_t work_threads(std::size_t most = 4) {
  return std::min<std::size_t>(most, std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace tavix_core
