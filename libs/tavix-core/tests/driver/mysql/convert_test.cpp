// Column descriptions and values, on synthesised metadata (MySQL 8 type
// codes such as JSON and VECTOR cannot come from the MariaDB test server).

#include <gtest/gtest.h>

#include "tavix/driver/mysql.hpp"

namespace tavix_core::driver::mysql {
namespace {

// The parts of a field description that decide its type, and the expected name and kind.
struct TypeCase {
  std::uint8_t type;
  // Enum and set columns may arrive under a string type code; only these flags tell them from
  // plain strings.
  std::uint32_t flags;
  // Separates bytes from characters where the type code is shared: kTypeBlob is TEXT with kUtf8,
  // and kTypeString is BINARY with 63 but CHAR with kUtf8.
  std::uint32_t charsetnr;
  const char* type_name;
  std::uint8_t kind;
};

constexpr std::uint32_t kUtf8 = 45;
// For string codes the flags come before the character set: kTypeVarString with 63 and kFlagSet is
// SET, not VARBINARY. With both flags set, ENUM wins. The set does not matter for numbers and
// dates. kTypeNull and an unknown code such as 200 fall back to TEXT, so any column can be shown.
constexpr TypeCase kTypes[] = {
    {kTypeTiny, 0, 63, "TINYINT", kKindInteger},
    {kTypeShort, 0, 63, "SMALLINT", kKindInteger},
    {kTypeLong, 0, 63, "INT", kKindInteger},
    {kTypeLongLong, 0, 63, "BIGINT", kKindInteger},
    {kTypeInt24, 0, 63, "MEDIUMINT", kKindInteger},
    {kTypeYear, 0, 63, "YEAR", kKindInteger},
    {kTypeFloat, 0, 63, "FLOAT", kKindFloat},
    {kTypeDouble, 0, 63, "DOUBLE", kKindFloat},
    {kTypeDecimal, 0, 63, "DECIMAL", kKindDecimal},
    {kTypeNewDecimal, 0, 63, "DECIMAL", kKindDecimal},
    {kTypeJson, 0, kUtf8, "JSON", kKindJson},
    {kTypeDate, 0, 63, "DATE", kKindDate},
    {kTypeNewDate, 0, 63, "DATE", kKindDate},
    {kTypeTime, 0, 63, "TIME", kKindTime},
    {kTypeTime2, 0, 63, "TIME", kKindTime},
    {kTypeDateTime, 0, 63, "DATETIME", kKindDateTime},
    {kTypeDateTime2, 0, 63, "DATETIME", kKindDateTime},
    {kTypeTimestamp, 0, 63, "TIMESTAMP", kKindDateTime},
    {kTypeTimestamp2, 0, 63, "TIMESTAMP", kKindDateTime},
    {kTypeTinyBlob, 0, 63, "BLOB", kKindBinary},
    {kTypeMediumBlob, 0, kUtf8, "TEXT", kKindText},
    {kTypeLongBlob, 0, 63, "BLOB", kKindBinary},
    {kTypeBlob, 0, kUtf8, "TEXT", kKindText},
    {kTypeVector, 0, 63, "VECTOR", kKindBinary},
    {kTypeBit, 0, 63, "BIT", kKindBit},
    {kTypeEnum, 0, kUtf8, "ENUM", kKindEnum},
    {kTypeSet, 0, kUtf8, "SET", kKindEnum},
    {kTypeVarchar, 0, kUtf8, "VARCHAR", kKindText},
    {kTypeVarString, 0, kUtf8, "VARCHAR", kKindText},
    {kTypeVarString, 0, 63, "VARBINARY", kKindBinary},
    {kTypeVarString, kFlagEnum | kFlagSet, 63, "ENUM", kKindEnum},
    {kTypeVarString, kFlagSet, 63, "SET", kKindEnum},
    {kTypeString, 0, kUtf8, "CHAR", kKindText},
    {kTypeString, 0, 63, "BINARY", kKindBinary},
    {kTypeString, kFlagEnum, kUtf8, "ENUM", kKindEnum},
    {kTypeString, kFlagSet, kUtf8, "SET", kKindEnum},
    {kTypeGeometry, 0, 63, "GEOMETRY", kKindGeometry},
    {kTypeNull, 0, 63, "TEXT", kKindText},
    {200, 0, 63, "TEXT", kKindText},
};

TEST(MysqlColumnMeta, TypeCodesGiveTypeTextAndKind) {
  for (const TypeCase& c : kTypes) {
    FieldInfo f;
    f.type = c.type;
    f.flags = c.flags;
    f.charsetnr = c.charsetnr;
    const ColumnMeta m = column_meta(f);
    // The cast makes the code print as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(m.type_name, c.type_name) << int(c.type) << " flags " << c.flags;
    EXPECT_EQ(m.kind, c.kind) << int(c.type) << " flags " << c.flags;
  }
}

TEST(MysqlColumnMeta, NamesLengthAndFlags) {
  FieldInfo f;
  f.type = kTypeLong;
  f.flags = kFlagNotNull | kFlagPrimaryKey | kFlagAutoIncrement;
  // One more than 32 bits can hold. The result must stop at 0xFFFFFFFF; plain truncation would
  // give 0.
  f.length = 0x1'0000'0000ull;
  // FF cannot occur in UTF-8, so it becomes the replacement character U+FFFD, the three bytes EF
  // BF BD, and the name stays valid text.
  f.name = "id\xFF";
  f.table = "o";
  f.org_table = "orders";
  f.org_name = "order_id";
  f.schema = "shop";
  const ColumnMeta m = column_meta(f);
  EXPECT_EQ(m.name, "id\xEF\xBF\xBD");
  EXPECT_EQ(m.table, "o");
  EXPECT_EQ(m.org_table, "orders");
  EXPECT_EQ(m.org_name, "order_id");
  EXPECT_EQ(m.schema, "shop");
  EXPECT_EQ(m.length, 0xFFFF'FFFFu);
  EXPECT_FALSE(m.nullable);
  EXPECT_TRUE(m.primary_key);
  // The primary key flag does not imply unique; each field follows its own flag.
  EXPECT_FALSE(m.unique);
  EXPECT_TRUE(m.auto_increment);

  // This overwrites the earlier flags, so kFlagNotNull is gone as well and the column counts as
  // nullable again.
  f.flags = kFlagUniqueKey;
  const ColumnMeta u = column_meta(f);
  EXPECT_TRUE(u.nullable);
  EXPECT_TRUE(u.unique);
  EXPECT_FALSE(u.primary_key);
}

// A decoded value and its cell bytes; nullopt is NULL, unlike an empty string.
struct ValueCase {
  Value value;
  std::optional<std::string> bytes;
};

TEST(MysqlValueBytes, EveryValueKind) {
  // The length given with a\0b keeps the zero byte, which a plain literal would end at. A date
  // drops its time only when all of it is zero: one microsecond is enough to print
  // 00:00:00.000001. Microseconds print as six digits or not at all, and the year is padded to
  // four. A TimeValue holds sign, days, hours, minutes, seconds and microseconds, and its days
  // fold into the hours: one day and 2 hours, negative, is -26:03:04, and five days are 120:00:00.
  const ValueCase cases[] = {
      {std::monostate{}, std::nullopt},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {std::string(), std::string()},
      {std::int64_t{-42}, "-42"},
      {std::uint64_t{18446744073709551615ull}, "18446744073709551615"},
      {1.5, "1.5"},
      {2.0, "2"},
      {1e20, "100000000000000000000"},
      {0.1, "0.1"},
      {1.5e-7, "0.00000015"},
      {0.1f, "0.1"},
      {3.0f, "3"},
      {DateValue{2024, 1, 2, 0, 0, 0, 0}, "2024-01-02"},
      {DateValue{2024, 1, 2, 3, 4, 5, 0}, "2024-01-02 03:04:05"},
      {DateValue{2024, 1, 2, 3, 4, 5, 7}, "2024-01-02 03:04:05.000007"},
      {DateValue{987, 1, 2, 0, 0, 0, 0}, "0987-01-02"},
      {DateValue{2024, 1, 2, 0, 0, 0, 1}, "2024-01-02 00:00:00.000001"},
      {TimeValue{true, 1, 2, 3, 4, 0}, "-26:03:04"},
      {TimeValue{false, 0, 26, 3, 4, 0}, "26:03:04"},
      {TimeValue{false, 0, 1, 2, 3, 500000}, "01:02:03.500000"},
      {TimeValue{false, 5, 0, 0, 0, 0}, "120:00:00"},
  };
  for (const ValueCase& c : cases) {
    // The index tells which alternative of the variant failed, as the cases have no names.
    EXPECT_EQ(value_bytes(c.value), c.bytes) << c.value.index();
  }
}

TEST(MysqlValueBytes, OptDecodesAndSkipsMissing) {
  // Text, NULL, a lone UTF-8 lead byte and a number: one column for each way opt can answer within
  // the row.
  const std::vector<Value> row = {std::string("ok"), std::monostate{}, std::string("\xC3"), std::int64_t{7}};
  EXPECT_EQ(opt(row, 0), "ok");
  EXPECT_EQ(opt(row, 1), std::nullopt);
  // C3 starts a two-byte character whose second byte is missing, so it is replaced as a whole.
  EXPECT_EQ(opt(row, 2), "\xEF\xBF\xBD");
  EXPECT_EQ(opt(row, 3), "7");
  // An index past the end reads as a missing value, the same as NULL, so a caller may ask for a
  // column that the row does not have.
  EXPECT_EQ(opt(row, 4), std::nullopt);
}

TEST(MysqlQuote, BackticksAreDoubled) {
  // Doubling keeps a backtick in the name from ending the quoted identifier.
  EXPECT_EQ(quote_ident("a`b"), "`a``b`");
  // An empty name still gets its pair of quotes.
  EXPECT_EQ(quote_ident(""), "``");
}

}  // namespace
}  // namespace tavix_core::driver::mysql
