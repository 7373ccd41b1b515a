/*
 * Answers Unicode property questions and maps case for single characters and whole strings through
 * ICU. ASCII input mostly takes a short path that needs no ICU call. Single characters go through
 * a small UTF-16 buffer and are appended to the caller's string, while whole strings are mapped at
 * once, so that neighbouring letters can affect the result.
 */
#include "tavix/text/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::chars {

namespace {

bool is_ascii(std::string_view text) {
  unsigned char all = 0;
  for (unsigned char c : text) all |= c;  // no early exit: the loop vectorises
  return all < 0x80;
}

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Appends the mapping of one character, which may be several: U+00DF upper-cases to "SS". A code
// point that UTF-16 cannot hold, or a mapping that fails, is passed to append_utf8 unmapped.
template <class Map>
void append_mapped(std::string& out, char32_t cp, Map map) {
  UChar src[2];
  int32_t n = 0;
  UBool err = false;
  U16_APPEND(src, n, 2, static_cast<UChar32>(cp), err);
  if (err) {
    append_utf8(out, cp);
    return;
  }
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale name selects the root rules, so the process locale has no effect. A result of
  // exactly 8 units only raises a warning for the missing terminator, which U_FAILURE does not
  // count.
  const int32_t m = map(dst, 8, src, n, "", &status);
  if (U_FAILURE(status) || m > 8) {
    append_utf8(out, cp);
    return;
  }
  // U16_NEXT advances k by one or two units, joining a surrogate pair into one code point before
  // it is encoded.
  for (int32_t k = 0; k < m;) {
    UChar32 c;
    U16_NEXT(dst, k, m, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
}

}  // namespace

bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }

// The mask covers decimal digits, letter numbers and other numbers, so U+00BD (one half) counts
// too.
bool is_numeric(char32_t cp) { return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_N_MASK) != 0; }

bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) return is_alnum(static_cast<unsigned char>(cp));
  return is_alphabetic(cp) || is_numeric(cp);
}

bool is_lowercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE); }

bool is_uppercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE); }

void append_lower(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(lower(static_cast<char>(cp)));
    return;
  }
  append_mapped(out, cp, u_strToLower);
}

void append_upper(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(upper(static_cast<char>(cp)));
    return;
  }
  append_mapped(out, cp, u_strToUpper);
}

std::string unicode_upper(std::string_view text) {
  std::string out(text);
  if (!is_ascii(text)) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
    if (U_SUCCESS(status)) {
      std::string buf(text.size() * 3 + 8, '\0');
      // The first pass may only learn the length; the second then has room for it. Other errors
      // leave the loop for the ASCII fallback.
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
  }
  // ASCII, or not valid UTF-8: the ASCII letters only.
  for (char& c : out) c = upper(c);
  return out;
}

// Mapping the whole string lets ICU see context: a capital sigma at the end of a word becomes the
// final form, which append_lower cannot know. Invalid bytes come out as U+FFFD.
std::string unicode_lower(std::string_view text) {
  if (is_ascii(text)) return lowered(text);
  return to_utf8(from_utf8(text).toLower(icu::Locale::getRoot()));
}

// For comparison rather than display: U+00DF folds to "ss", so it matches "SS" folded the same
// way.
std::string unicode_fold(std::string_view text) { return to_utf8(from_utf8(text).foldCase(U_FOLD_CASE_DEFAULT)); }

}  // namespace tavix_core::chars
