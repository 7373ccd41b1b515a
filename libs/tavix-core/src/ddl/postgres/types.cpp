// The PostgreSQL type table, type parsing and type SQL.

#include <array>
#include <vector>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/postgres.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

using K = ParamKind;
using F = Family;

// parse_type treats a name as known only if it is in this table, so every target in kAliases needs
// an entry here. The array size has to match the number of rows: a larger size compiles, but
// leaves blank entries at the end.
constexpr std::array<TypeSpec, 30> kTypes{{
    {K::None, false, 0, 0, 0, "SMALLINT", "2 bytes · −32,768…32,767", F::Integer},
    {K::None, false, 0, 0, 0, "INTEGER", "4 bytes · −2.1B…2.1B", F::Integer},
    {K::None, false, 0, 0, 0, "BIGINT", "8 bytes · ±9.2×10¹⁸", F::Integer},
    {K::PrecisionScale, false, 1000, 1000, 18, "NUMERIC", "Exact · precision up to 1000 (or unconstrained)",
     F::FixedPoint},
    {K::None, false, 0, 0, 0, "MONEY", "Currency (locale dependent)", F::FixedPoint},
    {K::None, false, 0, 0, 0, "REAL", "4-byte approximate", F::FloatingPoint},
    {K::None, false, 0, 0, 0, "DOUBLE PRECISION", "8-byte approximate", F::FloatingPoint},
    {K::None, false, 0, 0, 0, "BOOLEAN", "true / false / NULL", F::Bit},
    {K::Length, false, 1, 10485760, 1, "CHAR", "Fixed length, blank padded", F::String},
    {K::Length, false, 1, 10485760, 255, "VARCHAR", "Variable length (no length = unlimited)", F::String},
    {K::None, false, 0, 0, 0, "TEXT", "Unlimited text", F::Text},
    {K::None, false, 0, 0, 0, "CITEXT", "Case-insensitive text (extension)", F::Text},
    {K::None, false, 0, 0, 0, "BYTEA", "Binary string", F::Blob},
    {K::None, false, 0, 0, 0, "DATE", "Calendar date", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "TIME", "Time of day · precision 0–6", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "TIMETZ", "Time of day with time zone", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "TIMESTAMP", "Date and time without time zone · precision 0–6", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "TIMESTAMPTZ", "Date and time with time zone (stored as UTC)", F::DateTime},
    {K::None, false, 0, 0, 0, "INTERVAL", "Time span", F::DateTime},
    {K::None, false, 0, 0, 0, "UUID", "128-bit UUID", F::Other},
    {K::None, false, 0, 0, 0, "JSONB", "Binary JSON (indexable)", F::Json},
    {K::None, false, 0, 0, 0, "JSON", "JSON text, kept as written", F::Json},
    {K::None, false, 0, 0, 0, "INET", "IPv4/IPv6 host or network", F::Other},
    {K::None, false, 0, 0, 0, "CIDR", "IPv4/IPv6 network", F::Other},
    {K::None, false, 0, 0, 0, "MACADDR", "MAC address", F::Other},
    {K::None, false, 0, 0, 0, "XML", "XML document", F::Other},
    {K::None, false, 0, 0, 0, "TSVECTOR", "Full-text search document", F::Other},
    {K::None, false, 0, 0, 0, "INT4RANGE", "Range of integer", F::Other},
    {K::None, false, 0, 0, 0, "TSTZRANGE", "Range of timestamptz", F::Other},
    {K::None, false, 0, 0, 0, "POINT", "Point on a plane", F::Spatial},
}};

// The key must be lower case, since it is compared with lowered text; the name is spelled as in
// kTypes.
struct Alias {
  std::string_view key, name;
};

// Covers short names and the long forms that format_type prints. The serial names map to their
// plain integer types, so the sequence behind them is not part of the parsed type. Types whose
// upper-cased name is already in kTypes, such as uuid, need no alias.
constexpr Alias kAliases[] = {
    {"int", "INTEGER"},
    {"int4", "INTEGER"},
    {"integer", "INTEGER"},
    {"serial", "INTEGER"},
    {"int2", "SMALLINT"},
    {"smallint", "SMALLINT"},
    {"smallserial", "SMALLINT"},
    {"int8", "BIGINT"},
    {"bigint", "BIGINT"},
    {"bigserial", "BIGINT"},
    {"char", "CHAR"},
    {"bpchar", "CHAR"},
    {"character", "CHAR"},
    {"varchar", "VARCHAR"},
    {"character varying", "VARCHAR"},
    {"real", "REAL"},
    {"float4", "REAL"},
    {"float", "DOUBLE PRECISION"},
    {"float8", "DOUBLE PRECISION"},
    {"double precision", "DOUBLE PRECISION"},
    {"bool", "BOOLEAN"},
    {"boolean", "BOOLEAN"},
    {"numeric", "NUMERIC"},
    {"decimal", "NUMERIC"},
    {"time", "TIME"},
    {"time without time zone", "TIME"},
    {"timetz", "TIMETZ"},
    {"time with time zone", "TIMETZ"},
    {"timestamp", "TIMESTAMP"},
    {"timestamp without time zone", "TIMESTAMP"},
    {"timestamptz", "TIMESTAMPTZ"},
    {"timestamp with time zone", "TIMESTAMPTZ"},
};

}  // namespace

std::span<const TypeSpec> PostgresDialect::types() { return kTypes; }

// Null means the type is not in the table; parse_type uses that to decide when to keep a type's
// text unchanged.
const TypeSpec* PostgresDialect::type_spec(std::string_view name) { return common::find_type(kTypes, name); }

// "10,2" gives length 10 and scale 2, and "20" gives length 20 with no scale. Empty text leaves
// both unset, numbers after the second are ignored, and the name is left for the caller to fill.
ColumnType postgres::parse_args(std::string_view text) {
  const std::vector<std::uint32_t> nums = common::numbers(text);
  ColumnType out;
  if (!nums.empty()) out.length = nums[0];
  if (nums.size() > 1) out.scale = nums[1];
  return out;
}

// Turns a type's text into a kTypes name with its parameters. For example, "character varying(20)"
// splits into the key "character varying" and the argument 20, and the alias makes it VARCHAR with
// length 20. Whatever is not recognised comes back whole as the name, with no length or scale:
// "bit(8)" keeps its 8 inside the name.
ColumnType PostgresDialect::parse_type(std::string_view text) {
  const std::string_view whole = chars::trim_white_space(text);
  const std::string l = chars::lowered(whole);
  // A type the table does not know (an enum, a domain, "char", a schema's
  // type) keeps the text format_type gave it: case and quotes matter there.
  ColumnType verbatim;
  verbatim.name = std::string(whole);
  // The element type is parsed by itself and rendered back into the name, so "integer[]" becomes
  // INTEGER[]. An array's length thus lives in its name and not in the length field.
  if (l.size() >= 2 && l.substr(l.size() - 2) == "[]") {
    ColumnType element = parse_type(whole.substr(0, whole.size() - 2));
    // For an unknown element the whole text is kept, brackets included, so that the upper-casing
    // below cannot change a case-sensitive name.
    if (!element.name.empty() && !type_spec(element.name)) return verbatim;
    ColumnType out;
    out.name = common::to_upper(type_sql(element) + "[]");
    return out;
  }
  std::string key = l;
  ColumnType args;
  const std::size_t open = l.find('('), close = l.find(')');
  // Requiring close after open keeps the length passed to substr from wrapping around.
  if (open != std::string::npos && close != std::string::npos && close > open) {
    const std::string base(chars::trim_white_space(std::string_view(l).substr(0, open)));
    const std::string tail(chars::trim_white_space(std::string_view(l).substr(close + 1)));
    // The parameter can sit in the middle of a name: "timestamp(3) with time zone" gives the base
    // "timestamp" and the tail "with time zone", joined into the key that maps to TIMESTAMPTZ,
    // with 3 as its argument.
    key = tail.empty() ? base : base + " " + tail;
    args = postgres::parse_args(std::string_view(l).substr(open + 1, close - open - 1));
  }
  ColumnType out;
  out.name = common::to_upper(key);
  for (const auto& a : kAliases)
    if (a.key == key) out.name = std::string(a.name);
  // A double quote anywhere rules out a match, because PostgreSQL's quoted "char" is a different
  // type from char. Empty input skips this return and yields an empty name.
  if (!out.name.empty() && (whole.find('"') != std::string_view::npos || !type_spec(out.name))) return verbatim;
  out.length = args.length;
  out.scale = args.scale;
  // Six fractional digits is PostgreSQL's default, so timestamp(6) and timestamp are the same type
  // and must produce the same design.
  if ((out.name == "TIME" || out.name == "TIMETZ" || out.name == "TIMESTAMP" || out.name == "TIMESTAMPTZ") &&
      out.length == 6u)
    out.length.reset();
  return out;
}

// parse_type also calls this to render an array's element, so a change in the format changes the
// names arrays are stored under.
std::string PostgresDialect::type_sql(const ColumnType& type) {
  // An array keeps its parameters inside its name.
  if (type.length && !type.scale && type.name.ends_with("[]")) return type.name;
  return common::with_params(type.name, type.length, type.scale);
}

}  // namespace tavix_core::ddl
