// ResultSet::search and ResultSet::sort_order.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "tavix/lib/threads.hpp"
#include "tavix/platform/os.hpp"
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
  if (rows >= (1U << 16)) platform::release_free_memory();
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

std::vector<std::uint64_t> ResultSet::search_marks(std::string_view needle,
                                                   std::optional<std::span<const std::uint32_t>> order,
                                                   const std::atomic<bool>* stop) const {
  std::uint32_t tick = 0;
  auto stopped = [&] { return stop && (++tick & 4095) == 0 && stop->load(std::memory_order_relaxed); };
  auto stopped_now = [&] { return stop && stop->load(std::memory_order_relaxed); };
  const std::string lowered = chars::unicode_lower(needle);
  std::shared_lock lock(rows_mutex_);
  const auto& cols = rows_.cols_;
  const std::uint64_t n = rows_.count_;
  const std::uint64_t candidates = order ? order->size() : n;
  std::vector<std::uint64_t> marks((candidates + 63) / 64, 0);
  auto mark = [&](std::uint64_t i) { marks[i / 64] |= std::uint64_t{1} << (i % 64); };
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
    for (std::uint64_t i = 0; i < candidates; ++i) {
      if (stopped()) break;
      const std::uint64_t row = order ? (*order)[i] : i;
      if (row < n && row_matches(static_cast<std::uint32_t>(row))) mark(i);
    }
    give_back(candidates);
    return marks;
  }
  if (order) {
    for (std::uint64_t i = 0; i < candidates; ++i) {
      if (stopped()) break;
      const std::uint32_t row = (*order)[i];
      if (row >= n) continue;
      for (const auto& col : cols) {
        if (!col.is_null(row) && contains_folded(col.value(row), lowered)) {
          mark(i);
          break;
        }
      }
    }
    give_back(candidates);
    return marks;
  }
  for (const auto& col : cols) {
    if (stopped_now()) return std::vector<std::uint64_t>(marks.size(), 0);
    if (lowered.empty()) {
      col.scan(n, [&](std::uint64_t r, bool is_null, std::string_view) {
        if (!is_null) mark(r);
      });
    } else {
      col.for_each_match(
          n, lowered.size(), [&](std::string_view bytes) { return FoldedScanner(bytes, lowered); }, mark);
    }
  }
  give_back(n);
  return marks;
}

std::vector<std::uint32_t> ResultSet::search(std::string_view needle,
                                             std::optional<std::span<const std::uint32_t>> order,
                                             const std::atomic<bool>* stop) const {
  return marked_rows(search_marks(needle, order, stop), order);
}

std::vector<std::uint32_t> ResultSet::marked_rows(std::span<const std::uint64_t> marks,
                                                  std::optional<std::span<const std::uint32_t>> order) {
  std::size_t hits = 0;
  for (std::uint64_t w : marks) hits += static_cast<std::size_t>(__builtin_popcountll(w));
  std::vector<std::uint32_t> out;
  out.reserve(hits);
  for (std::size_t i = 0; i < marks.size(); ++i)
    for (std::uint64_t w = marks[i]; w; w &= w - 1) {
      const std::size_t at = i * 64 + static_cast<std::size_t>(__builtin_ctzll(w));
      out.push_back(order ? (*order)[at] : static_cast<std::uint32_t>(at));
    }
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
  const std::size_t threads = work_threads();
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

// A text cell while its column is sorted: the seven bytes from `depth` on,
// big-endian and zero padded, above how many of them it has (eight: more
// follow). Keys at one depth order as the bytes from there on wherever they
// differ; equal keys below eight are equal strings.
struct TextKey {
  std::uint64_t key;
  const char* data;
  std::uint32_t size;
  std::uint32_t row;
};

constexpr std::uint32_t kChunk = 7;

std::uint64_t chunk_at(const TextKey& k, std::uint32_t depth) {
  const std::uint32_t rest = k.size - depth;
  const std::uint32_t n = std::min(rest, kChunk);
  std::uint64_t v = 0;
  if (n == kChunk) {
    std::memcpy(&v, k.data + depth, kChunk);
    v = __builtin_bswap64(v);  // the first byte on top, the eighth (zero) below
  } else {
    for (std::uint32_t i = 0; i < n; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(k.data[depth + i])) << (56 - 8 * i);
  }
  return v | std::min(rest, kChunk + 1);
}

// Runs fn(0) .. fn(threads - 1), each on a thread of its own but the first.
template <class Fn>
void on_threads(std::size_t threads, Fn fn) {
  std::vector<std::jthread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back([&fn, t] { fn(t); });
  fn(0);
}

// The order of std::stable_sort over the bytes (descending: the reversed
// compare, equal strings still in row order). A stable most-significant-digit
// radix sort on the keys: up to eleven bits at a time over the range the keys of a
// part span, the next seven bytes for parts of equal keys, and a compare sort
// by (key, the bytes after it, row) for small parts. Each scatter moves a part
// between the keys and the scratch; a part that is done goes back to the keys.
// Large parts are keyed, counted and scattered by slices on up to four
// threads; the parts below that are shared out whole among the threads. Parts
// wait on explicit stacks, so long shared prefixes cost no recursion.
class TextSort {
 public:
  TextSort(std::vector<TextKey>& keys, bool ascending)
      : keys_(keys.data()),
        n_(static_cast<std::uint32_t>(keys.size())),
        ascending_(ascending),
        scratch_(new TextKey[keys.size()]),
        threads_(work_threads()) {}

  void run() {
    if (n_ == 0) return;
    std::vector<Part> todo{{0, n_, 0, false, false}};
    std::vector<Part> parts;
    while (!todo.empty()) {
      const Part p = todo.back();
      todo.pop_back();
      if (threads_ > 1 && p.to - p.from >= kWide) {
        wide_step(p, todo);
      } else {
        parts.push_back(p);
      }
    }
    // Reserved here: the threads allocate nothing unless a stack outgrows it.
    const std::size_t workers = std::min(threads_, parts.size());
    std::vector<std::vector<Part>> stacks(workers);
    for (auto& stack : stacks) stack.reserve(4 * kBuckets);
    std::atomic<std::size_t> next{0};
    on_threads(workers, [&](std::size_t t) {
      std::vector<Part>& stack = stacks[t];
      for (std::size_t i; (i = next.fetch_add(1)) < parts.size();) {
        stack.push_back(parts[i]);
        while (!stack.empty()) {
          const Part p = stack.back();
          stack.pop_back();
          step(p, stack);
        }
      }
    });
  }

 private:
  static constexpr std::uint32_t kSmall = 48;
  static constexpr std::uint32_t kWide = 1U << 16;
  static constexpr int kBits = 11;
  static constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  using Counts = std::array<std::uint32_t, kBuckets + 1>;

  struct Part {
    std::uint32_t from, to, depth;
    bool keyed;       // the keys hold this depth's chunks
    bool in_scratch;  // the part lies in the scratch, not the keys
  };

  TextKey* src(const Part& p) const { return p.in_scratch ? scratch_.get() : keys_; }
  TextKey* dst(const Part& p) const { return p.in_scratch ? keys_ : scratch_.get(); }

  // A part whose order is final, back in the keys.
  void done(std::uint32_t from, std::uint32_t to, bool in_scratch) const {
    if (in_scratch) std::memcpy(keys_ + from, scratch_.get() + from, sizeof(TextKey) * (to - from));
  }

  // Keys [from, to) of the part (unless keyed) and their bounds.
  std::pair<std::uint64_t, std::uint64_t> key(const Part& p, std::uint32_t from, std::uint32_t to) const {
    TextKey* k = src(p);
    std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
    for (std::uint32_t i = from; i < to; ++i) {
      if (!p.keyed) {
        const std::uint64_t c = chunk_at(k[i], p.depth);
        k[i].key = ascending_ ? c : ~c;
      }
      lo = std::min(lo, k[i].key);
      hi = std::max(hi, k[i].key);
    }
    return {lo, hi};
  }

  static int shift_of(std::uint64_t lo, std::uint64_t hi, int bits) {
    return std::max(0, 64 - __builtin_clzll(hi - lo) - bits);
  }

  // Digits for a part of n keys: fewer buckets than keys, so the counts of
  // small parts stay cheap.
  static int bits_for(std::uint32_t n) { return std::clamp(32 - __builtin_clz(n) - 2, 5, kBits); }

  // A part of equal keys: done, or the next seven bytes decide.
  void equal_keys(const Part& p, std::uint64_t key, std::vector<Part>& stack) const {
    if (more(key)) {
      stack.push_back({p.from, p.to, p.depth + kChunk, false, p.in_scratch});
    } else {
      done(p.from, p.to, p.in_scratch);
    }
  }

  // The buckets of a part just scattered, as parts of their own; `start`
  // holds each bucket's first place.
  void push_buckets(const Part& p, const Counts& start, std::size_t buckets, int shift,
                    std::vector<Part>& stack) const {
    const bool moved = !p.in_scratch;
    for (std::size_t b = 0; b < buckets; ++b) {
      const std::uint32_t from = p.from + start[b], to = p.from + start[b + 1];
      if (to - from < 2) {
        done(from, to, moved);
      } else if (shift == 0) {
        // Below the digit's bits a bucket holds one key.
        equal_keys({from, to, p.depth, true, moved}, dst(p)[from].key, stack);
      } else {
        stack.push_back({from, to, p.depth, true, moved});
      }
    }
  }

  void step(Part p, std::vector<Part>& stack) {
    const auto [lo, hi] = key(p, p.from, p.to);
    if (p.to - p.from <= kSmall) {
      compare_sort(p);
      return;
    }
    if (lo == hi) {
      equal_keys(p, lo, stack);
      return;
    }
    const int bits = bits_for(p.to - p.from);
    const std::size_t buckets = std::size_t{1} << bits;
    const int shift = shift_of(lo, hi, bits);
    const TextKey* k = src(p);
    Counts count;
    std::fill_n(count.begin(), buckets + 1, 0U);
    for (std::uint32_t i = p.from; i < p.to; ++i) ++count[((k[i].key - lo) >> shift) + 1];
    for (std::size_t b = 1; b <= buckets; ++b) count[b] += count[b - 1];
    Counts start;
    std::copy_n(count.begin(), buckets + 1, start.begin());
    TextKey* out = dst(p) + p.from;
    for (std::uint32_t i = p.from; i < p.to; ++i) out[count[(k[i].key - lo) >> shift]++] = k[i];
    push_buckets(p, start, buckets, shift, stack);
  }

  // step() by slices, a thread each; slice t's keys land before slice t+1's
  // in every bucket, so the scatter stays stable.
  void wide_step(Part p, std::vector<Part>& stack) {
    const std::size_t threads = threads_;
    auto slice = [&](std::size_t t) {
      const std::uint64_t n = p.to - p.from;
      return std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(p.from + n * t / threads),
                                                     static_cast<std::uint32_t>(p.from + n * (t + 1) / threads));
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> range(threads);
    on_threads(threads, [&](std::size_t t) {
      const auto [from, to] = slice(t);
      range[t] = key(p, from, to);
    });
    std::uint64_t lo = range[0].first, hi = range[0].second;
    for (const auto& [l, h] : range) lo = std::min(lo, l), hi = std::max(hi, h);
    if (lo == hi) {
      equal_keys(p, lo, stack);
      return;
    }
    const int shift = shift_of(lo, hi, kBits);
    const TextKey* k = src(p);
    std::vector<Counts> count(threads);
    on_threads(threads, [&](std::size_t t) {
      const auto [from, to] = slice(t);
      Counts& c = count[t];
      c.fill(0);
      for (std::uint32_t i = from; i < to; ++i) ++c[(k[i].key - lo) >> shift];
    });
    Counts start{};
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      start[b] = sum;
      for (auto& c : count) {
        const std::uint32_t here = c[b];
        c[b] = sum;
        sum += here;
      }
    }
    start[kBuckets] = sum;
    TextKey* out = dst(p) + p.from;
    on_threads(threads, [&](std::size_t t) {
      const auto [from, to] = slice(t);
      Counts& c = count[t];
      for (std::uint32_t i = from; i < to; ++i) out[c[(k[i].key - lo) >> shift]++] = k[i];
    });
    push_buckets(p, start, kBuckets, shift, stack);
  }

  bool more(std::uint64_t key) const { return ((ascending_ ? key : ~key) & 0xFF) > kChunk; }

  void compare_sort(const Part& p) const {
    const std::uint32_t next = p.depth + kChunk;
    const bool asc = ascending_;
    TextKey* k = src(p);
    std::sort(k + p.from, k + p.to, [&](const TextKey& a, const TextKey& b) {
      if (a.key != b.key) return a.key < b.key;
      if (more(a.key)) {
        const int c =
            std::string_view(a.data + next, a.size - next).compare(std::string_view(b.data + next, b.size - next));
        if (c != 0) return asc ? c < 0 : c > 0;
      }
      return a.row < b.row;
    });
    done(p.from, p.to, p.in_scratch);
  }

  TextKey* keys_;
  std::uint32_t n_;
  bool ascending_;
  std::unique_ptr<TextKey[]> scratch_;  // not zeroed: every place is written before it is read
  std::size_t threads_;
};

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
    std::vector<TextKey> keys;
    keys.reserve(n);
    data.scan(n, [&](std::uint64_t r, bool is_null, std::string_view bytes) {
      if (is_null) {
        nulls.push_back(static_cast<std::uint32_t>(r));
      } else {
        keys.push_back({0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(r)});
      }
    });
    // NULL ranks below every value: first ascending, last descending, in row order.
    TextSort(keys, ascending).run();
    std::vector<std::uint32_t> values(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) values[i] = keys[i].row;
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
