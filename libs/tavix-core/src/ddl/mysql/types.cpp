// The MySQL type table, its version gates, type parsing and type SQL.

#include <array>
#include <vector>

#include "tavix/catalog/catalog.hpp"
#include "tavix/ddl/mysql.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

using K = ParamKind;
using F = Family;

// The first two numbers depend on the kind: lowest and highest length for Length, highest
// precision and scale for PrecisionScale, and the most values for Values. BIT is thus 1 to 64 and
// SET allows 64 members. validate reads its limits from here. The array size must grow with each
// added row, or the table doesn't compile.
constexpr std::array<TypeSpec, 40> kTypes{{
    {K::Width, false, 0, 0, 0, "TINYINT", "1 byte · −128…127 (0…255 unsigned) · TINYINT(1) = boolean", F::Integer},
    {K::Width, false, 0, 0, 0, "SMALLINT", "2 bytes · −32,768…32,767", F::Integer},
    {K::Width, false, 0, 0, 0, "MEDIUMINT", "3 bytes · −8.4M…8.4M", F::Integer},
    {K::Width, false, 0, 0, 0, "INT", "4 bytes · −2.1B…2.1B (0…4.3B unsigned)", F::Integer},
    {K::Width, false, 0, 0, 0, "BIGINT", "8 bytes · ±9.2×10¹⁸", F::Integer},
    {K::PrecisionScale, false, 65, 30, 10, "DECIMAL", "Exact fixed point · precision ≤ 65, scale ≤ 30", F::FixedPoint},
    {K::MD, false, 0, 0, 0, "FLOAT", "4-byte approximate", F::FloatingPoint},
    {K::MD, false, 0, 0, 0, "DOUBLE", "8-byte approximate", F::FloatingPoint},
    {K::Length, false, 1, 64, 1, "BIT", "Bit field · 1–64 bits", F::Bit},
    {K::Length, false, 0, 255, 1, "CHAR", "Fixed length · 0–255 characters", F::String},
    {K::Length, true, 0, 65535, 255, "VARCHAR", "Variable length · limited by the 65,535-byte row size", F::String},
    {K::None, false, 0, 0, 0, "TINYTEXT", "Up to 255 bytes", F::Text},
    {K::None, false, 0, 0, 0, "TEXT", "Up to 64 KB", F::Text},
    {K::None, false, 0, 0, 0, "MEDIUMTEXT", "Up to 16 MB", F::Text},
    {K::None, false, 0, 0, 0, "LONGTEXT", "Up to 4 GB", F::Text},
    {K::Length, false, 0, 255, 1, "BINARY", "Fixed-length bytes · 0–255", F::Binary},
    {K::Length, true, 0, 65535, 255, "VARBINARY", "Variable-length bytes", F::Binary},
    {K::None, false, 0, 0, 0, "TINYBLOB", "Up to 255 bytes", F::Blob},
    {K::None, false, 0, 0, 0, "BLOB", "Up to 64 KB", F::Blob},
    {K::None, false, 0, 0, 0, "MEDIUMBLOB", "Up to 16 MB", F::Blob},
    {K::None, false, 0, 0, 0, "LONGBLOB", "Up to 4 GB", F::Blob},
    {K::None, false, 0, 0, 0, "DATE", "1000-01-01 … 9999-12-31", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "TIME", "−838:59:59 … 838:59:59 · fractional seconds 0–6", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "DATETIME", "1000 … 9999 · no time zone · fsp 0–6", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "TIMESTAMP",
     "1970 … 2038 UTC · converted to the session time zone · fsp 0–6", F::DateTime},
    {K::None, false, 0, 0, 0, "YEAR", "1901 … 2155", F::DateTime},
    {K::Values, false, 65535, 0, 0, "ENUM", "One value from a list", F::EnumSet},
    {K::Values, false, 64, 0, 0, "SET", "Any combination of up to 64 values", F::EnumSet},
    {K::None, false, 0, 0, 0, "JSON", "Validated JSON document", F::Json},
    {K::None, false, 0, 0, 0, "GEOMETRY", "Any geometry", F::Spatial},
    {K::None, false, 0, 0, 0, "POINT", "Single point", F::Spatial},
    {K::None, false, 0, 0, 0, "LINESTRING", "Line string", F::Spatial},
    {K::None, false, 0, 0, 0, "POLYGON", "Polygon", F::Spatial},
    {K::None, false, 0, 0, 0, "MULTIPOINT", "Point collection", F::Spatial},
    {K::None, false, 0, 0, 0, "MULTILINESTRING", "Line string collection", F::Spatial},
    {K::None, false, 0, 0, 0, "MULTIPOLYGON", "Polygon collection", F::Spatial},
    {K::None, false, 0, 0, 0, "GEOMETRYCOLLECTION", "Mixed geometry collection", F::Spatial},
    {K::None, false, 0, 0, 0, "UUID", "MariaDB 10.7+ native UUID", F::Other},
    {K::None, false, 0, 0, 0, "INET6", "MariaDB 10.5+ IPv6/IPv4 address", F::Other},
    {K::None, false, 0, 0, 0, "INET4", "MariaDB 10.10+ IPv4 address", F::Other},
}};

struct Alias {
  std::string_view from, to;
};

// `from` must be upper case, because parse_type compares it with the upper-cased head, and `to`
// must be a name in kTypes.
constexpr Alias kAliases[] = {
    {"DEC", "DECIMAL"},     {"FIXED", "DECIMAL"}, {"NUMERIC", "DECIMAL"}, {"BOOL", "TINYINT"},
    {"BOOLEAN", "TINYINT"}, {"INTEGER", "INT"},   {"REAL", "DOUBLE"},     {"DOUBLE PRECISION", "DOUBLE"},
};

// Position of the first Unicode white space at or after `from`, or npos;
// `len` gets its length.
std::size_t find_white(std::string_view s, std::size_t from, std::size_t& len) {
  // `len` is written by each decode, so on a hit it holds the width of the white space and the
  // caller can step over it, even when it takes several bytes.
  for (std::size_t i = from; i < s.size(); i += len)
    if (chars::is_white_space(chars::decode_utf8(s, i, len))) return i;
  return std::string_view::npos;
}

// Compares whole words split at white space, with case significant; parse_type passes lower-cased
// text. Two spaces in a row give an empty piece, which matches no real word.
bool has_word(std::string_view rest, std::string_view word) {
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t len = 0;
    const std::size_t w = find_white(rest, i, len);
    const std::size_t end = w == std::string_view::npos ? rest.size() : w;
    if (rest.substr(i, end - i) == word) return true;
    if (w == std::string_view::npos) break;
    // Steps past the white space: in "unsigned zerofill" the first word ends at 8 and the next
    // starts at 9. If the text ends in white space, i equals the size and the last pass sees an
    // empty piece.
    i = w + len;
  }
  return false;
}

// End of the parenthesised arguments that open at t[open]: the position of
// the matching ")", or npos. Quotes hide parentheses; '' and \x stay inside.
std::size_t matching_close(std::string_view t, std::size_t open) {
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = open; i < t.size(); ++i) {
    const char c = t[i];
    if (quoted) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \' doesn't end the string.
        ++i;
      } else if (c == '\'') {
        if (i + 1 < t.size() && t[i + 1] == '\'')
          ++i;
        else
          quoted = false;
      }
      continue;
    }
    if (c == '\'') {
      quoted = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // Depth becomes 1 at the opening parenthesis itself, so this is its partner. In
      // "enum('a)','b')" the first ")" is inside quotes and never gets here.
      if (depth == 1) return i;
      --depth;
    }
  }
  return std::string_view::npos;
}

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const TypeSpec> MySqlDialect::types() { return kTypes; }

const TypeSpec* MySqlDialect::type_spec(std::string_view name) { return common::find_type(kTypes, name); }

// Types without a rule here count as available on every server. JSON has no version limit on
// MariaDB but needs 5.7.8 on MySQL; the other three are limited to MariaDB.
bool MySqlDialect::type_available(const TypeSpec& spec, const ServerInfo& server) {
  const bool maria = server.flavor == Flavor::MariaDb;
  if (spec.name == "JSON") return maria || (server.flavor == Flavor::MySql && server.at_least(5, 7, 8));
  if (spec.name == "UUID") return maria && server.at_least(10, 7);
  if (spec.name == "INET6") return maria && server.at_least(10, 5);
  if (spec.name == "INET4") return maria && server.at_least(10, 10);
  return true;
}

// Splits the text into head, arguments and rest. "int(10) unsigned" gives "int", "10" and "
// unsigned", and so INT with length 10 and is_unsigned set. An unknown name is kept in upper case
// and not rejected; validate reports it.
ColumnType MySqlDialect::parse_type(std::string_view text) {
  const std::string_view t = chars::trim_white_space(text);
  std::string_view head, args, rest;
  bool has_args = false;
  if (const std::size_t open = t.find('('); open != std::string_view::npos) {
    head = t.substr(0, open);
    has_args = true;
    const std::size_t close = matching_close(t, open);
    if (close == std::string_view::npos) {
      // With no matching ")", everything after "(" counts as arguments and the rest stays empty,
      // so no attributes are read.
      args = t.substr(open + 1);
    } else {
      args = t.substr(open + 1, close - open - 1);
      rest = t.substr(close + 1);
    }
  } else {
    // Without parentheses the first word is the name. "double precision" therefore has the head
    // "double", with "precision" left in the rest and ignored; "double precision(10,2)" has both
    // words in the head and needs its alias.
    std::size_t len = 0;
    const std::size_t w = find_white(t, 0, len);
    head = t.substr(0, w);
    if (w != std::string_view::npos) rest = t.substr(w + len);
  }

  const std::string head_up = common::to_upper(chars::trim_white_space(head));
  ColumnType out;
  // `head_up` keeps the name as written, because the BOOL test below can't use `out.name`, which
  // is TINYINT by then.
  out.name = head_up;
  for (const auto& a : kAliases)
    if (a.from == head_up) out.name = std::string(a.to);

  if (has_args && (out.name == "ENUM" || out.name == "SET")) {
    ColumnInfo list;
    // Rebuilds a column type text so that ColumnInfo::enum_values does the splitting of the quoted
    // list. The arguments keep their case, since they are cut from the original text.
    list.column_type = chars::lowered(out.name) + "(" + std::string(args) + ")";
    out.values = list.enum_values();
  } else if (has_args) {
    // "decimal(10,2)" gives length 10 and scale 2. Without a comma, substr takes the whole
    // argument and the scale stays unset; text after a second comma is ignored.
    const std::size_t comma = args.find(',');
    out.length = common::parse_u32(args.substr(0, comma));
    if (comma != std::string_view::npos) {
      const std::string_view second = args.substr(comma + 1);
      out.scale = common::parse_u32(second.substr(0, second.find(',')));
    }
  } else if (head_up == "BOOL" || head_up == "BOOLEAN") {
    // BOOL and BOOLEAN carry no arguments but mean TINYINT(1), so the length is filled in here.
    out.length = 1;
  }

  // Only these two attributes are kept from the rest; other words there are dropped.
  const std::string rest_l = chars::lowered(rest);
  out.is_unsigned = has_word(rest_l, "unsigned");
  out.zerofill = has_word(rest_l, "zerofill");
  return out;
}

// Uses default quoting, which matters just for ENUM and SET, the types whose SQL contains string
// literals.
std::string MySqlDialect::type_sql(const ColumnType& type) { return mysql::type_sql(type, {}); }

std::string mysql::type_sql(const ColumnType& type, const sql::ValueQuoting& quoting) {
  const std::string n = common::to_upper(type.name);
  const TypeSpec* spec = MySqlDialect::type_spec(n);
  std::string out;
  // A name that isn't in the table takes the Width branch, so its length is still passed on
  // instead of being lost.
  switch (spec ? spec->kind : ParamKind::Width) {
    case ParamKind::PrecisionScale:
    case ParamKind::MD:
      out = common::with_params(n, type.length, type.scale);
      break;
    case ParamKind::Values: {
      out = n + "(";
      // An empty value list gives "ENUM()" here; validate reports that case to the user.
      for (std::size_t i = 0; i < type.values.size(); ++i) {
        if (i) out += ',';
        out += text_literal(type.values[i], quoting);
      }
      out += ')';
      break;
    }
    case ParamKind::None:
      out = n;
      break;
    case ParamKind::Width:
    case ParamKind::Length:
    case ParamKind::FractionalSeconds:
      out = common::with_params(n, type.length);
      break;
  }
  // Unknown types count as numeric, so their attributes survive. For a known type outside these
  // families the flags are left out of the SQL, and validate reports them.
  const bool numeric = !spec || spec->family == Family::Integer || spec->family == Family::FixedPoint ||
                       spec->family == Family::FloatingPoint;
  // UNSIGNED goes before ZEROFILL, and both follow the parameters, as in "INT(10) UNSIGNED
  // ZEROFILL".
  if (numeric && type.is_unsigned) out += " UNSIGNED";
  if (numeric && type.zerofill) out += " ZEROFILL";
  return out;
}

}  // namespace tavix_core::ddl
