#pragma once
// UTF-8 checks, decoding and encoding, U+FFFD replacement and Unicode white
// space. Well-formed means as the Unicode standard defines it: no overlong
// forms, no surrogates, nothing above U+10FFFF. Pure functions, any thread,
// no dependencies.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavix_core::chars {

/// U+FFFD, the replacement character, and its UTF-8 form.
inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

/// Length (1 to 4) of the well-formed UTF-8 sequence that starts at s[i]
/// (i < size), or 0 when it is ill-formed; `skip` is then the length (1 to 3)
/// of its maximal ill-formed subpart, the bytes one U+FFFD stands for under
/// the Unicode standard's recommended practice.
constexpr std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& skip) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    skip = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      skip = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) {
      skip = k;
      return 0;
    }
  }
  return need + 1;
}

/// Length (1 to 4) of the well-formed UTF-8 sequence at s[i] (i < size), or 0.
constexpr std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  std::size_t skip = 0;
  return utf8_sequence(s, i, skip);
}

/// Whether the whole text is well-formed UTF-8. Runs of ASCII go eight bytes
/// at a time.
inline bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t n = utf8_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

/// Decodes the character at s[i] (i < size) and sets `len` to its length; an
/// ill-formed byte gives U+FFFD with length 1.
constexpr char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  const auto c = static_cast<unsigned char>(s[i]);
  len = 1;
  if (c < 0x80) return c;
  const std::size_t n = utf8_sequence(s, i);
  if (n == 0) return kReplacement;
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = n;
  return cp;
}

/// Decodes the character at s[i] (i < size) and moves `i` past it; an
/// ill-formed byte gives U+FFFD and moves by one byte.
constexpr char32_t next_code_point(std::string_view s, std::size_t& i) {
  std::size_t len = 1;
  const char32_t cp = decode_utf8(s, i, len);
  i += len;
  return cp;
}

/// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

/// Calls f(character) with the bytes of each character, U+FFFD's bytes for
/// each maximal ill-formed subpart, until f returns false.
template <class F>
void for_each_utf8(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t skip = 0;
    const std::size_t n = utf8_sequence(s, i, skip);
    if (n == 0) {
      if (!f(kReplacementUtf8)) return;
      i += skip;
    } else {
      if (!f(s.substr(i, n))) return;
      i += n;
    }
  }
}

/// Characters of the text, each maximal ill-formed subpart counting as one.
inline std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for_each_utf8(s, [&n](std::string_view) {
    ++n;
    return true;
  });
  return n;
}

/// How ill-formed bytes become U+FFFD.
enum class Lossy {
  /// One U+FFFD per maximal ill-formed subpart (the Unicode standard's
  /// recommended practice): "\xE2\x82A" gives "\uFFFDA".
  MaximalSubpart,
  /// One U+FFFD per byte that does not start a well-formed sequence:
  /// "\xE2\x82A" gives "\uFFFD\uFFFDA".
  EachByte,
};

/// The bytes as UTF-8, ill-formed bytes replaced by U+FFFD as `mode` says;
/// well-formed text comes back unchanged. Cost: one pass.
std::string utf8_lossy(std::string_view bytes, Lossy mode = Lossy::MaximalSubpart);

/// Whether the code point has the Unicode White_Space property.
constexpr bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

/// The text without Unicode white space at both ends.
std::string_view trim_white_space(std::string_view s);

/// The text without Unicode white space at its end. Cost: the trailing part only.
std::string_view trim_white_space_end(std::string_view s);

}  // namespace tavix_core::chars
