// Result column types: the built-in types by oid, kinds and type texts.

#include <algorithm>
#include <array>

#include "tavix/driver/postgres.hpp"
#include "tavix/text/unicode.hpp"

namespace tavix_core::driver::postgres {

namespace {

// Gives result columns their kind and type text from PostgreSQL type oids. builtin_type searches a
// constant table by a type's own oid or its array's; for an oid it does not find, resolve_types in
// statement.cpp asks the server. kind_of turns the resulting PgType into a kind and an upper-case
// text, and text_meta makes the plain text column that columns_of starts from.
struct Builtin {
  std::uint32_t oid;
  const char* name;
  std::uint32_t array_oid;  // oid of its array type; 0 when none listed
};

// pg_type of PostgreSQL 15 for the types a result most often carries. Types
// not listed here are looked up on the server.
constexpr Builtin kBuiltins[] = {
    {16, "bool", 1000},          {17, "bytea", 1001},       {18, "char", 1002},        {19, "name", 1003},
    {20, "int8", 1016},          {21, "int2", 1005},        {23, "int4", 1007},        {24, "regproc", 1008},
    {25, "text", 1009},          {26, "oid", 1028},         {27, "tid", 1010},         {28, "xid", 1011},
    {29, "cid", 1012},           {114, "json", 199},        {142, "xml", 143},         {600, "point", 1017},
    {601, "lseg", 1018},         {602, "path", 1019},       {603, "box", 1020},        {604, "polygon", 1027},
    {628, "line", 629},          {650, "cidr", 651},        {700, "float4", 1021},     {701, "float8", 1022},
    {705, "unknown", 0},         {718, "circle", 719},      {774, "macaddr8", 775},    {790, "money", 791},
    {829, "macaddr", 1040},      {869, "inet", 1041},       {1033, "aclitem", 1034},   {1042, "bpchar", 1014},
    {1043, "varchar", 1015},     {1082, "date", 1182},      {1083, "time", 1183},      {1114, "timestamp", 1115},
    {1184, "timestamptz", 1185}, {1186, "interval", 1187},  {1266, "timetz", 1270},    {1560, "bit", 1561},
    {1562, "varbit", 1563},      {1700, "numeric", 1231},   {1790, "refcursor", 2201}, {2205, "regclass", 2210},
    {2206, "regtype", 2211},     {2249, "record", 2287},    {2275, "cstring", 1263},   {2278, "void", 0},
    {2950, "uuid", 2951},        {3220, "pg_lsn", 3221},    {3614, "tsvector", 3643},  {3615, "tsquery", 3645},
    {3802, "jsonb", 3807},       {3904, "int4range", 3905}, {3906, "numrange", 3907},  {3908, "tsrange", 3909},
    {3910, "tstzrange", 3911},   {3912, "daterange", 3913}, {3926, "int8range", 3927}, {4072, "jsonpath", 4073},
    {5069, "xid8", 271},
};

// Expects the oid of a plain type. Array oids are not listed, so kind_of deals with arrays before
// calling this.
std::uint8_t kind_of_base(std::uint32_t oid) {
  switch (oid) {
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
    case 26:  // oid
      return kKindInteger;
    case 700:  // float4
    case 701:  // float8
      return kKindFloat;
    case 1700:  // numeric
    case 790:   // money
      return kKindDecimal;
    case 114:   // json
    case 3802:  // jsonb
      return kKindJson;
    case 1082:  // date
      return kKindDate;
    case 1083:  // time
    case 1266:  // timetz
      return kKindTime;
    case 1114:  // timestamp
    case 1184:  // timestamptz
      return kKindDateTime;
    case 17:  // bytea
      return kKindBinary;
    default:
      // Types looked up on the server end here, as does bool, whose values add_row in
      // statement.cpp spells out as true and false.
      return kKindText;
  }
}

}  // namespace

std::optional<PgType> builtin_type(std::uint32_t oid) {
  for (const auto& b : kBuiltins) {
    if (b.oid == oid) return PgType{oid, b.name, false};
    // An array keeps its own oid but takes the element's name: 1007 gives int4 with the array flag
    // set, which kind_of writes as INT4[].
    if (b.array_oid == oid) return PgType{oid, b.name, true};
  }
  // No match makes resolve_types try the connection's cache and then pg_type.
  return std::nullopt;
}

std::pair<std::uint8_t, std::string> kind_of(const PgType& type) {
  // Arrays are text whatever their element, so int4 is an integer column but INT4[] is a text one.
  if (type.array) return {kKindText, chars::unicode_upper(type.name) + "[]"};
  return {kind_of_base(type.oid), chars::unicode_upper(type.name)};
}

ColumnMeta text_meta(std::string name) {
  ColumnMeta m;
  // Copied before the next line moves the name away; in the other order org_name could end up
  // empty.
  m.org_name = name;
  m.name = std::move(name);
  // These defaults stay when no prepare described the column; otherwise columns_of replaces the
  // kind and the type name.
  m.type_name = "TEXT";
  m.kind = kKindText;
  return m;
}

}  // namespace tavix_core::driver::postgres
