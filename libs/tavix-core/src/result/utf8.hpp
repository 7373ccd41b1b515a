#pragma once
// UTF-8 walking shared by the cell text functions. Ill-formed input is read
// as the Unicode standard recommends: each maximal subpart of an ill-formed
// sequence becomes one U+FFFD.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavix_core::detail {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// Length of the well-formed sequence at the start of s (1 to 4), or 0 with
/// `skip` set to the length of the maximal ill-formed subpart. s is not empty.
inline std::size_t utf8_sequence(std::string_view s, std::size_t& skip) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
    need = 2;
  } else if (c == 0xED) {
    need = 2, hi = 0x9F;
  } else if (c == 0xF0) {
    need = 3, lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) {
    need = 3;
  } else if (c == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    skip = 1;
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) {
      skip = i;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) {
      skip = i;
      return 0;
    }
  }
  return need + 1;
}

inline bool utf8_valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    std::size_t skip = 0;
    const std::size_t n = utf8_sequence(s.substr(i), skip);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

/// Calls f(character) for each character, U+FFFD for ill-formed parts, until f returns false.
template <class F>
void utf8_for_each(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t skip = 0;
    const std::size_t n = utf8_sequence(s.substr(i), skip);
    if (n == 0) {
      if (!f(kReplacement)) return;
      i += skip;
    } else {
      if (!f(s.substr(i, n))) return;
      i += n;
    }
  }
}

}  // namespace tavix_core::detail
