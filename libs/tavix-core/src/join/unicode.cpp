/*
 * Answers character-class questions about single code points and appends their upper- or
 * lower-case form to a UTF-8 string. The two append functions convert ASCII letters themselves and
 * hand other code points to one shared helper, which goes through UTF-16, the form ICU maps.
 * Nothing is kept between calls.
 */
#include "unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "tavix/text/utf8.hpp"

namespace tavix_core::join::detail {

bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }

bool is_numeric(char32_t cp) {
  auto cat = u_charType(static_cast<UChar32>(cp));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

bool is_lowercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE); }

bool is_uppercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE); }

namespace {

template <class Map>
void append_mapped(std::string& out, char32_t cp, Map map) {
  // ASCII passes unchanged, since both callers have already converted the letters their mapping
  // affects.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  UChar src[2];
  int32_t n = 0;
  UBool err = false;
  U16_APPEND(src, n, 2, static_cast<UChar32>(cp), err);
  if (err) {
    chars::append_utf8(out, cp);
    return;
  }
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t m = map(dst, 8, src, n, "", &status);
  // A mapping that fails or needs more than eight units leaves the code point as it was.
  if (U_FAILURE(status) || m > 8) {
    chars::append_utf8(out, cp);
    return;
  }
  // One code point can become several: upper-casing U+00DF gives the two units "SS", so m is 2 and
  // two bytes are appended.
  for (int32_t k = 0; k < m;) {
    UChar32 c;
    U16_NEXT(dst, k, m, c);
    chars::append_utf8(out, static_cast<char32_t>(c));
  }
}

}  // namespace

void append_lower(std::string& out, char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') {
    out.push_back(static_cast<char>(cp - 'A' + 'a'));
    return;
  }
  append_mapped(out, cp, u_strToLower);
}

void append_upper(std::string& out, char32_t cp) {
  if (cp >= 'a' && cp <= 'z') {
    out.push_back(static_cast<char>(cp - 'a' + 'A'));
    return;
  }
  append_mapped(out, cp, u_strToUpper);
}

}  // namespace tavix_core::join::detail
