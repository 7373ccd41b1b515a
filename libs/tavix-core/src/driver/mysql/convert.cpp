// Column descriptions and values of Connector/C as ColumnMeta and cell bytes.

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "tavix/driver/mysql.hpp"
#include "tavix/result/cell_text.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::driver::mysql {

namespace {

// Describes MySQL result columns as ColumnMeta and writes decoded values as cell bytes. For a
// column, type_of picks a type name and kind from the wire type, leaving the string types to
// string_type, and column_meta adds the cleaned names and the flags. For a value, value_bytes
// visits its alternatives, and opt builds on it for reading one cell of a row as valid UTF-8.
// Nothing here keeps state between calls.
struct TypeText {
  const char* name;
  std::uint8_t kind;
};

// The string and variable-string types: the ENUM flag wins over the SET
// flag, which wins over the binary character set.
TypeText string_type(const FieldInfo& f, const char* binary, const char* text) {
  // The server reports ENUM and SET columns with a string wire type, so only the flags tell them
  // from CHAR; testing the character set first would hide them.
  if (f.flags & kFlagEnum) return {"ENUM", kKindEnum};
  if (f.flags & kFlagSet) return {"SET", kKindEnum};
  if (f.charsetnr == kBinaryCharset) return {binary, kKindBinary};
  return {text, kKindText};
}

TypeText type_of(const FieldInfo& f) {
  switch (f.type) {
    case kTypeTiny:
      return {"TINYINT", kKindInteger};
    case kTypeShort:
      return {"SMALLINT", kKindInteger};
    case kTypeLong:
      return {"INT", kKindInteger};
    case kTypeLongLong:
      return {"BIGINT", kKindInteger};
    case kTypeInt24:
      return {"MEDIUMINT", kKindInteger};
    case kTypeYear:
      return {"YEAR", kKindInteger};
    case kTypeFloat:
      return {"FLOAT", kKindFloat};
    case kTypeDouble:
      return {"DOUBLE", kKindFloat};
    case kTypeDecimal:
    case kTypeNewDecimal:
      return {"DECIMAL", kKindDecimal};
    case kTypeJson:
      return {"JSON", kKindJson};
    case kTypeDate:
    case kTypeNewDate:
      return {"DATE", kKindDate};
    case kTypeTime:
    case kTypeTime2:
      return {"TIME", kKindTime};
    case kTypeDateTime:
    case kTypeDateTime2:
      return {"DATETIME", kKindDateTime};
    case kTypeTimestamp:
    case kTypeTimestamp2:
      return {"TIMESTAMP", kKindDateTime};
    case kTypeTinyBlob:
    case kTypeMediumBlob:
    case kTypeLongBlob:
    case kTypeBlob:
      // BLOB and TEXT columns share these wire types; the binary character set is what marks a
      // BLOB.
      return f.charsetnr == kBinaryCharset ? TypeText{"BLOB", kKindBinary} : TypeText{"TEXT", kKindText};
    case kTypeVector:
      return {"VECTOR", kKindBinary};
    case kTypeBit:
      return {"BIT", kKindBit};
    case kTypeEnum:
      return {"ENUM", kKindEnum};
    case kTypeSet:
      return {"SET", kKindEnum};
    case kTypeVarchar:
    case kTypeVarString:
      return string_type(f, "VARBINARY", "VARCHAR");
    case kTypeString:
      return string_type(f, "BINARY", "CHAR");
    case kTypeGeometry:
      return {"GEOMETRY", kKindGeometry};
    default:
      return {"TEXT", kKindText};
  }
}

// Writes the shortest digits that read back to the same F, without exponent. F must stay the
// value's own type: 0.1f gives "0.1", but widened to double it would give "0.10000000149011612".
// The longest doubles need somewhat over 300 characters, so 400 is enough.
template <class F>
std::string shortest_fixed(F v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace

ColumnMeta column_meta(const FieldInfo& f) {
  const TypeText t = type_of(f);
  ColumnMeta c;
  c.name = utf8_lossy(f.name);
  c.table = utf8_lossy(f.table);
  c.org_table = utf8_lossy(f.org_table);
  c.org_name = utf8_lossy(f.org_name);
  c.schema = utf8_lossy(f.schema);
  c.type_name = t.name;
  c.kind = t.kind;
  // Clamps instead of truncating: a length of 4294967296 becomes 4294967295, where a bare cast
  // would give 0.
  c.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(f.length, std::numeric_limits<std::uint32_t>::max()));
  c.nullable = (f.flags & kFlagNotNull) == 0;
  c.primary_key = (f.flags & kFlagPrimaryKey) != 0;
  c.unique = (f.flags & kFlagUniqueKey) != 0;
  c.auto_increment = (f.flags & kFlagAutoIncrement) != 0;
  return c;
}

// Only NULL gives nullopt. Strings pass through byte for byte, since they may hold binary data;
// making them valid UTF-8 is left to callers such as opt.
std::optional<std::string> value_bytes(const Value& value) {
  struct Visit {
    std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
    std::optional<std::string> operator()(const std::string& b) const { return b; }
    std::optional<std::string> operator()(std::int64_t v) const { return ::fmt::format("{}", v); }
    std::optional<std::string> operator()(std::uint64_t v) const { return ::fmt::format("{}", v); }
    std::optional<std::string> operator()(float v) const { return shortest_fixed(v); }
    std::optional<std::string> operator()(double v) const { return shortest_fixed(v); }
    std::optional<std::string> operator()(const DateValue& d) const {
      // The fields alone decide the form: all-zero time fields give "2024-05-01", whole seconds
      // add the time, and microseconds add six digits, so 5 of them end in ".000005".
      if (d.hour == 0 && d.minute == 0 && d.second == 0 && d.micros == 0) {
        return ::fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
      }
      if (d.micros == 0) {
        return ::fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour, d.minute, d.second);
      }
      return ::fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}", d.year, d.month, d.day, d.hour, d.minute,
                           d.second, d.micros);
    }
    std::optional<std::string> operator()(const TimeValue& t) const {
      // Days are folded into the hours, which may pass two digits: 34 days and 22 hours give 838.
      // Widening before the multiplication keeps it from wrapping in a narrower type.
      const std::uint64_t hours = std::uint64_t{t.days} * 24 + t.hours;
      // The sign is kept apart from the numbers, so a negative time under an hour still shows it:
      // "-00:00:05".
      const char* sign = t.negative ? "-" : "";
      if (t.micros == 0) return ::fmt::format("{}{:02}:{:02}:{:02}", sign, hours, t.minutes, t.seconds);
      return ::fmt::format("{}{:02}:{:02}:{:02}.{:06}", sign, hours, t.minutes, t.seconds, t.micros);
    }
  };
  return std::visit(Visit{}, value);
}

// An index past the end of the row and a NULL both give nullopt, so a caller cannot tell a short
// row from an empty cell.
std::optional<std::string> opt(std::span<const Value> row, std::size_t index) {
  if (index >= row.size()) return std::nullopt;
  auto bytes = value_bytes(row[index]);
  if (!bytes) return std::nullopt;
  return utf8_lossy(*bytes);
}

// Quotes by MySQL's rules; arrive in link.cpp relies on it for the database name in its USE
// statement.
std::string quote_ident(std::string_view name) { return sql::quote_ident_for(Driver::Mysql, name); }

}  // namespace tavix_core::driver::mysql
