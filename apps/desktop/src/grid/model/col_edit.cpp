// The edit rules of result columns: their class, description and the
// validation of typed text.

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "grid/model/edits.hpp"
#include "tavix/catalog/catalog.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/result/column_meta.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix::grid {

namespace {

using VC = ValueClass;
namespace chars = tavix_core::chars;

std::string lower(std::string_view s) { return chars::lowered(s); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = chars::upper(c);
  return out;
}

// The bare type picks the class; the full type only settles the one-bit and one-digit cases. Both
// are lowered first, so case does not matter. For example "tinyint" with "tinyint(1) unsigned"
// gives Boolean, while "tinyint" with "tinyint(4)" falls through to Integer.
VC class_of(std::string_view data_type, std::string_view full_type) {
  const std::string t = lower(data_type), full = lower(full_type);
  if (t == "bool" || t == "boolean") return VC::Boolean;
  // A prefix test, because attributes such as "unsigned" may follow the width. The closing bracket
  // is part of it, so "tinyint(10)" does not match.
  if (t == "tinyint" && full.size() >= 10 && full.starts_with("tinyint(1)")) return VC::Boolean;
  // Wider bit columns become Text, whose input validate does not check.
  if (t == "bit") return full == "bit(1)" ? VC::Boolean : VC::Text;
  if (t == "int" || t == "integer" || t == "smallint" || t == "mediumint" || t == "bigint" || t == "tinyint")
    return VC::Integer;
  if (t == "decimal" || t == "numeric" || t == "float" || t == "double" || t == "real") return VC::Decimal;
  if (t == "enum") return VC::Enum;
  if (t == "set") return VC::Set;
  if (t == "date") return VC::Date;
  if (t == "datetime" || t == "timestamp") return VC::DateTime;
  if (t == "time") return VC::Time;
  if (t == "year") return VC::Year;
  if (t == "json") return VC::Json;
  return VC::Text;
}

bool boolean_type(const std::string& col_type) { return col_type == "boolean" || col_type == "bool"; }

bool digit(char c) { return c >= '0' && c <= '9'; }

// Empty input is refused, which is how is_integer comes to reject "" and a lone "+".
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!digit(c)) return false;
  return true;
}

// Expects digits only, so callers test all_digits first. Growth stops once n exceeds 100000000,
// which keeps the largest result at 1000000009 and within 32 bits however long the input is. The
// result is meant for comparison with small limits, not as an exact number.
unsigned long value_of(std::string_view s) {
  unsigned long n = 0;
  for (char c : s) n = n > 100000000UL ? n : n * 10 + static_cast<unsigned long>(c - '0');
  return n;
}

// Checks the form only: one optional sign, then digits. The sign stays in the text that validate
// returns, so "+5" is kept as "+5".
bool is_integer(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  return all_digits(s);
}

// Walks the text once: sign, digits, optional fraction, optional exponent. "-1.5e3" passes with
// two mantissa digits and one exponent digit; "1e" fails for want of an exponent digit.
bool is_decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass but "." does
  // not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  // Anything left over fails the text: "1.2.3" stops at its second point, before the end.
  return i == s.size();
}

// Empty pieces are kept, so "a,,b" gives three pieces and "" gives one empty piece. is_date and
// is_time rely on this to notice missing parts. The views point into s and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// The year needs four digits; month and day take one or two. Zeros pass, so "0000-00-00" is
// accepted, as is "2024-5-1".
bool is_date(std::string_view s) {
  const auto parts = split(s, '-');
  if (parts.size() != 3) return false;
  if (parts[0].size() != 4 || !all_digits(parts[0])) return false;
  if (parts[1].empty() || parts[1].size() > 2 || !all_digits(parts[1])) return false;
  // One digit cannot exceed 12, so only a two-digit month needs the comparison.
  if (parts[1].size() == 2 && value_of(parts[1]) > 12) return false;
  if (parts[2].empty() || parts[2].size() > 2 || !all_digits(parts[2])) return false;
  return value_of(parts[2]) <= 31;
}

// Accepts H:MM or H:MM:SS with an optional minus sign and a fraction of one to six digits. The
// caller sets the hour limit because a time of day and a duration differ.
bool is_time(std::string_view s, unsigned long max_hours) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  // The fraction is cut off before the split, so that the last part is left with exactly its two
  // digits.
  if (const auto dot = s.find('.'); dot != std::string_view::npos) {
    const std::string_view frac = s.substr(dot + 1);
    if (frac.empty() || frac.size() > 6 || !all_digits(frac)) return false;
    s = s.substr(0, dot);
  }
  const auto parts = split(s, ':');
  if (parts.size() != 2 && parts.size() != 3) return false;
  // Hours are limited by value and not by length, which lets "7:05" and "120:00:00" through when
  // max_hours allows them.
  if (!all_digits(parts[0]) || value_of(parts[0]) > max_hours) return false;
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (parts[i].size() != 2 || !all_digits(parts[i]) || value_of(parts[i]) > 59) return false;
  return true;
}

}  // namespace

// The catalog knows the full column type, the member list and the default, so a ColEdit built here
// can check Enum and Set input and describe the default.
ColEdit ColEdit::from_info(const tavix_core::ColumnInfo& info) {
  ColEdit e;
  e.value_class = static_cast<std::uint8_t>(class_of(info.data_type, info.column_type));
  e.col_type = info.column_type;
  e.extra = info.extra;
  e.key = info.key;
  e.members = info.enum_values();
  e.default_value = info.default_value;
  e.nullable = info.nullable;
  return e;
}

// Works from result metadata alone. It sets neither members nor a default, and does not assign
// Enum or Set, so columns of those types are not checked against a list. The JSON kind is tested
// before the type name and wins over it.
ColEdit ColEdit::from_meta(const tavix_core::ColumnMeta& m) {
  ColEdit e;
  const std::string type = upper(m.type_name);
  // Set when no type name matched and the kind decided the class; only then may the length be
  // added to col_type.
  bool fallback = false;
  if (m.kind == tavix_core::kKindJson) {
    e.value_class = static_cast<std::uint8_t>(VC::Json);
  } else if (type == "DATE") {
    e.value_class = static_cast<std::uint8_t>(VC::Date);
  } else if (type == "TIME") {
    e.value_class = static_cast<std::uint8_t>(VC::Time);
  } else if (type == "YEAR") {
    e.value_class = static_cast<std::uint8_t>(VC::Year);
  } else if (type == "DATETIME" || type == "TIMESTAMP") {
    e.value_class = static_cast<std::uint8_t>(VC::DateTime);
  } else if ((type == "TINYINT" && m.length == 1) || type == "BOOL" || type == "BOOLEAN") {
    e.value_class = static_cast<std::uint8_t>(VC::Boolean);
  } else {
    fallback = true;
    e.value_class = static_cast<std::uint8_t>(m.kind == tavix_core::kKindInteger ? VC::Integer
                                              : m.kind == tavix_core::kKindFloat ? VC::Decimal
                                                                                 : VC::Text);
  }
  e.col_type = lower(m.type_name);
  // The length is appended for Text only: VARCHAR with length 40 reads "varchar(40)", while INT
  // stays "int".
  if (fallback && m.kind != tavix_core::kKindInteger && m.kind != tavix_core::kKindFloat && m.length != 0)
    e.col_type = fmt::format("{}({})", e.col_type, m.length);
  e.nullable = m.nullable;
  e.extra = m.auto_increment ? "auto_increment" : "";
  // A primary key wins when the column is flagged as unique too.
  e.key = m.primary_key ? "PRI" : m.unique ? "UNI" : "";
  return e;
}

// Compares the exact text; whatever is not listed here, such as "2", counts as checked.
bool boolean_checked(std::string_view value) {
  return !(value.empty() || value == "0" || value == "''" || value == "false");
}

// The literal follows the declared type, so a tinyint(1) column gets 1 and 0 and a boolean column
// gets true and false.
std::string_view ColEdit::on_text() const { return boolean_type(col_type) ? "true" : "1"; }

std::string_view ColEdit::off_text() const { return boolean_type(col_type) ? "false" : "0"; }

// For a key column the result reads like "id  int · NOT NULL · PRIMARY KEY · auto_increment".
std::string ColEdit::describe(std::string_view name) const {
  std::string out = fmt::format("{}  {}", name, col_type);
  out += nullable ? " · NULL" : " · NOT NULL";
  if (key == "PRI") out += " · PRIMARY KEY";
  if (key == "UNI") out += " · UNIQUE";
  if (key == "MUL") out += " · INDEXED";
  if (!extra.empty()) out += " · " + extra;
  if (default_value) out += " · DEFAULT " + *default_value;
  return out;
}

// Returns either the text to store or a message, not both. Text, Enum, Set and Json work on the
// input as typed, because spaces may belong to the value; the other classes use and return the
// trimmed text.
Validated ColEdit::validate(std::string_view text) const {
  const std::string_view t = chars::trim_space(text);
  auto fail = [](std::string message) { return Validated{{}, std::move(message)}; };
  switch (cls()) {
    case VC::Text:
      return {std::string(text), std::nullopt};
    case VC::Integer:
      return is_integer(t) ? Validated{std::string(t), std::nullopt} : fail("Whole number expected");
    case VC::Decimal:
      return is_decimal(t) ? Validated{std::string(t), std::nullopt} : fail("Number expected");
    case VC::Enum: {
      // Without a member list there is nothing to compare with, so the text is accepted as it is.
      if (members.empty()) return {std::string(text), std::nullopt};
      for (const auto& m : members)
        if (m == text) return {std::string(text), std::nullopt};
      return fail(fmt::format("Not one of: {}", fmt::join(members, ", ")));
    }
    case VC::Set: {
      if (members.empty()) return {std::string(text), std::nullopt};
      std::vector<std::string> unknown;
      for (auto piece : split(text, ',')) {
        // Empty pieces are skipped, so an empty input is valid and stands for a set without
        // members.
        if (piece.empty()) continue;
        if (std::find(members.begin(), members.end(), piece) == members.end()) unknown.emplace_back(piece);
      }
      if (unknown.empty()) return {std::string(text), std::nullopt};
      return fail(fmt::format("Unknown member: {}", fmt::join(unknown, ", ")));
    }
    case VC::Boolean: {
      // Several spellings are folded into the column's own literal: "Yes" becomes "1", or "true"
      // for a boolean column.
      const std::string l = lower(t);
      if (l == "1" || l == "true" || l == "yes" || l == "on") return {std::string(on_text()), std::nullopt};
      if (l == "0" || l == "false" || l == "no" || l == "off") return {std::string(off_text()), std::nullopt};
      return fail("Use 1 or 0");
    }
    case VC::Date:
      return is_date(t) ? Validated{std::string(t), std::nullopt} : fail("Date expected: YYYY-MM-DD");
    case VC::DateTime: {
      const std::string message = "Date/time expected: YYYY-MM-DD HH:MM:SS";
      // Either separator is accepted and a space is written back: "2024-05-01T10:30" is stored as
      // "2024-05-01 10:30".
      const std::size_t sep = t.find_first_of("T ");
      const std::string_view date = t.substr(0, sep);
      if (!is_date(date)) return fail(message);
      // A date alone is enough, also when a "T" follows it with nothing after.
      if (sep == std::string_view::npos || sep + 1 >= t.size()) return {std::string(date), std::nullopt};
      const std::string_view time = t.substr(sep + 1);
      if (!is_time(time, 23)) return fail(message);
      return {fmt::format("{} {}", date, time), std::nullopt};
    }
    case VC::Time:
      // MySQL's TIME is a duration that reaches 838:59:59, hence an hour limit far above 23.
      return is_time(t, 838) ? Validated{std::string(t), std::nullopt} : fail("Time expected: HH:MM:SS");
    case VC::Year:
      return t.size() == 4 && all_digits(t) ? Validated{std::string(t), std::nullopt} : fail("Year expected: YYYY");
    case VC::Json: {
      tavix_core::json::ParseError detail;
      if (tavix_core::json::parse(text, &detail).ok()) return {std::string(text), std::nullopt};
      return fail(fmt::format("Invalid JSON: {}", detail.message));
    }
  }
  // The cases above all return, so this is reached only if the stored class number matches none of
  // them.
  return {std::string(text), std::nullopt};
}

}  // namespace tavix::grid
