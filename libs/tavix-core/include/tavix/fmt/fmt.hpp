#pragma once
// Counts, sizes and durations as the short texts the views show. Pure
// functions; they never fail. Fixed decimals are correctly rounded from the
// double's exact value, ties to the even digit (1.25 -> "1.2", 2.5 -> "2").

#include <chrono>
#include <cstdint>
#include <string>

namespace tavix_core::fmt {

/// Digit grouping with ",": 0 -> "0", 1234567 -> "1,234,567".
std::string count(std::uint64_t n);

/// `count` below 10000, else one decimal and K, M or B, the unit chosen from
/// the value before rounding: 10000 -> "10.0K", 1500000 -> "1.5M",
/// 999999 -> "1000.0K".
std::string compact(std::uint64_t n);

/// A size in steps of 1024 up to TB: 1023 -> "1023 B", 1280 -> "1.2 KB",
/// 102400 -> "100 KB" (no decimal from 100 up), max -> "16777216 TB".
std::string bytes(std::uint64_t n);

/// A duration given as whole seconds and nanoseconds below one second:
/// "999 µs", "12 ms", "1.50 s", "1m 05s" (no hour unit: "60m 00s").
std::string duration(std::uint64_t seconds, std::uint32_t nanoseconds);

/// The same for a chrono duration (negative counts as zero).
template <class Rep, class Period>
std::string duration(std::chrono::duration<Rep, Period> d) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  if (ns < 0) ns = 0;
  return duration(static_cast<std::uint64_t>(ns / 1000000000), static_cast<std::uint32_t>(ns % 1000000000));
}

}  // namespace tavix_core::fmt
