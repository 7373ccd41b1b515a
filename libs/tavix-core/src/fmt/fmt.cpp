/*
 * Turns counts, byte sizes and durations into short text for people. Each function picks its unit
 * from the size of the input and returns a new string, with no shared state. Small values given to
 * compact go through count, so they keep all their digits.
 */
#include "tavix/fmt/fmt.hpp"

#include <charconv>

#include <fmt/format.h>

namespace tavix_core::fmt {

std::string count(std::uint64_t n) {
  char digits[24];
  // A 64-bit count has at most 20 digits, so this conversion cannot run out of room.
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const auto size = static_cast<std::size_t>(end - digits);
  std::string out;
  out.reserve(size + size / 3);
  for (std::size_t i = 0; i < size; ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one with six left
    // and one with three, giving 1,234,567.
    if (i > 0 && (size - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string compact(std::uint64_t n) {
  if (n < 10000) return count(n);
  // One decimal of the quotient, rounded as printf's "%.1f" rounds the
  // double; lists of many tables make one per row.
  // Below a billion the quotient is exact enough that only a decimal tie
  // needs the double's own rounding.
  if (n < 1000000000) {
    const std::uint64_t step = n < 1000000 ? 100 : 100000;
    const std::uint64_t rest = n % step;
    // 12345 has step 100 and rest 45, so tenths is 123 and the text is 12.3K; 12350 has rest 50, a
    // tie, and falls through to the double.
    if (rest != step / 2) {
      const std::uint64_t tenths = n / step + (rest > step / 2 ? 1 : 0);
      char text[24];
      char* end = std::to_chars(text, text + 20, tenths / 10).ptr;
      *end++ = '.';
      *end++ = static_cast<char>('0' + tenths % 10);
      *end++ = n < 1000000 ? 'K' : 'M';
      return std::string(text, end);
    }
  }
  const double x = static_cast<double>(n);
  double value = x / 1000000000;
  char unit = 'B';
  if (n < 1000000) {
    value = x / 1000;
    unit = 'K';
  } else if (n < 1000000000) {
    value = x / 1000000;
    unit = 'M';
  }
  char text[40];
  char* end = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 1).ptr;
  *end++ = unit;
  return std::string(text, end);
}

std::string bytes(std::uint64_t n) {
  // The leading colons reach the fmt library; a bare fmt here would name this namespace.
  if (n < 1024) return ::fmt::format("{} B", n);
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double x = static_cast<double>(n) / 1024;
  std::size_t unit = 0;
  // Stops at the last unit, so larger sizes just become bigger TB figures.
  while (x >= 1024 && unit + 1 < std::size(kUnits)) {
    x /= 1024;
    ++unit;
  }
  if (x >= 100) return ::fmt::format("{:.0f} {}", x, kUnits[unit]);
  return ::fmt::format("{:.1f} {}", x, kUnits[unit]);
}

std::string duration(std::uint64_t seconds, std::uint32_t nanoseconds) {
  double ms = (static_cast<double>(nanoseconds) / 1e9 + static_cast<double>(seconds)) * 1000;
  if (!(ms >= 1)) return ::fmt::format("{:.0f} µs", ms * 1000);
  if (ms < 1000) return ::fmt::format("{:.0f} ms", ms);
  if (ms < 60000) return ::fmt::format("{:.2f} s", ms / 1000);
  // Whole minutes and seconds are cut, not rounded: 125900 ms gives 2m 05s.
  auto minutes = static_cast<std::uint64_t>(ms / 60000);
  auto secs = static_cast<std::uint64_t>(ms / 1000) % 60;
  return ::fmt::format("{}m {:02}s", minutes, secs);
}

}  // namespace tavix_core::fmt
