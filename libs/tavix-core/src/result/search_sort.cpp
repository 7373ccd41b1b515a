// ResultSet::search and ResultSet::sort_order.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>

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

struct BytesKey {
  std::string_view bytes;
  std::uint32_t row;
  bool is_null;
};

bool bytes_less(const BytesKey& a, const BytesKey& b) {
  if (a.is_null || b.is_null) return a.is_null && !b.is_null;
  return a.bytes < b.bytes;  // char_traits<char> compares as unsigned char
}

template <class Key, class Less>
std::vector<std::uint32_t> sorted_rows(std::vector<Key>& keys, bool ascending, Less less) {
  if (ascending) {
    std::stable_sort(keys.begin(), keys.end(), less);
  } else {
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return less(b, a); });
  }
  std::vector<std::uint32_t> out(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) out[i] = keys[i].row;
  return out;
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
  if (is_numeric_kind(columns_[col].kind)) {
    const bool digits = columns_[col].kind != kKindFloat;
    std::vector<NumberKey> keys(n);
    bool all_exact = digits;
    std::size_t max_whole = 0, scale = 0;
    data.scan(n, [&](std::uint64_t r, bool is_null, std::string_view bytes) {
      auto& k = keys[r];
      k.row = static_cast<std::uint32_t>(r);
      k.value = 0;
      k.rank = 0;
      k.bytes = bytes;
      if (is_null) return;
      if (digits && exact_digits(bytes, k)) {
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
      return sorted_rows(wide, ascending, wide_less);
    }
    // Mixed literals: exact digits where both sides have them, else floats.
    for (auto& k : keys)
      if (k.exact) k.value = numeric_key(k.bytes).value_or(0);
    return sorted_rows(keys, ascending, number_less);
  }
  std::vector<BytesKey> keys(n);
  data.scan(n, [&](std::uint64_t r, bool is_null, std::string_view bytes) {
    keys[r] = BytesKey{bytes, static_cast<std::uint32_t>(r), is_null};
  });
  return sorted_rows(keys, ascending, bytes_less);
}

}  // namespace tavix_core
