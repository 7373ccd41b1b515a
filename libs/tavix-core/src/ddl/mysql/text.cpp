// Text tests of MySQL defaults and expressions.

#include <array>

#include "tavix/ddl/mysql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl::mysql {

namespace {

// Returns the index just past the run of digits that starts at `i`, or `i` itself when no digit
// stands there, so callers compare the two to detect an empty run.
std::size_t digits(std::string_view t, std::size_t i) {
  while (i < t.size() && chars::is_digit(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

// An empty `t` passes, so a caller that needs at least one character checks the size itself.
bool all_of(std::string_view t, bool (*ok)(char)) {
  for (char c : t)
    if (!ok(c)) return false;
  return true;
}

bool is_hex(char c) { return chars::hex_value(c) >= 0; }

bool is_binary(char c) { return c == '0' || c == '1'; }

// `prefix` + at least one digit, or `quote` + digits + "'".
bool literal_of(std::string_view t, std::string_view prefix, std::string_view quote, bool (*ok)(char)) {
  if (t.starts_with(prefix)) return t.size() > prefix.size() && all_of(t.substr(prefix.size()), ok);
  // The size test keeps a lone "x'" out, where the opening quote would also be taken for the
  // closing one. "x''" passes with no digits.
  if (t.starts_with(quote) && t.size() > quote.size() && t.back() == '\'')
    return all_of(t.substr(quote.size(), t.size() - quote.size() - 1), ok);
  return false;
}

bool word_char(char32_t c) { return c == '_' || c == '$' || chars::is_alphanumeric(c); }

}  // namespace

// Takes an optional sign, digits with an optional point, and an optional exponent. "-1.5e3" gives
// n = 2 and ends at i = 6, the text's size.
bool is_number(std::string_view text) {
  const std::string_view t = chars::trim_white_space(text);
  if (t.empty() || chars::lowered(t).find("inf") != std::string::npos) return false;
  std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  const std::size_t int_end = digits(t, i);
  std::size_t n = int_end - i;
  i = int_end;
  if (i < t.size() && t[i] == '.') {
    const std::size_t frac_end = digits(t, i + 1);
    // Digits on both sides of the point count together, so ".5" and "5." pass while "." fails with
    // n == 0.
    n += frac_end - i - 1;
    i = frac_end;
  }
  if (n == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t exp_end = digits(t, i);
    // An exponent mark needs at least one digit after it: "1e" and "1e+" fail.
    if (exp_end == i) return false;
    i = exp_end;
  }
  return i == t.size();
}

bool is_integer_text(std::string_view text) {
  std::string_view t = chars::trim_white_space(text);
  if (t.starts_with('+') || t.starts_with('-')) t.remove_prefix(1);
  // One sign at most is removed above, so "+" and "+-5" fail.
  return !t.empty() && digits(t, 0) == t.size();
}

bool is_now_expr(std::string_view text) {
  std::string_view t = chars::trim_white_space(text);
  while (t.starts_with('(')) t.remove_prefix(1);
  while (t.ends_with(')')) t.remove_suffix(1);
  // The outer parentheses are gone by now, including the function's own ")": "(now(6))" arrives
  // here as "NOW(6". `name` below is a view into `up`.
  const std::string up = common::to_upper(chars::trim_white_space(t));
  std::string_view name = up;
  if (const std::size_t open = name.find('('); open != std::string_view::npos) {
    // Only a precision may follow: "NOW() + INTERVAL 1 DAY" is no timestamp.
    const std::string_view arg = name.substr(open + 1);
    for (char c : arg)
      if (!chars::is_digit(static_cast<unsigned char>(c)) && !chars::is_space(static_cast<unsigned char>(c)))
        return false;
    name = name.substr(0, open);
  }
  // Trims again because "NOW (6)" leaves a space before the parenthesis.
  name = chars::trim_white_space(name);
  return name == "NOW" || name == "LOCALTIME" || name == "LOCALTIMESTAMP" || name == "CURRENT_TIMESTAMP";
}

bool is_bit_literal(std::string_view text) {
  const std::string t = chars::lowered(chars::trim_white_space(text));
  return literal_of(t, "0x", "x'", is_hex) || literal_of(t, "0b", "b'", is_binary);
}

// Quotes each name for MySQL and joins them with ", "; an empty list gives an empty string.
std::string ident_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += sql::quote_ident_for(Driver::Mysql, names[i]);
  }
  return out;
}

// Tests for a column name as a whole word, ignoring case: "price" is found in "price * 2" but not
// in "price_net * 2".
bool mentions(std::string_view expression, std::string_view name) {
  const std::string e = chars::lowered(expression);
  const std::string n = chars::lowered(name);
  // The backquoted form is searched first because a name with a space or dash would be split by
  // the word scan below.
  if (e.find("`" + n + "`") != std::string::npos) return true;
  std::size_t i = 0;
  while (i < e.size()) {
    std::size_t len = 0;
    if (!word_char(chars::decode_utf8(e, i, len))) {
      i += len;
      continue;
    }
    const std::size_t start = i;
    while (i < e.size() && word_char(chars::decode_utf8(e, i, len))) i += len;
    if (std::string_view(e).substr(start, i - start) == n) return true;
  }
  return false;
}

}  // namespace tavix_core::ddl::mysql
