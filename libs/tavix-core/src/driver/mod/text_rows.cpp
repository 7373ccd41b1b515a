// TextRows accessors.

#include "tavix/driver/text_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::driver {

namespace {

// A number too large or too small for a double: the largest u64 for a huge
// positive one, else 0.
std::uint64_t out_of_range(std::string_view t) {
  // The text is never empty here, as number_of returns 0 for that before it parses.
  if (t.front() == '-') return 0;
  const std::size_t e = t.find_first_of("eE");
  if (e != std::string_view::npos) {
    // The sign of the exponent decides: "1e400" gives the largest value, "1e-400" gives 0.
    return e + 1 < t.size() && t[e + 1] == '-' ? 0 : std::numeric_limits<std::uint64_t>::max();
  }
  // With no exponent, a nonzero digit before the point means too large; "0." followed by hundreds
  // of zeros and a 1 means too small.
  const std::string_view whole = t.substr(0, t.find('.'));
  return whole.find_first_not_of('0') == std::string_view::npos ? 0 : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace

// A missing row, a missing column and a NULL all give an empty string; get() can tell a NULL from
// empty text.
std::string TextRows::s(std::size_t row, std::size_t col) const {
  if (row >= rows.size() || col >= rows[row].size() || !rows[row][col]) return {};
  return *rows[row][col];
}

// Moves the text out, so read a cell this way only once: it stays non-null but its content is no
// longer defined.
std::string TextRows::take(std::size_t row, std::size_t col) {
  if (row >= rows.size() || col >= rows[row].size() || !rows[row][col]) return {};
  return std::move(*rows[row][col]);
}

std::uint64_t TextRows::n(std::size_t row, std::size_t col) const {
  if (row >= rows.size() || col >= rows[row].size() || !rows[row][col]) return 0;
  return number_of(*rows[row][col]);
}

// Fractions are cut and anything negative or not wholly a number gives 0: "12.7" is 12, "-3" and
// "12ab" are 0. Longer digit strings pass through a double, so "9007199254740993" comes back as
// 9007199254740992.
std::uint64_t number_of(std::string_view text) {
  // Up to 15 digits a double holds exactly: read as they stand.
  if (!text.empty() && text.size() <= 15 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::uint64_t v = 0;
    for (char c : text) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    return v;
  }
  std::string_view t = chars::trim_white_space(text);
  // A leading "+" is allowed, as in "+5"; from_chars does not take it.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range && end == t.data() + t.size()) return out_of_range(t);
  if (ec != std::errc() || end != t.data() + t.size()) return 0;
  if (std::isnan(v) || v <= 0) return 0;
  // Must come before the cast, which is undefined for a double of 2^64 or more.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

void append_row(TextRows& rows, TextRowView row) {
  auto& cells = rows.rows.emplace_back();
  cells.reserve(row.size());
  for (const auto& cell : row) {
    if (cell) {
      cells.emplace_back(chars::utf8_lossy(*cell));
    } else {
      cells.emplace_back(std::nullopt);
    }
  }
}

// The first column whose name matches, ignoring case, decides, even when its cell is NULL. The
// view points into the stored cell and ends with it, or when take() moves the text out.
std::optional<std::string_view> TextRows::get(std::size_t row, std::string_view name) const {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (!chars::iequals(columns[c], name)) continue;
    if (row >= rows.size() || c >= rows[row].size() || !rows[row][c]) return std::nullopt;
    return std::string_view(*rows[row][c]);
  }
  return std::nullopt;
}

}  // namespace tavix_core::driver
