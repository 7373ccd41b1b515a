/*
 * Classifies characters and upper-cases SQL text held as UTF-8, leaving what lies beyond ASCII to
 * ICU. The letter test and the case mapping settle pure ASCII input without calling ICU. The
 * white-space check decodes one character at a time and stops at the first that is not white.
 */
#include "unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <memory>

#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::sql::detail {

bool is_alphanumeric(char32_t c) {
  // c is unsigned, so a value below a range wraps to a huge number and one comparison tests both
  // ends: '/' - '0' gives 0xFFFFFFFF, while '[' becomes '{' and gives 26, just outside.
  if (c < 0x80) return (c | 0x20) - 'a' < 26 || c - '0' < 10;
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

std::string to_upper(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  std::string out(text);
  if (ascii) {
    for (char& c : out) c = ::tavix_core::chars::upper(c);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_SUCCESS(status)) {
    // Upper-casing can lengthen text; if this size is too small, ICU still returns the needed
    // length in n and the second pass uses it.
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
  for (char& c : out) c = ::tavix_core::chars::upper(c);
  return out;
}

// Empty text gives false; an invalid byte decodes to U+FFFD and so counts as content.
bool has_non_white(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (!is_white_space(decode_utf8(text, i, len))) return true;
    i += len;
  }
  return false;
}

}  // namespace tavix_core::sql::detail

namespace tavix_core::sql {

bool is_alphanumeric(char32_t c) { return detail::is_alphanumeric(c); }

}  // namespace tavix_core::sql
