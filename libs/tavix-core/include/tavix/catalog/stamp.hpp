#pragma once
// A number that tells one catalog value from every other in the process, so
// that data derived from a catalog (completion's lookup tables) can be kept
// beside it and found again without comparing contents.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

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

/// Data derived from one catalog value (completion's lookup tables), kept
/// beside it and released with it. A copy or move starts empty, and so does
/// the source of a move (its contents change). Any thread.
class CatalogDerived {
 public:
  CatalogDerived() = default;
  CatalogDerived(const CatalogDerived&) {}
  CatalogDerived(CatalogDerived&& from) noexcept { from.clear(); }
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): empties, as a copy does
  CatalogDerived& operator=(const CatalogDerived&) {
    clear();
    return *this;
  }
  CatalogDerived& operator=(CatalogDerived&& from) noexcept {
    clear();
    from.clear();
    return *this;
  }
  ~CatalogDerived() = default;

  /// Keeps what `make(kept)` returns in place of what is kept (null at
  /// first) and returns it; `make` runs under the slot's lock.
  template <class Make>
  std::shared_ptr<const void> update(Make make) const {
    std::lock_guard lock(mutex_);
    data_ = make(std::as_const(data_));
    return data_;
  }

 private:
  void clear() noexcept {
    std::lock_guard lock(mutex_);
    data_.reset();
  }

  mutable std::mutex mutex_;
  mutable std::shared_ptr<const void> data_;
};

}  // namespace tavix_core
