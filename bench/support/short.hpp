#pragma once
// The short mode of every benchmark (TAVIX_BENCH_SHORT=1, as CI runs them):
// few rounds and small inputs, the same figure and ratio lines. It shows
// that a benchmark still builds and runs; its figures mean little.

#include <cstdlib>
#include <cstring>

namespace bench_short {

/// Whether TAVIX_BENCH_SHORT is "1".
inline bool on() {
  static const bool value = [] {
    const char* v = std::getenv("TAVIX_BENCH_SHORT");
    return v && std::strcmp(v, "1") == 0;
  }();
  return value;
}

/// `full` normally, `brief` in the short mode.
template <class T>
T pick(T full, T brief) {
  return on() ? brief : full;
}

}  // namespace bench_short
