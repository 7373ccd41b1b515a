#include "unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <memory>

namespace tavix_core::sql::detail {

char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  if (text.size() - i <= need) return 0xFFFD;
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  len = need + 1;
  return cp;
}

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c | 0x20) - 'a' < 26 || c - '0' < 10;
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 9 && c <= 13);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string to_upper(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  std::string out(text);
  if (ascii) {
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_SUCCESS(status)) {
    std::string buf(text.size() * 3 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      status = U_ZERO_ERROR;
      const int32_t n = ucasemap_utf8ToUpper(map.get(), buf.data(), static_cast<int32_t>(buf.size()), text.data(),
                                             static_cast<int32_t>(text.size()), &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        buf.assign(static_cast<std::size_t>(n) + 1, '\0');
        continue;
      }
      if (U_SUCCESS(status)) {
        buf.resize(static_cast<std::size_t>(n));
        return buf;
      }
      break;
    }
  }
  // Not valid UTF-8: upper-case the ASCII letters only.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

namespace {
// Start of the last character that ends at `end` (end > 0).
std::size_t char_start_before(std::string_view text, std::size_t end) {
  std::size_t s = end - 1;
  std::size_t back = 0;
  while (s > 0 && back < 3 && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) {
    --s;
    ++back;
  }
  std::size_t len = 0;
  decode_utf8(text, s, len);
  return s + len == end ? s : end - 1;
}
}  // namespace

std::string_view trim_white_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t s = char_start_before(text, end);
    std::size_t len = 0;
    if (!is_white_space(decode_utf8(text, s, len))) break;
    end = s;
  }
  return text.substr(0, end);
}

std::string_view trim_white(std::string_view text) {
  std::size_t a = 0;
  while (a < text.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_utf8(text, a, len))) break;
    a += len;
  }
  return trim_white_end(text.substr(a));
}

bool has_non_white(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (!is_white_space(decode_utf8(text, i, len))) return true;
    i += len;
  }
  return false;
}

}  // namespace tavix_core::sql::detail
