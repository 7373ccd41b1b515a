#include "tavix/text/utf8.hpp"

namespace tavix_core::chars {

std::string utf8_lossy(std::string_view bytes, Lossy mode) {
  // Most text is valid: one check and one copy instead of one append per character.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t skip = 1;
    const std::size_t n = utf8_sequence(bytes, i, skip);
    if (n == 0) {
      out += kReplacementUtf8;
      i += mode == Lossy::MaximalSubpart ? skip : 1;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

// Start of the last character that ends at `end` (0 < end <= size): the
// well-formed sequence ending there, else the single byte before `end`.
std::size_t char_start_before(std::string_view s, std::size_t end) {
  std::size_t at = end - 1;
  std::size_t back = 0;
  while (at > 0 && back < 3 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
    --at;
    ++back;
  }
  return at + utf8_sequence(s, at) == end ? at : end - 1;
}

}  // namespace

std::string_view trim_white_space_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t at = char_start_before(s, end);
    std::size_t len = 0;
    if (!is_white_space(decode_utf8(s, at, len))) break;
    end = at;
  }
  return s.substr(0, end);
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_utf8(s, start, len))) break;
    start += len;
  }
  return trim_white_space_end(s.substr(start));
}

}  // namespace tavix_core::chars
