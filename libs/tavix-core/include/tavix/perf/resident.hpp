#pragma once
// The process's resident memory size, as the operating system counts it.

#include <cstdint>

namespace tavix_core::perf {

/// Resident bytes of this process: task_info's resident size on macOS,
/// /proc/self/statm elsewhere; 0 when the query fails. Any thread; allocates nothing.
std::uint64_t resident_bytes();

}  // namespace tavix_core::perf
