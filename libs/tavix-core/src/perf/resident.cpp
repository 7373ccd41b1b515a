/*
 * Passes the platform layer's resident byte count through unchanged.
 */
#include "tavix/perf/resident.hpp"

#include "tavix/platform/os.hpp"

namespace tavix_core::perf {

std::uint64_t resident_bytes() { return platform::resident_bytes(); }

}  // namespace tavix_core::perf
