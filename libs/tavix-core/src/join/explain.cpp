/*
 * Describes a join in plain English, using words made from the table names. noun() turns a name
 * into lower-case, spaced words, and one() puts the last of them into the singular. example()
 * builds a short phrase from the plural-style nouns, while explain() builds full sentences from
 * the singular ones. In both, the right-hand kinds reuse the wording of the left-hand kinds with
 * the two tables swapped.
 */
#include "tavix/join/explain.hpp"

#include <fmt/format.h>

#include "names.hpp"
#include "tavix/join/relations.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::join {

std::string noun(std::string_view name) {
  // The schema prefix is dropped first, then a space goes in at "-", "_" and each step from a
  // lower-case letter or digit to an upper-case letter. So "shop.OrderItems" gives "order items",
  // while a run of capitals stays whole: "HTTPServer" gives "httpserver".
  std::string_view s = detail::last_part(name);
  std::string spaced;
  bool after_lower = false;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = chars::next_code_point(s, i);
    if (cp == '-' || cp == '_') {
      spaced.push_back(' ');
      after_lower = false;
      continue;
    }
    const bool lower = cp < 0x80 ? (cp >= 'a' && cp <= 'z') : chars::is_lowercase(cp);
    const bool upper = cp < 0x80 ? (cp >= 'A' && cp <= 'Z') : chars::is_uppercase(cp);
    if (upper && after_lower) spaced.push_back(' ');
    chars::append_lower(spaced, cp);
    after_lower = lower || detail::is_ascii_digit(cp);
  }

  // A second pass trims the ends and reduces runs of white space to one space, so "_order__items"
  // also gives "order items". A name with nothing left gives "rows", so callers never get an empty
  // noun.
  std::string out;
  std::string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out.push_back(' ');
    out += piece;
    piece.clear();
  };
  for (std::size_t i = 0; i < spaced.size();) {
    // The start of the code point is kept so that all its bytes are copied, not just the last one.
    std::size_t at = i;
    char32_t cp = chars::next_code_point(spaced, i);
    if (chars::is_white_space(cp))
      flush();
    else
      piece.append(spaced, at, i - at);
  }
  flush();
  return out.empty() ? std::string("rows") : out;
}

std::string one(std::string_view name) {
  std::string n = noun(name);
  // Only the last word changes: "sales orders" gives "sales order", not "sale order".
  auto space = n.rfind(' ');
  if (space == std::string::npos) return singular(n);
  return ::fmt::format("{} {}", n.substr(0, space), singular(std::string_view(n).substr(space + 1)));
}

std::string cap(std::string_view text) {
  if (text.empty()) return {};
  std::size_t i = 0;
  // Decoding a whole code point keeps a first letter such as "é" intact; changing the first byte
  // alone would break the UTF-8.
  char32_t cp = chars::next_code_point(text, i);
  std::string out;
  chars::append_upper(out, cp);
  out.append(text.substr(i));
  return out;
}

namespace {

std::string_view article(std::string_view singular_noun) {
  // An empty noun can get here: one("s") is empty because singular() strips the lone "s", and
  // front() on an empty view is undefined.
  if (singular_noun.empty()) return "a";
  switch (singular_noun.front()) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
      return "an";
    default:
      return "a";
  }
}

}  // namespace

std::string example(JoinKind kind, std::string_view a, std::string_view b) {
  const std::string na = noun(a);
  const std::string nb = noun(b);
  switch (kind) {
    case JoinKind::Inner:
      return ::fmt::format("{} that have matching {}, side by side", cap(na), nb);
    case JoinKind::Left:
      return ::fmt::format("All {}, with their {} if they have any", na, nb);
    case JoinKind::Right:
      return ::fmt::format("All {}, with their {} if they have any", nb, na);
    case JoinKind::Full:
      return ::fmt::format("All {} and all {}, side by side where they match", na, nb);
    case JoinKind::LeftAnti:
      return ::fmt::format("{} with no {}", cap(na), nb);
    case JoinKind::RightAnti:
      return ::fmt::format("{} with no {}", cap(nb), na);
    case JoinKind::FullAnti:
      // The left noun is passed twice because it starts the sentence and also ends it: "Customers
      // with no orders, and orders with no customers".
      return ::fmt::format("{0} with no {1}, and {1} with no {2}", cap(na), nb, na);
    case JoinKind::Cross:
      break;
  }
  return ::fmt::format("Every combination of {} and {}", na, nb);
}

std::string explain(JoinKind kind, std::string_view a_name, std::string_view b_name) {
  const std::string a = one(a_name);
  const std::string b = one(b_name);
  switch (kind) {
    case JoinKind::Inner:
      return ::fmt::format(
          "Keeps a row only when {} {} row and {} {} row match on the ON condition. Rows without a partner on the "
          "other side are left out.",
          article(a), a, article(b), b);
    case JoinKind::Left:
    case JoinKind::Right: {
      // Both kinds share one text; only the table whose rows are all kept changes. For Right with
      // orders and customers, that is "customer", and the "order" columns may be NULL.
      const bool left = kind == JoinKind::Left;
      return ::fmt::format(
          "Keeps every {0} row. When matching {1} rows exist they appear next to it; when none do, the {1} columns "
          "are empty (NULL).",
          left ? a : b, left ? b : a);
    }
    case JoinKind::Full:
      return ::fmt::format(
          "Keeps every row from both tables. Matching {} and {} rows are paired; the rest appear once with NULLs on "
          "the side that has no match.",
          a, b);
    case JoinKind::LeftAnti:
      return ::fmt::format(
          "Finds the {0} rows that have no matching {1} row: a LEFT JOIN, then keep only the rows where the {1} side "
          "stayed empty.",
          a, b);
    case JoinKind::RightAnti:
      // The arguments are swapped compared with LeftAnti, so {0} is again the table whose rows are
      // kept.
      return ::fmt::format(
          "Finds the {0} rows that have no matching {1} row: a RIGHT JOIN, then keep only the rows where the {1} side "
          "stayed empty.",
          b, a);
    case JoinKind::FullAnti:
      return ::fmt::format(
          "The opposite of an inner join: {0} rows with no {1}, plus {1} rows with no {0}. Matched pairs are left out.",
          a, b);
    case JoinKind::Cross:
      break;
  }
  return ::fmt::format(
      "No condition: every {} row is combined with every {} row, so the result has rows(A) × rows(B) rows. Use with "
      "care on big tables.",
      a, b);
}

}  // namespace tavix_core::join
