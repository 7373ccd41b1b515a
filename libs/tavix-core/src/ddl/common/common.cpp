/*
 * Holds small helpers shared by the table design code: labels for type families, a normal form for
 * foreign key rules, readers for SQL literals and type arguments, and the step that folds index
 * rows into a TableDesign. The readers of a single value trim white space and then need the whole
 * text to match, so trailing junk means no result, not a partial one.
 */
#include "tavix/ddl/common.hpp"

#include <charconv>

#include "tavix/ddl/types.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

std::string_view family_label(Family f) {
  switch (f) {
    case Family::Integer:
      return "Integer";
    case Family::FixedPoint:
      return "Fixed point";
    case Family::FloatingPoint:
      return "Floating point";
    case Family::Bit:
      return "Bit";
    case Family::String:
      return "String";
    case Family::Text:
      return "Text";
    case Family::Binary:
      return "Binary";
    case Family::Blob:
      return "Blob";
    case Family::DateTime:
      return "Date & time";
    case Family::EnumSet:
      return "Enum & set";
    case Family::Json:
      return "JSON";
    case Family::Spatial:
      return "Spatial";
    case Family::Other:
      return "Other";
  }
  // Reached only for a value with no case above. Leaving out a default label lets the compiler
  // warn when a new enumerator has no label.
  return "Other";
}

}  // namespace tavix_core::ddl

namespace tavix_core::ddl::common {

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = chars::upper(c);
  return out;
}

// Makes spellings of a rule comparable: " set_null " becomes "SET NULL", and an empty rule counts
// as "NO ACTION".
std::string norm_rule(std::string_view rule) {
  std::string out = to_upper(chars::trim_white_space(rule));
  if (out.empty()) return "NO ACTION";
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

// Reads text that is one quoted literal, with an optional N, n or E prefix, and returns its
// content. N'it''s' gives it's, while 'a' || 'b' gives nullopt because the quote after a is not
// doubled.
std::optional<std::string> string_literal(std::string_view text) {
  std::string_view t = chars::trim_white_space(text);
  if (t.size() >= 2 && (t[0] == 'N' || t[0] == 'n' || t[0] == 'E') && t[1] == '\'')
    t.remove_prefix(2);
  else if (!t.empty() && t[0] == '\'')
    t.remove_prefix(1);
  else
    return std::nullopt;
  // A lone quote is already empty here, so the opening quote can't also count as the closing one.
  if (t.empty() || t.back() != '\'') return std::nullopt;
  t.remove_suffix(1);
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\'') {
      if (i + 1 >= t.size() || t[i + 1] != '\'') return std::nullopt;
      out += '\'';
      ++i;
      continue;
    }
    out += t[i];
  }
  return out;
}

// Takes plain decimals such as "-1.5"; an exponent form such as "1e5" is refused.
bool is_number(std::string_view text) {
  std::string_view t = chars::trim_white_space(text);
  // One sign at most: "--5" would start a comment where it is written bare.
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  if (t.empty()) return false;
  int dots = 0;
  for (char c : t) {
    if (c == '.') {
      if (++dots > 1) return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

namespace {

// Needs every character to be used and the value to fit U: "+12" gives 12, while "12a" gives
// nullopt, as does "4294967296" for 32 bits.
template <class U>
std::optional<U> parse_unsigned(std::string_view text) {
  std::string_view t = chars::trim_white_space(text);
  if (t.starts_with('+')) t.remove_prefix(1);
  // from_chars alone would take a leading "-" or stop early.
  if (t.empty() || !chars::is_digit(static_cast<unsigned char>(t.front()))) return std::nullopt;
  U v{};
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_unsigned<std::uint32_t>(text); }

std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_unsigned<std::uint64_t>(text); }

// Splits at commas and drops pieces that don't parse: "10, 2" gives 10 and 2, "max" gives an empty
// list. A dropped piece shifts the later ones, so positions need not match those in args.
std::vector<std::uint32_t> numbers(std::string_view args) {
  std::vector<std::uint32_t> out;
  std::size_t i = 0;
  while (i <= args.size()) {
    std::size_t comma = args.find(',', i);
    if (comma == std::string_view::npos) comma = args.size();
    if (auto n = parse_u32(args.substr(i, comma - i))) out.push_back(*n);
    i = comma + 1;
  }
  return out;
}

// DECIMAL with 10 and 2 gives "DECIMAL(10,2)"; a scale without a length is ignored.
std::string with_params(std::string_view name, std::optional<std::uint32_t> length,
                        std::optional<std::uint32_t> scale) {
  std::string out(name);
  if (!length) return out;
  out += '(' + std::to_string(*length);
  if (scale) out += ',' + std::to_string(*scale);
  out += ')';
  return out;
}

Error table_not_found(std::string_view database, std::string_view table) {
  return Error::server("Table " + std::string(table) + " not found in " + std::string(database));
}

// Takes one row per index column. The first row for a name sets the fields of the whole index and
// later rows only append, so callers must pass rows in column order.
void add_index_row(TableDesign& d, IndexRow row) {
  bool added = false;
  IndexDef& ix = named(d.indexes, row.name, added);
  if (added) {
    ix.kind = row.kind;
    ix.method = std::move(row.method);
    ix.visible = row.visible;
    ix.predicate = std::move(row.predicate);
  }
  if (row.included)
    ix.include.push_back(std::move(row.part.column));
  else
    ix.parts.push_back(std::move(row.part));
}

}  // namespace tavix_core::ddl::common
