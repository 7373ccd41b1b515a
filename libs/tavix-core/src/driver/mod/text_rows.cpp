// TextRows accessors.

#include "tavix/driver/text_rows.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavix_core::driver {

namespace {

// Length of the UTF-8 sequence of a White_Space code point at the start of
// `s`, or 0.
std::size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  const unsigned c1 = b(1), c2 = b(2);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
  if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the White_Space code point that ends `s`, or 0.
std::size_t space_at_end(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (space_at_start(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

std::string_view trim_unicode(std::string_view s) {
  while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

// A number too large or too small for a double: the largest u64 for a huge
// positive one, else 0.
std::uint64_t out_of_range(std::string_view t) {
  if (t.front() == '-') return 0;
  const std::size_t e = t.find_first_of("eE");
  if (e != std::string_view::npos) {
    return e + 1 < t.size() && t[e + 1] == '-' ? 0 : std::numeric_limits<std::uint64_t>::max();
  }
  const std::string_view whole = t.substr(0, t.find('.'));
  return whole.find_first_not_of('0') == std::string_view::npos ? 0 : std::numeric_limits<std::uint64_t>::max();
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string TextRows::s(std::size_t row, std::size_t col) const {
  if (row >= rows.size() || col >= rows[row].size() || !rows[row][col]) return {};
  return *rows[row][col];
}

std::uint64_t TextRows::n(std::size_t row, std::size_t col) const {
  const std::string text = s(row, col);
  std::string_view t = trim_unicode(text);
  // A leading "+" is allowed, as in "+5"; from_chars does not take it.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range && end == t.data() + t.size()) return out_of_range(t);
  if (ec != std::errc() || end != t.data() + t.size()) return 0;
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

std::optional<std::string_view> TextRows::get(std::size_t row, std::string_view name) const {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (!ascii_iequal(columns[c], name)) continue;
    if (row >= rows.size() || c >= rows[row].size() || !rows[row][c]) return std::nullopt;
    return std::string_view(*rows[row][c]);
  }
  return std::nullopt;
}

}  // namespace tavix_core::driver
