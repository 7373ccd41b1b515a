/*
 * Parses hook values without throwing on malformed text: a bad value becomes an empty optional, a
 * default or a "none" code. The list parsers share `items`, which splits at commas and trims, and
 * each decides for itself what to do with empty or unsuitable items. The unsigned numbers go
 * through `parse_unsigned`, whereas the zoom has its own signed loop.
 */
#include "dev/parse.hpp"

#include <charconv>
#include <limits>

namespace tavix::app::dev {
namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Gives at least one item, as "" yields one empty item and "a,,b" yields three. The items are
// views into `text`, so they mustn't outlive it.
std::vector<std::string_view> items(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto comma = text.find(',');
    out.push_back(trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

/// An optional "+" then digits only, fitting 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  // Strips a single "+", which `from_chars` doesn't accept. A second sign or a "-" then fails
  // there.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test refuses trailing characters, such as "12x"; the error code covers overflow and
  // text without digits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// Dropping happens before counting: "1,x,2,3,4" gives 1, 2, 3, 4, while "1,2,3" gives none.
std::optional<std::array<std::uint64_t, 4>> parse_select(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  for (auto item : items(text))
    if (auto n = parse_unsigned(item)) numbers.push_back(*n);
  if (numbers.size() != 4) return std::nullopt;
  return std::array<std::uint64_t, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::vector<std::string> parse_grid(std::string_view text) {
  std::vector<std::string> out;
  for (auto item : items(text)) out.emplace_back(item);
  return out;
}

std::pair<std::string, std::string> split_step(std::string_view step) {
  const auto colon = step.find(':');
  // Only the first colon splits, so "type:a:b" gives "type" and "a:b".
  if (colon == std::string_view::npos) return {std::string(step), {}};
  return {std::string(step.substr(0, colon)), std::string(step.substr(colon + 1))};
}

std::optional<std::int32_t> parse_zoom(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // The limit is one above the 32-bit maximum, so that the digits of "-2147483648" get through;
    // the range test after the sign is applied refuses the same digits without a minus. Testing at
    // each digit also keeps `v` far from 64-bit overflow, however long the text.
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// The text isn't trimmed here, so " 5" falls back to the default, whereas "0" is a valid 0.
std::uint64_t parse_bench_rows(const std::optional<std::string>& text) {
  if (!text) return 1'000'000;
  return parse_unsigned(*text).value_or(1'000'000);
}

// "1" merely switches the hook on and names no table. "1,users" gives `users` as the first name,
// and names after the second are ignored.
std::pair<std::optional<std::string>, std::optional<std::string>> join_names(std::string_view text) {
  std::vector<std::string> names;
  for (auto item : items(text))
    if (!item.empty() && item != "1") names.emplace_back(item);
  std::pair<std::optional<std::string>, std::optional<std::string>> out;
  if (!names.empty()) out.first = names[0];
  if (names.size() > 1) out.second = names[1];
  return out;
}

// Normalises before the lookup: "Full-Outer" becomes "full_outer" and gives 3. Blanks at the ends
// turn into underscores too, so " left" matches nothing.
std::uint8_t join_kind(const std::optional<std::string>& text) {
  if (!text) return 255;
  std::string k = *text;
  for (char& c : k) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '-' || c == ' ') c = '_';
  }
  static const std::pair<const char*, std::uint8_t> kinds[] = {
      {"inner", 0}, {"left", 1},      {"right", 2},      {"full", 3},      {"outer", 3},     {"full_outer", 3},
      {"anti", 4},  {"left_anti", 4}, {"right_anti", 5}, {"full_anti", 6}, {"exclusive", 6}, {"cross", 7},
  };
  for (const auto& [name, kind] : kinds)
    if (k == name) return kind;
  return 255;
}

// The match is exact, so "RUN" or even "0" gives 0 and inserts without running.
std::uint8_t join_insert(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 2;
  return *text == "run" ? 1 : 0;
}

std::uint8_t seg_section(std::string_view text) {
  if (text == "structure") return 1;
  if (text == "indexes") return 2;
  if (text == "fks") return 3;
  if (text == "ddl") return 4;
  return 0;
}

// "a.b.c" gives "a" and "b.c". A trailing dot, as in "a.", gives an empty table name, not an
// absent one.
std::pair<std::string, std::optional<std::string>> split_dump(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return {std::string(text), std::nullopt};
  return {std::string(text.substr(0, dot)), std::string(text.substr(dot + 1))};
}

}  // namespace tavix::app::dev
