#pragma once
// A number that tells one catalog value from every other in the process, so
// that data derived from a catalog (completion's lookup tables) can be kept
// beside it and found again without comparing contents.

#include <atomic>
#include <cstdint>

namespace tavix_core {

/// Unique per value: construction, copy, move and assignment each take a
/// fresh number, for the source of a move too (both hold other contents
/// afterwards); numbers are never reused. Any thread.
class CatalogStamp {
 public:
  CatalogStamp() : value_(next()) {}
  CatalogStamp(const CatalogStamp&) : value_(next()) {}
  CatalogStamp(CatalogStamp&& from) noexcept : value_(next()) { from.value_ = next(); }
  CatalogStamp& operator=(const CatalogStamp&) {
    value_ = next();
    return *this;
  }
  CatalogStamp& operator=(CatalogStamp&& from) noexcept {
    value_ = next();
    from.value_ = next();
    return *this;
  }
  ~CatalogStamp() = default;

  std::uint64_t value() const { return value_; }

 private:
  static std::uint64_t next() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  std::uint64_t value_;
};

}  // namespace tavix_core
