// The SQL Server type table, type parsing and type SQL.

#include <array>
#include <vector>

#include "tavix/ddl/common.hpp"
#include "tavix/ddl/mssql.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ddl {

namespace {

using K = ParamKind;
using F = Family;

// Holds the SQL Server types and converts between type text and ColumnType. parse_type reduces
// equivalent spellings to one form, and type_sql writes that form back using the parameter kind
// found in this table. The (MAX) variants are entries of their own without a parameter, so
// parse_type has to produce names that include the suffix. Names are stored in upper case, as
// parse_type returns them. The array size is part of the declaration and must be changed along
// with the rows.
constexpr std::array<TypeSpec, 36> kTypes{{
    {K::None, false, 0, 0, 0, "TINYINT", "1 byte · 0…255", F::Integer},
    {K::None, false, 0, 0, 0, "SMALLINT", "2 bytes · −32,768…32,767", F::Integer},
    {K::None, false, 0, 0, 0, "INT", "4 bytes · −2.1B…2.1B", F::Integer},
    {K::None, false, 0, 0, 0, "BIGINT", "8 bytes · ±9.2×10¹⁸", F::Integer},
    {K::PrecisionScale, false, 38, 38, 18, "DECIMAL", "Exact fixed point · precision ≤ 38", F::FixedPoint},
    {K::PrecisionScale, false, 38, 38, 18, "NUMERIC", "Same as DECIMAL", F::FixedPoint},
    {K::None, false, 0, 0, 0, "MONEY", "8-byte currency · 4 decimals", F::FixedPoint},
    {K::None, false, 0, 0, 0, "SMALLMONEY", "4-byte currency · 4 decimals", F::FixedPoint},
    {K::Length, false, 1, 53, 53, "FLOAT", "Approximate · FLOAT(24) = 4 bytes, FLOAT(53) = 8 bytes", F::FloatingPoint},
    {K::None, false, 0, 0, 0, "REAL", "4-byte approximate", F::FloatingPoint},
    {K::None, false, 0, 0, 0, "BIT", "0 / 1 / NULL", F::Bit},
    {K::Length, false, 1, 8000, 1, "CHAR", "Fixed length, non-Unicode · 1–8,000 bytes", F::String},
    {K::Length, true, 1, 8000, 255, "VARCHAR", "Variable length, non-Unicode · 1–8,000 bytes", F::String},
    {K::Length, false, 1, 4000, 1, "NCHAR", "Fixed length Unicode · 1–4,000 characters", F::String},
    {K::Length, true, 1, 4000, 255, "NVARCHAR", "Variable length Unicode · 1–4,000 characters", F::String},
    {K::None, false, 0, 0, 0, "VARCHAR(MAX)", "Non-Unicode text up to 2 GB", F::Text},
    {K::None, false, 0, 0, 0, "NVARCHAR(MAX)", "Unicode text up to 2 GB", F::Text},
    {K::None, false, 0, 0, 0, "TEXT", "Deprecated · use VARCHAR(MAX)", F::Text},
    {K::None, false, 0, 0, 0, "NTEXT", "Deprecated · use NVARCHAR(MAX)", F::Text},
    {K::Length, false, 1, 8000, 1, "BINARY", "Fixed-length bytes · 1–8,000", F::Binary},
    {K::Length, true, 1, 8000, 255, "VARBINARY", "Variable-length bytes · 1–8,000", F::Binary},
    {K::None, false, 0, 0, 0, "VARBINARY(MAX)", "Bytes up to 2 GB", F::Blob},
    {K::None, false, 0, 0, 0, "IMAGE", "Deprecated · use VARBINARY(MAX)", F::Blob},
    {K::None, false, 0, 0, 0, "DATE", "0001-01-01 … 9999-12-31", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "TIME", "Time of day · fractional seconds 0–7", F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "DATETIME2", "Date and time · fractional seconds 0–7 · no time zone",
     F::DateTime},
    {K::FractionalSeconds, false, 0, 0, 0, "DATETIMEOFFSET", "Date and time with a UTC offset", F::DateTime},
    {K::None, false, 0, 0, 0, "DATETIME", "Legacy · 1753…9999 · 3.33 ms precision", F::DateTime},
    {K::None, false, 0, 0, 0, "SMALLDATETIME", "Legacy · minute precision", F::DateTime},
    {K::None, false, 0, 0, 0, "UNIQUEIDENTIFIER", "16-byte GUID", F::Other},
    {K::None, false, 0, 0, 0, "XML", "XML document", F::Other},
    {K::None, false, 0, 0, 0, "SQL_VARIANT", "Values of most types", F::Other},
    {K::None, false, 0, 0, 0, "ROWVERSION", "Auto-updated binary row version", F::Other},
    {K::None, false, 0, 0, 0, "HIERARCHYID", "Position in a hierarchy", F::Other},
    {K::None, false, 0, 0, 0, "GEOGRAPHY", "Round-earth spatial data", F::Spatial},
    {K::None, false, 0, 0, 0, "GEOMETRY", "Planar spatial data", F::Spatial},
}};

}  // namespace

std::span<const TypeSpec> MssqlDialect::types() { return kTypes; }

// The result can be null for a name that isn't in the table, and callers test for that before
// using it.
const TypeSpec* MssqlDialect::type_spec(std::string_view name) { return common::find_type(kTypes, name); }

ColumnType MssqlDialect::parse_type(std::string_view text) {
  // This string must live until the end of the function, because base and args are views into it.
  // Lower case lets MAX be matched in any spelling.
  const std::string l = chars::lowered(chars::trim_white_space(text));
  std::string_view base = l, args;
  bool has_args = false;
  if (const std::size_t open = l.find('('); open != std::string::npos) {
    base = chars::trim_white_space(std::string_view(l).substr(0, open));
    // Takes everything after the opening parenthesis, and the loop below strips the closing ones,
    // so text that lacks the closing parenthesis parses the same way.
    args = std::string_view(l).substr(open + 1);
    while (!args.empty() && args.back() == ')') args.remove_suffix(1);
    has_args = true;
  }
  ColumnType out;
  out.name = common::to_upper(base);
  // The suffix becomes part of the name and no length is set: nvarchar(max) gives NVARCHAR(MAX),
  // which the table lists as text rather than as a string with a length.
  if (has_args && chars::trim_white_space(args) == "max" &&
      (out.name == "VARCHAR" || out.name == "NVARCHAR" || out.name == "VARBINARY")) {
    out.name += "(MAX)";
    return out;
  }
  const std::vector<std::uint32_t> nums = common::numbers(args);
  // These values are the server's defaults, so they are dropped: datetime2(7) and datetime2 give
  // the same ColumnType. The catalog reports the 7 explicitly, and keeping it would make an
  // untouched column look changed.
  if (!nums.empty() &&
      (((out.name == "TIME" || out.name == "DATETIME2" || out.name == "DATETIMEOFFSET") && nums[0] == 7) ||
       (out.name == "FLOAT" && nums[0] == 53)))
    return out;
  // decimal(10, 2) gives length 10 and scale 2. Without numbers both stay unset, which differs
  // from zero.
  if (!nums.empty()) out.length = nums[0];
  if (nums.size() > 1) out.scale = nums[1];
  // decimal(10) means scale 0 in SQL Server. Setting it makes the result equal to decimal(10,0),
  // the form type_text builds from the catalog.
  if ((out.name == "DECIMAL" || out.name == "NUMERIC") && nums.size() == 1) out.scale = 0;
  return out;
}

std::string MssqlDialect::type_sql(const ColumnType& type) {
  const TypeSpec* spec = type_spec(type.name);
  // An unknown type is treated as having no parameter kind and reaches the last return, so its
  // length and scale are written as given.
  const ParamKind kind = spec ? spec->kind : ParamKind::None;
  // These kinds take a single number, so a scale left over from an earlier type is ignored:
  // NVARCHAR with length 255 and scale 2 is written with 255 alone.
  if (spec && (kind == ParamKind::Length || kind == ParamKind::FractionalSeconds))
    return common::with_params(type.name, type.length, std::nullopt);
  // A scale can't be written without a precision before it, so the missing one is filled in from
  // the type's table entry.
  if (spec && kind == ParamKind::PrecisionScale && !type.length && type.scale)
    return common::with_params(type.name, spec->c, type.scale);
  return common::with_params(type.name, type.length, type.scale);
}

}  // namespace tavix_core::ddl
