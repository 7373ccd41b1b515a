/*
 * Splits text into words and lower-cases it, both by walking the UTF-8 with next_code_point, which
 * moves the index past each character.
 */
#include "words.hpp"

#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ai::detail {

using namespace tavix_core::chars;

// "user_id = 42" gives "user_id" and "42".
std::vector<std::string> unicode_words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = next_code_point(text, i);
    if (cp == '_' || chars::is_alphabetic(cp) || chars::is_numeric(cp)) {
      word.append(text.substr(start, i - start));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is cleared before the next word.
      word.clear();
    }
  }
  // A word that runs to the end has no separator to flush it.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    // Appends instead of replacing in place, because a lower-case form can differ in byte length.
    chars::append_lower(out, next_code_point(text, i));
  }
  return out;
}

}  // namespace tavix_core::ai::detail
