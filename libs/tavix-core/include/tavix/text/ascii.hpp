#pragma once
// ASCII byte helpers: classes, case folding of A-Z only, comparisons and
// trimming. Bytes of 0x80 and above are never letters, digits or space, and
// case changes leave them alone, so UTF-8 text stays valid. Locale-free and
// constexpr; any thread. The namespace is `chars` because `tavix_core::text`
// already names a function (the stored text of a Driver).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavix_core::chars {

/// A to Z or a to z.
constexpr bool is_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

/// 0 to 9.
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

/// A letter or a digit.
constexpr bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }

/// Space, tab, line feed, form feed, carriage return: the blanks of SQL
/// scanners (no vertical tab).
constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

/// The blanks plus vertical tab: the C locale's white space.
constexpr bool is_space(unsigned char c) { return is_blank(c) || c == '\v'; }

/// The value of a hexadecimal digit (either case), or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// A to Z lowered; every other byte unchanged.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// a to z raised; every other byte unchanged.
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// A copy with A to Z lowered.
inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

/// Equal once A to Z are lowered on both sides.
constexpr bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

/// True when `s` starts with `lower_prefix` once A to Z of `s` are lowered;
/// the prefix must already be lower-case.
constexpr bool istarts_with(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i)
    if (lower(s[i]) != lower_prefix[i]) return false;
  return true;
}

/// The text without C-locale white space (is_space) at both ends.
constexpr std::string_view trim_space(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_space(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && is_space(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

/// True when every byte is ASCII and none of the control bytes (below
/// 0x20) in `stops`: text that goes out as it is. Eight bytes at a time
/// while they are all 0x20 to 0x7F.
inline bool is_ascii_without(std::string_view s, std::string_view stops) {
  auto ok = [stops](unsigned char c) {
    return c < 0x80 && (c >= 0x20 || stops.find(static_cast<char>(c)) == std::string_view::npos);
  };
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // A byte at 0x80 or above sets its top bit; one below 0x20 does after
    // the subtraction (a borrow only follows such a byte).
    if (((w | (w - 0x2020202020202020ULL)) & 0x8080808080808080ULL) == 0) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (!ok(static_cast<unsigned char>(s[k]))) return false;
  }
  for (; i < s.size(); ++i)
    if (!ok(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

}  // namespace tavix_core::chars
