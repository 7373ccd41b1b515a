// ResultSet::search and ResultSet::sort_order.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tavix/result/result_set.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"

namespace tavix_core {

namespace {

constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(chars::lower(static_cast<char>(i)));
  return t;
}();

// Finds the lower-case needle in bytes whose A-Z are folded to lower case:
// memchr for each case of the first byte, then a folded compare.
class FoldedScanner {
 public:
  FoldedScanner(std::string_view hay, std::string_view needle) : hay_(hay), needle_(needle) {
    first_ = static_cast<unsigned char>(needle_[0]);
    upper_ = static_cast<unsigned char>(chars::upper(static_cast<char>(first_)));
    next_first_ = find_byte(first_, 0);
    next_upper_ = upper_ == first_ ? kNone : find_byte(upper_, 0);
  }

  /// Offset of the next match at or after `from`, or npos.
  std::size_t next(std::size_t from) {
    const std::size_t n = needle_.size();
    const auto* rest = reinterpret_cast<const unsigned char*>(needle_.data()) + 1;
    for (;;) {
      if (next_first_ < from) next_first_ = find_byte(first_, from);
      if (next_upper_ < from) next_upper_ = find_byte(upper_, from);
      const std::size_t p = std::min(next_first_, next_upper_);
      if (p == kNone || p + n > hay_.size()) return std::string_view::npos;
      const auto* at = reinterpret_cast<const unsigned char*>(hay_.data()) + p + 1;
      std::size_t i = 0;
      while (i + 1 < n && kFold[at[i]] == rest[i]) ++i;
      if (i + 1 == n) return p;
      from = p + 1;
    }
  }

 private:
  static constexpr std::size_t kNone = std::string_view::npos;

  std::size_t find_byte(unsigned char b, std::size_t from) const {
    if (from >= hay_.size()) return kNone;
    const void* p = std::memchr(hay_.data() + from, b, hay_.size() - from);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - hay_.data()) : kNone;
  }

  std::string_view hay_;
  std::string_view needle_;
  unsigned char first_ = 0;
  unsigned char upper_ = 0;
  std::size_t next_first_ = kNone;
  std::size_t next_upper_ = kNone;
};

// Returns freed sort and search scratch to the system: after a large
// pass the heap holds it as free pages.
void give_back(std::size_t rows) {
#if defined(__GLIBC__)
  if (rows >= (1U << 16)) malloc_trim(0);
#else
  (void)rows;
#endif
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool contains_folded(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  if (hay.size() < needle.size()) return false;
  return FoldedScanner(hay, needle).next(0) != std::string_view::npos;
}

}  // namespace

std::vector<std::uint32_t> ResultSet::search(std::string_view needle,
                                             const std::optional<std::vector<std::uint32_t>>& order,
                                             const std::atomic<bool>* stop) const {
  std::uint32_t tick = 0;
  auto stopped = [&] { return stop && (++tick & 4095) == 0 && stop->load(std::memory_order_relaxed); };
  auto stopped_now = [&] { return stop && stop->load(std::memory_order_relaxed); };
  const std::string lowered = chars::unicode_lower(needle);
  std::shared_lock lock(rows_mutex_);
  const auto& cols = rows_.cols_;
  const std::uint64_t n = rows_.count_;
  std::vector<std::uint32_t> out;
  if (!is_ascii(needle)) {
    // Both sides under the same folding, so "É" finds "É" and "é".
    const std::string folded = chars::unicode_fold(needle);
    // An ASCII cell folds to ASCII: it cannot hold a folded non-ASCII needle.
    const bool wide_needle = !is_ascii(folded);
    auto row_matches = [&](std::uint32_t row) {
      for (const auto& col : cols) {
        if (col.is_null(row)) continue;
        const std::string_view v = col.value(row);
        if (wide_needle && is_ascii(v)) continue;
        if (v.find(folded) != std::string_view::npos || chars::unicode_fold(v).find(folded) != std::string::npos)
          return true;
      }
      return false;
    };
    if (order) {
      for (std::uint32_t row : *order) {
        if (stopped()) break;
        if (row < n && row_matches(row)) out.push_back(row);
      }
    } else {
      for (std::uint64_t r = 0; r < n; ++r) {
        if (stopped()) break;
        if (row_matches(static_cast<std::uint32_t>(r))) out.push_back(static_cast<std::uint32_t>(r));
      }
    }
    return out;
  }
  if (order) {
    for (std::uint32_t row : *order) {
      if (stopped()) break;
      if (row >= n) continue;
      for (const auto& col : cols) {
        if (!col.is_null(row) && contains_folded(col.value(row), lowered)) {
          out.push_back(row);
          break;
        }
      }
    }
    return out;
  }
  std::vector<std::uint8_t> matched(n, 0);
  for (const auto& col : cols) {
    if (stopped_now()) return out;
    if (lowered.empty()) {
      col.scan(n, [&](std::uint64_t r, bool is_null, std::string_view) { matched[r] |= !is_null; });
    } else {
      col.for_each_match(
          n, lowered.size(), [&](std::string_view bytes) { return FoldedScanner(bytes, lowered); },
          [&](std::uint64_t r) { matched[r] = 1; });
    }
  }
  for (std::uint64_t r = 0; r < n; ++r) {
    if (matched[r]) out.push_back(static_cast<std::uint32_t>(r));
  }
  matched = {};
  out.shrink_to_fit();
  give_back(n);
  return out;
}

namespace {

// Numeric sort key. Rows without a number rank below every number, and NaN
// above +inf, as PostgreSQL orders it: a total order, so the sort is defined.
// Plain decimal literals of integer and decimal columns also keep their
// digits (sign, integer part without leading zeros, fraction without
// trailing zeros), so values past 2^53 or with many digits compare exactly.
struct NumberKey {
  double value;
  std::uint32_t row;
  std::uint8_t rank;  // 0 no number, 1 number, 2 NaN
  bool exact = false;
  bool negative = false;
  std::string_view whole, fraction, bytes;
};

// The compact key when every number of the column is a plain literal of at
// most 38 digits at a common scale: one 128-bit integer.
struct WideKey {
  __int128 value;
  std::uint32_t row;
  std::uint8_t rank;
};

bool wide_less(const WideKey& a, const WideKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  return a.rank == 1 && a.value < b.value;
}

// Reads an optional sign, digits and an optional fraction; nothing else.
bool exact_digits(std::string_view s, NumberKey& k) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const std::size_t int_from = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::string_view whole = s.substr(int_from, i - int_from);
  std::string_view fraction;
  if (i < s.size() && s[i] == '.') {
    const std::size_t from = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fraction = s.substr(from, i - from);
  }
  if (i != s.size() || (whole.empty() && fraction.empty())) return false;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  k.exact = true;
  k.negative = negative && !(whole.empty() && fraction.empty());  // -0 is 0
  k.whole = whole;
  k.fraction = fraction;
  return true;
}

int magnitude_cmp(const NumberKey& a, const NumberKey& b) {
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
  if (int c = a.whole.compare(b.whole)) return c < 0 ? -1 : 1;
  if (int c = a.fraction.compare(b.fraction)) return c < 0 ? -1 : 1;
  return 0;
}

bool number_less(const NumberKey& a, const NumberKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.rank != 1) return false;
  if (a.exact && b.exact) {
    if (a.negative != b.negative) return a.negative;
    const int m = magnitude_cmp(a, b);
    return a.negative ? m > 0 : m < 0;
  }
  return a.value < b.value;
}

// Below this many keys one thread sorts; above it the parts are sorted on
// threads of their own and merged.
constexpr std::size_t kParallelFrom = 1U << 16;

/// std::stable_sort's order under the three-way `cmp`: the parts sorted on
/// up to four threads, equal keys by row (the keys start in row order), and
/// merged (std::merge takes from the earlier part on ties). The threads
/// allocate nothing: memory a thread frees stays in its arena, out of
/// malloc_trim's reach.
template <class Key, class Cmp>
void stable_sort_parallel(std::vector<Key>& keys, Cmp cmp) {
  auto less = [&](const Key& a, const Key& b) { return cmp(a, b) < 0; };
  const std::size_t n = keys.size();
  const std::size_t threads = std::min<std::size_t>(4, std::max(1U, std::thread::hardware_concurrency()));
  if (n < kParallelFrom || threads < 2) {
    std::stable_sort(keys.begin(), keys.end(), less);
    return;
  }
  auto by_row = [&](const Key& a, const Key& b) {
    const int c = cmp(a, b);
    return c < 0 || (c == 0 && a.row < b.row);
  };
  std::vector<Key> scratch(n);
  std::vector<std::size_t> cut(threads + 1);
  for (std::size_t t = 0; t <= threads; ++t) cut[t] = n * t / threads;
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t)
      pool.emplace_back([&, t] { std::sort(keys.begin() + cut[t], keys.begin() + cut[t + 1], by_row); });
    std::sort(keys.begin(), keys.begin() + cut[1], by_row);
  }
  Key* from = keys.data();
  Key* to = scratch.data();
  for (std::size_t width = 1; width < threads; width *= 2) {
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; t += 2 * width) {
      const std::size_t a = cut[t], m = cut[std::min(t + width, threads)], b = cut[std::min(t + 2 * width, threads)];
      pool.emplace_back([=] { std::merge(from + a, from + m, from + m, from + b, to + a, less); });
    }
    pool.clear();
    std::swap(from, to);
  }
  if (from != keys.data()) keys.swap(scratch);
}

template <class Key, class Cmp>
std::vector<std::uint32_t> sorted_rows(std::vector<Key>& keys, bool ascending, Cmp cmp) {
  if (ascending) {
    stable_sort_parallel(keys, cmp);
  } else {
    stable_sort_parallel(keys, [&](const Key& a, const Key& b) { return cmp(b, a); });
  }
  std::vector<std::uint32_t> out(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) out[i] = keys[i].row;
  return out;
}

/// A three-way compare from a less-than.
template <class Key, bool (*Less)(const Key&, const Key&)>
int three_way(const Key& a, const Key& b) {
  return Less(a, b) ? -1 : Less(b, a) ? 1 : 0;
}

// Numbers beyond the radix key: 128-bit integers when every number is a
// plain literal of at most 38 digits, else exact digits where both sides
// have them and floats otherwise.
std::vector<std::uint32_t> sort_numbers(const ColumnData& data, std::uint32_t n, bool ascending) {
  std::vector<NumberKey> keys(n);
  bool all_exact = true;
  std::size_t max_whole = 0, scale = 0;
  data.scan(n, [&](std::uint64_t r, bool is_null, std::string_view bytes) {
    auto& k = keys[r];
    k.row = static_cast<std::uint32_t>(r);
    k.value = 0;
    k.rank = 0;
    k.bytes = bytes;
    if (is_null) return;
    if (exact_digits(bytes, k)) {
      k.rank = 1;
      max_whole = std::max(max_whole, k.whole.size());
      scale = std::max(scale, k.fraction.size());
      return;
    }
    if (const auto v = numeric_key(bytes)) {
      k.value = *v;
      k.rank = std::isnan(*v) ? 2 : 1;
      if (k.rank == 1) all_exact = false;  // an exponent or infinity
    }
  });
  if (all_exact && max_whole + scale <= 38) {
    std::vector<WideKey> wide(n);
    for (std::uint32_t r = 0; r < n; ++r) {
      const NumberKey& k = keys[r];
      __int128 v = 0;
      if (k.rank == 1) {
        for (char c : k.whole) v = v * 10 + (c - '0');
        for (std::size_t i = 0; i < scale; ++i) v = v * 10 + (i < k.fraction.size() ? k.fraction[i] - '0' : 0);
        if (k.negative) v = -v;
      }
      wide[r] = WideKey{v, r, k.rank};
    }
    keys = {};
    return sorted_rows(wide, ascending,
                       [](const WideKey& a, const WideKey& b) { return three_way<WideKey, wide_less>(a, b); });
  }
  // Mixed literals: exact digits where both sides have them, else floats.
  for (auto& k : keys)
    if (k.exact) k.value = numeric_key(k.bytes).value_or(0);
  return sorted_rows(keys, ascending,
                     [](const NumberKey& a, const NumberKey& b) { return three_way<NumberKey, number_less>(a, b); });
}

// An unsigned key whose order is the rows' order; a LSD radix sort keeps
// equal keys in row order, as the stable sort does.
struct RadixKey {
  std::uint64_t key;
  std::uint32_t row;
};

std::vector<std::uint32_t> radix_rows(std::vector<RadixKey>& keys, bool ascending) {
  const std::size_t n = keys.size();
  std::vector<std::uint32_t> out(n);
  if (n == 0) return out;
  std::uint64_t lo = keys[0].key, hi = lo;
  for (const auto& k : keys) lo = std::min(lo, k.key), hi = std::max(hi, k.key);
  // Descending: the distance from the top, so ties still keep row order.
  for (auto& k : keys) k.key = ascending ? k.key - lo : hi - k.key;
  constexpr int kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  int passes = 0;
  for (std::uint64_t range = hi - lo; range; range >>= kBits) ++passes;
  std::vector<RadixKey> scratch(passes > 0 ? n : 0);
  RadixKey* from = keys.data();
  RadixKey* to = scratch.data();
  std::vector<std::uint32_t> count(kBuckets);
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = pass * kBits;
    std::fill(count.begin(), count.end(), 0U);
    for (std::size_t i = 0; i < n; ++i) ++count[(from[i].key >> shift) & (kBuckets - 1)];
    std::uint32_t sum = 0;
    for (auto& c : count) {
      const std::uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i].key >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = from[i].row;
  return out;
}

// The radix key of a column whose numbers are all plain literals of at most
// 18 digits at a common scale (rank in the top two bits, then the value
// biased to unsigned), or nothing when one is not.
std::optional<std::vector<RadixKey>> small_exact_keys(const ColumnData& data, std::uint32_t n) {
  struct Parsed {
    std::int64_t digits;
    std::uint8_t scale;
    std::uint8_t rank;
  };
  std::vector<Parsed> parsed(n);
  bool fits = true;
  std::size_t max_whole = 0, scale = 0;
  data.scan(n, [&](std::uint64_t r, bool is_null, std::string_view bytes) {
    auto& p = parsed[r];
    p = {0, 0, 0};
    if (is_null || !fits) return;
    NumberKey k{};
    if (exact_digits(bytes, k)) {
      if (k.whole.size() + k.fraction.size() > 18) {
        fits = false;
        return;
      }
      std::int64_t v = 0;
      for (char c : k.whole) v = v * 10 + (c - '0');
      for (char c : k.fraction) v = v * 10 + (c - '0');
      p = {k.negative ? -v : v, static_cast<std::uint8_t>(k.fraction.size()), 1};
      max_whole = std::max(max_whole, k.whole.size());
      scale = std::max(scale, k.fraction.size());
      return;
    }
    if (const auto v = numeric_key(bytes)) {
      if (!std::isnan(*v)) fits = false;  // an exponent or infinity
      p.rank = 2;
    }
  });
  if (!fits || max_whole + scale > 18) return std::nullopt;
  std::array<std::int64_t, 19> pow10{};
  pow10[0] = 1;
  for (std::size_t i = 1; i < pow10.size(); ++i) pow10[i] = pow10[i - 1] * 10;
  constexpr std::uint64_t kBias = std::uint64_t{1} << 61;  // |value| < 10^18 < 2^60
  std::vector<RadixKey> keys(n);
  for (std::uint32_t r = 0; r < n; ++r) {
    const Parsed& p = parsed[r];
    std::uint64_t key = static_cast<std::uint64_t>(p.rank) << 62;
    if (p.rank == 1) key |= static_cast<std::uint64_t>(p.digits * pow10[scale - p.scale]) + kBias;
    keys[r] = {key, r};
  }
  return keys;
}

// The radix key of a float column: no number, then the numbers (negative
// zero as zero), then NaN.
std::vector<RadixKey> float_keys(const ColumnData& data, std::uint32_t n) {
  std::vector<RadixKey> keys(n);
  data.scan(n, [&](std::uint64_t r, bool is_null, std::string_view bytes) {
    std::uint64_t key = 0;
    if (!is_null) {
      if (const auto v = numeric_key(bytes)) {
        if (std::isnan(*v)) {
          key = ~std::uint64_t{0};
        } else {
          const double d = *v == 0 ? 0.0 : *v;
          std::uint64_t bits = 0;
          std::memcpy(&bits, &d, sizeof bits);
          key = bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
        }
      }
    }
    keys[r] = {key, static_cast<std::uint32_t>(r)};
  });
  return keys;
}

// A text key: the first eight bytes big-endian (zero padded), which orders
// as the bytes do wherever it differs, and the bytes for the rest.
struct PrefixKey {
  std::uint64_t prefix;
  const char* data;
  std::uint32_t size;
  std::uint32_t row;
};

std::uint64_t prefix_of(std::string_view s) {
  std::uint64_t p = 0;
  const std::size_t k = std::min<std::size_t>(8, s.size());
  for (std::size_t i = 0; i < k; ++i) p |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (56 - 8 * i);
  return p;
}

int prefix_cmp(const PrefixKey& a, const PrefixKey& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  // Equal prefixes: the bytes both have of the first eight are equal.
  const std::uint32_t skip = std::min<std::uint32_t>({8, a.size, b.size});
  const int c = std::string_view(a.data + skip, a.size - skip).compare(std::string_view(b.data + skip, b.size - skip));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::vector<std::uint32_t> ResultSet::sort_order(std::size_t col, bool ascending) const {
  std::shared_lock lock(rows_mutex_);
  const auto n = static_cast<std::uint32_t>(rows_.count_);
  if (col >= rows_.cols_.size()) {
    std::vector<std::uint32_t> identity(n);
    std::iota(identity.begin(), identity.end(), 0U);
    return identity;
  }
  const ColumnData& data = rows_.cols_[col];
  std::vector<std::uint32_t> out;
  const std::uint8_t kind = columns_[col].kind;
  if (kind == kKindFloat) {
    auto keys = float_keys(data, n);
    out = radix_rows(keys, ascending);
  } else if (is_numeric_kind(kind)) {
    if (auto small = small_exact_keys(data, n)) {
      out = radix_rows(*small, ascending);
    } else {
      out = sort_numbers(data, n, ascending);
    }
  } else {
    std::vector<std::uint32_t> nulls;
    std::vector<PrefixKey> keys;
    keys.reserve(n);
    data.scan(n, [&](std::uint64_t r, bool is_null, std::string_view bytes) {
      if (is_null) {
        nulls.push_back(static_cast<std::uint32_t>(r));
      } else {
        keys.push_back(
            {prefix_of(bytes), bytes.data(), static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(r)});
      }
    });
    // NULL ranks below every value: first ascending, last descending, in row order.
    // A lambda, not the function's address: the compare is inlined.
    auto values = sorted_rows(keys, ascending, [](const PrefixKey& a, const PrefixKey& b) { return prefix_cmp(a, b); });
    keys = {};
    if (ascending) {
      out = std::move(nulls);
      out.insert(out.end(), values.begin(), values.end());
    } else {
      out = std::move(values);
      out.insert(out.end(), nulls.begin(), nulls.end());
    }
  }
  give_back(n);
  return out;
}

}  // namespace tavix_core
