// cell_bytes and column_meta on their own, value by value.

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "tavix/driver/mssql.hpp"

namespace mssql = tavix_core::driver::mssql;
using mssql::Value;

namespace {

// Days from 0001-01-01.
constexpr std::int64_t kJan2_2024 = 738886;
// Times of day are counted in nanoseconds from midnight.
constexpr std::uint64_t kSecond = 1'000'000'000;
// 11045 seconds after midnight; the sum is still a small int, and the product with kSecond is 64
// bits wide.
constexpr std::uint64_t k030405 = (3 * 3600 + 4 * 60 + 5) * kSecond;

// One value and the bytes the grid cell must hold. The name is only for the failure message.
struct CellCase {
  const char* name;
  Value value;
  // The column's money flag. It changes doubles alone: 12.5 becomes 12.5000, but the float 0.5f
  // stays 0.5, and a Money value has four decimals with or without it.
  bool money;
  // nullopt stands for NULL, and also for a value out of range, such as a time of 86400 seconds.
  // Empty text is different: it gives an empty string.
  std::optional<std::string> bytes;
};

std::vector<CellCase> cell_cases() {
  // 10 to the power 38 needs 128 bits: it is far above the 64-bit range but below 2 to the power
  // 128, so the loop does not overflow.
  unsigned __int128 big = 1;
  for (int i = 0; i < 38; ++i) big *= 10;
  --big;  // 38 nines
  // The wire order of a GUID: the first three groups have their bytes reversed, so FF 19 96 6F
  // reads 6F9619FF and 86 8B reads 8B86. The last eight bytes are read as they stand.
  const std::array<std::uint8_t, 16> guid = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0,
                                             0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
  // Floats print the shortest digits that identify them at their own width, without an exponent.
  // Decimals keep their scale, except that scale 0 still shows one zero (42.0), and a negative
  // zero loses its sign. Fractions of a second print three, six or nine digits, the fewest that
  // lose nothing, or none when zero. A DateTimeOffset holds UTC plus an offset in minutes, and the
  // local time is shown: 21:34:05 on 1 January plus 330 minutes is 03:04:05 on 2 January. The
  // shift may leave year 9999, which prints as +10000, but an offset of 1440 minutes is refused.
  return {
      {"null", std::monostate{}, false, std::nullopt},
      {"int", std::int64_t{-42}, false, "-42"},
      {"bigint min", std::numeric_limits<std::int64_t>::min(), false, "-9223372036854775808"},
      {"real 0.1", 0.1f, false, "0.1"},
      {"real 3", 3.0f, false, "3"},
      {"real 1e38", 1e38f, false, "100000000000000000000000000000000000000"},
      {"real tiny", 1.5e-7f, false, "0.00000015"},
      {"real max", FLT_MAX, false, "340282350000000000000000000000000000000"},
      {"float 0.1", 0.1, false, "0.1"},
      {"float -2.5", -2.5, false, "-2.5"},
      {"float 1e21", 1e21, false, "1000000000000000000000"},
      {"float 123.456", 123.456, false, "123.456"},
      {"float money flag", 12.5, true, "12.5000"},
      {"float money flag negative", -3.0, true, "-3.0000"},
      {"real ignores money flag", 0.5f, true, "0.5"},
      {"money 12.5", mssql::Money{125000}, false, "12.5000"},
      {"money -3", mssql::Money{-30000}, false, "-3.0000"},
      {"money -0.0001", mssql::Money{-1}, false, "-0.0001"},
      // Digits a double cannot hold: the exact scaled integer is formatted.
      {"money max", mssql::Money{std::numeric_limits<std::int64_t>::max()}, true, "922337203685477.5807"},
      {"money min", mssql::Money{std::numeric_limits<std::int64_t>::min()}, true, "-922337203685477.5808"},
      {"bit 1", true, false, "1"},
      {"bit 0", false, false, "0"},
      {"text", mssql::Text{"caf\u00e9"}, false, "caf\u00e9"},
      {"empty text", mssql::Text{""}, false, ""},
      {"binary", mssql::Binary{std::string("\x00\xff", 2)}, false, std::string("\x00\xff", 2)},
      {"guid", mssql::Guid{guid}, false, "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"decimal 42 scale 0", mssql::Decimal{false, 42, 0}, false, "42.0"},
      {"decimal 42 scale 2", mssql::Decimal{false, 4200, 2}, false, "42.00"},
      {"decimal -0.5", mssql::Decimal{true, 5, 1}, false, "-0.5"},
      {"decimal 0.001", mssql::Decimal{false, 1, 3}, false, "0.001"},
      {"decimal zero negative sign", mssql::Decimal{true, 0, 2}, false, "0.00"},
      {"decimal 38 digits", mssql::Decimal{false, big, 10}, false, "9999999999999999999999999999.9999999999"},
      {"date", mssql::Date{kJan2_2024}, false, "2024-01-02"},
      {"date 0001", mssql::Date{0}, false, "0001-01-01"},
      {"date 9999", mssql::Date{3652058}, false, "9999-12-31"},
      {"time whole", mssql::Time{k030405}, false, "03:04:05"},
      {"time .5", mssql::Time{k030405 + 500'000'000}, false, "03:04:05.500"},
      {"time .1234567", mssql::Time{k030405 + 123'456'700}, false, "03:04:05.123456700"},
      {"time micro", mssql::Time{k030405 + 120'000}, false, "03:04:05.000120"},
      {"time past a day", mssql::Time{86400 * kSecond}, false, std::nullopt},
      {"datetime2", mssql::DateTime{kJan2_2024, k030405 + 123'456'700}, false, "2024-01-02 03:04:05.123456700"},
      {"datetime midnight", mssql::DateTime{kJan2_2024, 0}, false, "2024-01-02 00:00:00"},
      {"datetimeoffset", mssql::DateTimeOffset{{kJan2_2024 - 1, (21 * 3600 + 34 * 60 + 5) * kSecond}, 330}, false,
       "2024-01-02 03:04:05 +05:30"},
      {"datetimeoffset west", mssql::DateTimeOffset{{kJan2_2024, std::uint64_t{2} * 3600 * kSecond}, -480}, false,
       "2024-01-01 18:00:00 -08:00"},
      {"datetimeoffset utc", mssql::DateTimeOffset{{kJan2_2024, k030405 + 1'000'000}, 0}, false,
       "2024-01-02 03:04:05.001 +00:00"},
      {"datetimeoffset past 9999", mssql::DateTimeOffset{{3652058, std::uint64_t{23} * 3600 * kSecond}, 840}, false,
       "+10000-01-01 13:00:00 +14:00"},
      {"offset of a day", mssql::DateTimeOffset{{kJan2_2024, 0}, 1440}, false, std::nullopt},
  };
}

// Compares optionals, so a value that gives no bytes and one that gives an empty string cannot
// pass for each other.
TEST(MssqlValues, CellBytes) {
  for (const auto& c : cell_cases()) {
    EXPECT_EQ(mssql::cell_bytes(c.value, c.money), c.bytes) << c.name;
  }
}

// A column as the server describes it, by type code and length, and what column_meta must make of
// it.
struct MetaCase {
  std::uint8_t type;
  // Decides the name where one code covers several widths: kIntN with 1, 2, 4 or 8 is TINYINT,
  // SMALLINT, INT or BIGINT, and kFltN with 4 is REAL.
  std::uint32_t length;
  const char* type_name;
  std::uint8_t kind;
  // MONEY and DECIMAL columns share kKindDecimal, so the kind alone cannot tell which cells need
  // the money format.
  bool money;
};

namespace t = mssql::tds_type;
using namespace tavix_core;

// Lengths that fit no width still get a name: kIntN with 3 is INT and kFltN with 2 is FLOAT.
// kMoneyN and kDateTimeN with 4 stay MONEY and DATETIME; the small names belong to the fixed codes
// kMoney4 and kDateTime4. An unknown code is shown in hex and treated as text, so such a column
// still has a usable description.
constexpr MetaCase kMetas[] = {
    {t::kNull, 0, "NULL", kKindText, false},
    {t::kBit, 1, "BIT", kKindInteger, false},
    {t::kBitN, 1, "BIT", kKindInteger, false},
    {t::kInt1, 1, "TINYINT", kKindInteger, false},
    {t::kIntN, 1, "TINYINT", kKindInteger, false},
    {t::kInt2, 2, "SMALLINT", kKindInteger, false},
    {t::kIntN, 2, "SMALLINT", kKindInteger, false},
    {t::kInt4, 4, "INT", kKindInteger, false},
    {t::kIntN, 4, "INT", kKindInteger, false},
    {t::kInt8, 8, "BIGINT", kKindInteger, false},
    {t::kIntN, 8, "BIGINT", kKindInteger, false},
    {t::kIntN, 3, "INT", kKindInteger, false},
    {t::kDateTime4, 4, "SMALLDATETIME", kKindDateTime, false},
    {t::kFlt4, 4, "REAL", kKindFloat, false},
    {t::kFltN, 4, "REAL", kKindFloat, false},
    {t::kFlt8, 8, "FLOAT", kKindFloat, false},
    {t::kFltN, 8, "FLOAT", kKindFloat, false},
    {t::kFltN, 2, "FLOAT", kKindFloat, false},
    {t::kMoney, 8, "MONEY", kKindDecimal, true},
    {t::kMoneyN, 8, "MONEY", kKindDecimal, true},
    {t::kMoneyN, 4, "MONEY", kKindDecimal, true},
    {t::kMoney4, 4, "SMALLMONEY", kKindDecimal, true},
    {t::kDateTime, 8, "DATETIME", kKindDateTime, false},
    {t::kDateTimeN, 4, "DATETIME", kKindDateTime, false},
    {t::kGuid, 16, "UNIQUEIDENTIFIER", kKindText, false},
    {t::kDecimalN, 17, "DECIMAL", kKindDecimal, false},
    {t::kNumericN, 17, "NUMERIC", kKindDecimal, false},
    {t::kDateN, 3, "DATE", kKindDate, false},
    {t::kTimeN, 5, "TIME", kKindTime, false},
    {t::kDateTime2N, 8, "DATETIME2", kKindDateTime, false},
    {t::kDateTimeOffsetN, 10, "DATETIMEOFFSET", kKindDateTime, false},
    {t::kBigVarBinary, 10, "VARBINARY", kKindBinary, false},
    {t::kBigVarChar, 10, "VARCHAR", kKindText, false},
    {t::kBigBinary, 10, "BINARY", kKindBinary, false},
    {t::kBigChar, 10, "CHAR", kKindText, false},
    {t::kNVarChar, 10, "NVARCHAR", kKindText, false},
    {t::kNChar, 10, "NCHAR", kKindText, false},
    {t::kXml, 0, "XML", kKindText, false},
    {t::kUdt, 0, "UDT", kKindBinary, false},
    {t::kText, 0, "TEXT", kKindText, false},
    {t::kImage, 0, "IMAGE", kKindBinary, false},
    {t::kNText, 0, "NTEXT", kKindText, false},
    {t::kVariant, 0, "SQL_VARIANT", kKindBinary, false},
    {0x99, 0, "0x99", kKindText, false},
};

TEST(MssqlValues, ColumnMeta) {
  for (const auto& c : kMetas) {
    const ColumnMeta m = mssql::column_meta({"col", c.type, c.length});
    // Names the row in each failure below, as the loop runs every row through the same checks.
    SCOPED_TRACE(c.type_name);
    EXPECT_EQ(m.type_name, c.type_name);
    EXPECT_EQ(m.kind, c.kind);
    // is_money sees only the finished ColumnMeta, so whatever it needs has to survive the
    // conversion.
    EXPECT_EQ(mssql::is_money(m), c.money);
    EXPECT_EQ(m.name, "col");
    // With no separate original name in the input, the column's name is used for both.
    EXPECT_EQ(m.org_name, "col");
    EXPECT_TRUE(m.table.empty() && m.org_table.empty() && m.schema.empty());
    // The length given above only helps to choose the type name; it is not passed on, even for a
    // VARCHAR of 10.
    EXPECT_EQ(m.length, 0u);
    // Holds for fixed codes such as kInt4 too: the description given here says nothing about keys
    // or NULL, so each column is taken as nullable and without a key.
    EXPECT_TRUE(m.nullable);
    EXPECT_FALSE(m.primary_key || m.unique || m.auto_increment);
  }
}

}  // namespace
