/*
 * Turns the raw bytes of a result cell into full text, a short display form or a number. The
 * column kind picks the form: binary kinds become hex only when their bytes are not valid UTF-8,
 * and bit values become decimal numbers. Other bytes are shown as text, with invalid UTF-8 passed
 * through a lossy conversion, so every cell has some readable form.
 */
#include "tavix/result/cell_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "tavix/result/column_meta.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";      // U+2026
constexpr std::string_view kReturnSymbol = "\xE2\x8F\x8E";  // U+23CE

bool is_hex_kind(std::uint8_t kind) { return kind == kKindBinary || kind == kKindGeometry; }

}  // namespace

// The string starts out filled with '0', so only the 'x' of the prefix is set. Bytes 0A FF give
// "0x0AFF", and no bytes give "0x".
std::string hex(std::string_view bytes) {
  std::string out(2 + 2 * bytes.size(), '0');
  out[1] = 'x';
  std::size_t at = 2;
  for (unsigned char b : bytes) {
    out[at++] = kHexDigits[b >> 4];
    out[at++] = kHexDigits[b & 15];
  }
  return out;
}

// The first byte is the highest: 01 02 gives 1 * 256 + 2 = "258", and no bytes give "0". More than
// 8 bytes do not fit the integer, and callers then treat the cell as text.
std::optional<std::string> bit_decimal(std::string_view bytes) {
  if (bytes.size() > 8) return std::nullopt;
  std::uint64_t v = 0;
  for (unsigned char b : bytes) v = (v << 8) | b;
  return std::to_string(v);
}

void append_full_text(std::string& out, std::string_view bytes, std::uint8_t kind) {
  const bool valid = is_valid_utf8(bytes);
  if (!valid && is_hex_kind(kind)) {
    out += hex(bytes);
    return;
  }
  // A bit value reads as the number the display shows.
  if (kind == kKindBit)
    if (auto n = bit_decimal(bytes)) {
      out += *n;
      return;
    }
  if (valid)
    out += bytes;
  else
    out += utf8_lossy(bytes);
}

std::string display_cell(std::string_view bytes, std::uint8_t kind, std::size_t limit) {
  // The limit does not apply here: 20 bytes show as the first 16 in hex, an ellipsis and "(20 B)".
  if (is_hex_kind(kind) && !is_valid_utf8(bytes)) {
    constexpr std::size_t kShown = 16;
    std::string text = hex(bytes.substr(0, kShown));
    if (bytes.size() <= kShown) return text;
    return ::fmt::format("{}{} ({} B)", text, kEllipsis, bytes.size());
  }
  if (kind == kKindBit) {
    if (auto n = bit_decimal(bytes)) return *std::move(n);
  }
  // One pass over the characters that can show: the decoded text is never
  // built past the limit, so a huge cell costs only its first characters.
  std::string out;
  out.reserve(std::min(bytes.size(), limit) + kEllipsis.size());
  std::size_t taken = 0;
  chars::for_each_utf8(bytes, [&](std::string_view ch) {
    // Tested before the character is added, so the ellipsis appears only if something is cut off.
    // With a limit of 3, "abc" stays whole and "abcd" becomes "abc" and the ellipsis.
    if (taken == limit) {
      out += kEllipsis;
      return false;
    }
    ++taken;
    switch (ch[0]) {
      case '\t':
        out += ' ';
        break;
      case '\n':
        out += kReturnSymbol;
        break;
      // Shows nothing but has been counted, so "\r\n" uses up two of the limit for one symbol.
      case '\r':
        break;
      default:
        out += ch;
    }
    return true;
  });
  return out;
}

CellText::CellText(std::string_view bytes) {
  // Valid text is only viewed, so the caller's bytes must outlive this object; converted text is
  // owned.
  if (is_valid_utf8(bytes)) {
    text_ = bytes;
  } else {
    text_ = utf8_lossy(bytes);
  }
}

std::string_view CellText::view() const {
  if (const auto* v = std::get_if<std::string_view>(&text_)) return *v;
  return std::get<std::string>(text_);
}

namespace {

// ±inf or ±0 for a well-formed decimal that from_chars found out of range:
// the sign of the decimal order of magnitude decides.
double out_of_range_value(std::string_view s, bool negative) {
  // For "123.4e400" the order is 3, and 3 + 400 > 0 gives infinity. For "0.001e-400" it is -2, and
  // -2 - 400 gives zero.
  long long order = 0;  // digits before the point, from the first non-zero one
  bool seen_nonzero = false, after_point = false;
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      after_point = true;
    } else if (!seen_nonzero && s[i] == '0') {
      if (after_point) --order;
    } else {
      seen_nonzero = true;
      if (!after_point) ++order;
    }
  }
  long long exponent = 0;
  if (i < s.size()) {
    std::string_view e = s.substr(i + 1);
    const bool neg_exp = !e.empty() && e[0] == '-';
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing.
    for (char c : e) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (neg_exp) exponent = -exponent;
  }
  const double magnitude = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> numeric_key(std::string_view bytes) {
  std::string_view s = bytes;
  bool negative = false;
  // from_chars takes no leading plus, so the sign is handled here; a second sign, as in "+-5", is
  // refused below.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  if (chars::iequals(s, "inf") || chars::iequals(s, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (chars::iequals(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Digits, point and exponent only: from_chars would also take "nan(...)" and "inf" prefixes.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  }
  if (!(s[0] >= '0' && s[0] <= '9') && s[0] != '.') return std::nullopt;
  double value = 0;
  const auto* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, value, std::chars_format::general);
  // The whole text must be used: "1.2.3" stops at the second point and is no number. Testing this
  // before the range error means out_of_range_value() gets only well-formed decimals.
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return out_of_range_value(s, negative);
  if (ec != std::errc{}) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace tavix_core
