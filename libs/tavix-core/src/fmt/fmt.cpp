#include "tavix/fmt/fmt.hpp"

#include <fmt/format.h>

namespace tavix_core::fmt {

std::string count(std::uint64_t n) {
  std::string digits = ::fmt::format("{}", n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string compact(std::uint64_t n) {
  if (n < 10000) return count(n);
  double x = static_cast<double>(n);
  if (n < 1000000) return ::fmt::format("{:.1f}K", x / 1000);
  if (n < 1000000000) return ::fmt::format("{:.1f}M", x / 1000000);
  return ::fmt::format("{:.1f}B", x / 1000000000);
}

std::string bytes(std::uint64_t n) {
  if (n < 1024) return ::fmt::format("{} B", n);
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double x = static_cast<double>(n) / 1024;
  std::size_t unit = 0;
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
  auto minutes = static_cast<std::uint64_t>(ms / 60000);
  auto secs = static_cast<std::uint64_t>(ms / 1000) % 60;
  return ::fmt::format("{}m {:02}s", minutes, secs);
}

}  // namespace tavix_core::fmt
