/*
 * Counts the processors the calling thread may run on, or failing that those online; 0 means that
 * neither is known.
 */
#include <sched.h>
#include <unistd.h>

#include "tavix/process/child.hpp"

namespace tavix_core::process {

unsigned processor_count() {
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

}  // namespace tavix_core::process
