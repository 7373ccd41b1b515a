#include "tavix/complete/fuzzy.hpp"

#include <algorithm>
#include <string>

#include "engine.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::complete {
namespace {

bool is_sep(char ch) { return ch == ' ' || ch == '.' || ch == '_'; }

// Length of the UTF-8 sequence that starts with `lead`; stray bytes count as one.
std::size_t utf8_len(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Some word of `c` after its first starts with `t`.
bool later_word_starts_with(std::string_view c, std::string_view t) {
  std::size_t i = 0;
  // Skip the first word.
  while (i < c.size() && !is_sep(c[i])) ++i;
  while (i < c.size()) {
    ++i;  // the separator
    std::size_t start = i;
    while (i < c.size() && !is_sep(c[i])) ++i;
    if (i - start >= t.size() && c[start] == t[0] && c.compare(start, t.size(), t) == 0) return true;
  }
  return false;
}

// Skips before the in-order match of every character of `t` in `c`, or -1.
std::int32_t subsequence_skips(std::string_view c, std::string_view t) {
  std::int32_t skips = 0;
  std::size_t ci = 0;
  std::size_t ti = 0;
  while (ti < t.size()) {
    std::size_t tl = std::min(utf8_len(static_cast<unsigned char>(t[ti])), t.size() - ti);
    std::string_view want = t.substr(ti, tl);
    bool found = false;
    while (ci < c.size()) {
      std::size_t cl = std::min(utf8_len(static_cast<unsigned char>(c[ci])), c.size() - ci);
      std::string_view have = c.substr(ci, cl);
      ci += cl;
      if (have == want) {
        found = true;
        break;
      }
      ++skips;
    }
    if (!found) return -1;
    ti += tl;
  }
  return skips;
}

}  // namespace

std::optional<std::int32_t> fuzzy(std::string_view candidate, std::string_view typed) {
  if (typed.empty()) return 0;
  // One reused buffer per thread: the copy allocates only when a longer name
  // than any before comes by.
  thread_local std::string buf;
  buf.assign(candidate);
  for (char& ch : buf) ch = chars::lower(ch);
  return detail::fuzzy_lowered(buf, typed);
}

namespace detail {

std::optional<std::int32_t> fuzzy_lowered(std::string_view c, std::string_view typed) {
  if (typed.empty()) return 0;
  const auto len = static_cast<std::int32_t>(c.size());
  const auto tlen = static_cast<std::int32_t>(typed.size());

  if (c == typed) return 1200;
  // Every rule below needs the first byte of `typed` somewhere in `c`.
  const std::size_t first = c.find(typed[0]);
  if (first == std::string_view::npos) return std::nullopt;
  if (first == 0 && c.size() >= typed.size() && c.compare(0, typed.size(), typed) == 0)
    return 1000 - std::min(len - tlen, 200);
  if (later_word_starts_with(c, typed)) return 700 - len;
  if (c.find(typed) != std::string_view::npos) return 500 - len;
  std::int32_t skips = subsequence_skips(c, typed);
  if (skips < 0) return std::nullopt;
  return 300 - std::min(skips, 250);
}

}  // namespace detail
}  // namespace tavix_core::complete
