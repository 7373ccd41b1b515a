/*
 * Checks, repairs and trims text without regard to locale. is_utf8 and utf8_lossy both walk the
 * input one sequence at a time through sequence_length, whose 0 means malformed.
 */
#include "text.hpp"

#include <cstdint>

namespace tavix_core::backup::shell::detail {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
size_t sequence_length(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<std::uint8_t>(s[i]); };
  // Reads the first byte unchecked, so s must not be empty; both callers test that in their loops.
  std::uint8_t b0 = byte(0);
  if (b0 < 0x80) return 1;
  size_t len = 0;
  // Bounds for the second byte, narrowed below for the lead bytes that need it.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (size_t i = 2; i < len; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return len;
}

}  // namespace

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    size_t n = sequence_length(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    size_t n = sequence_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so valid text behind a bad byte survives: E2 82 41 gives two
      // replacement marks and then "A".
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  size_t start = text.find_first_not_of(kBlank);
  // Blank or empty text has no first character to keep.
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kBlank);
  return text.substr(start, end - start + 1);
}

}  // namespace tavix_core::backup::shell::detail
