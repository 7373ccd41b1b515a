// cell_bytes, column_meta and the text forms of SQL Server values.

#include "values.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace tavix_core::driver::mssql {

namespace detail {
namespace {

// Turns decoded SQL Server values into cell bytes, and column descriptions into ColumnMeta.
// cell_bytes starts from an empty string and put_value visits the value, where PutVisitor hands
// the longer conversions to the put_ helpers. The helpers append to a string that may already hold
// other text, so those that can refuse a value test it before they write, or cut back what they
// wrote. Column naming is a separate path: column_meta asks type_row, and is_money later reads the
// name it stored.
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint64_t kNanosPerDay = 86'400 * kNanosPerSecond;
// Subtracted from a day count that starts at 0001-01-01, it gives the count from 1970-01-01 that
// civil_from_days takes: day 0 becomes -719162.
constexpr std::int64_t kDays0001To1970 = 719162;
// Years chrono can show; farther dates have no text.
constexpr std::int64_t kMaxYear = 262143;

// Pads with zeros on the left up to `width` and never cuts: 7 at width 2 gives "07", 12345 at
// width 4 stays "12345". The largest 64-bit value has 20 digits, so the buffer always holds it.
void put_digits(std::string& out, std::uint64_t v, int width = 0) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) out += '0';
  out.append(buf, end);
}

// The shortest digits that read back to the same value, written without
// exponent: "3", "0.1", "100000000000000000000" for 1e20.
template <class F>
void put_float(std::string& out, F v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  // The scientific form splits cleanly into digits and a power of ten, from which the point is
  // placed by hand below. 123.45 comes out as "1.2345e+02", so digits is "12345" and exp is 2.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const auto e = s.find('e');
  std::string digits;
  for (char ch : s.substr(0, e)) {
    if (ch != '.') digits += ch;
  }
  // atoi takes the leading plus of "+02", which std::from_chars would reject; the copy gives it
  // the terminating zero it needs.
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  const int n = static_cast<int>(digits.size());
  // All digits lie before the point, so only zeros are missing: exp - (n - 1) of them. Zero itself
  // arrives as "0e+00" and leaves as "0".
  if (exp >= n - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exp - (n - 1)), '0');
  } else if (exp >= 0) {
    // The point falls inside the digits, after exp + 1 of them: "12345" with exp 2 gives "123.45".
    out.append(digits, 0, static_cast<std::size_t>(exp) + 1);
    out += '.';
    out.append(digits, static_cast<std::size_t>(exp) + 1);
  } else {
    out += "0.";
    // A negative exponent counts the first digit's place after the point, so one zero fewer goes
    // before it: 0.05 is "5e-02", which gives "0." then one zero then "5".
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  }
}

void put_money(std::string& out, std::int64_t units) {
  const bool negative = units < 0;
  // Negating in unsigned arithmetic also works for the lowest int64, whose positive counterpart
  // does not fit in an int64.
  const std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  if (negative) out += '-';
  // Units are ten-thousandths, and the remainder keeps its leading zeros through the width of 4:
  // -12345 gives "-1.2345" and -5 gives "-0.0005".
  put_digits(out, u / 10000);
  out += '.';
  put_digits(out, u % 10000, 4);
}

void put_decimal(std::string& out, const Decimal& d) {
  char buf[48];
  char* p = buf + sizeof buf;
  unsigned __int128 m = d.magnitude;
  // Digits are written from the back of the buffer, as std::to_chars need not support 128-bit
  // integers. The loop runs at least once, so zero yields "0"; 128 bits need at most 39 digits,
  // which fit in 48.
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  std::string_view digits(p, static_cast<std::size_t>(buf + sizeof buf - p));
  // A zero never gets a sign, even when the value is flagged negative.
  if (d.negative && d.magnitude != 0) out += '-';
  if (d.scale == 0) {
    out += digits;
    // A decimal without a scale still shows one fractional digit: 5 becomes "5.0".
    out += ".0";
    return;
  }
  const std::size_t scale = d.scale;
  // With no digit left for the whole part, a 0 stands in and zeros fill the gap: magnitude 5 at
  // scale 2 gives "0.05". Otherwise the split is counted from the right: 12345 at scale 2 gives
  // "123.45".
  if (digits.size() <= scale) {
    out += "0.";
    out.append(scale - digits.size(), '0');
    out += digits;
    return;
  }
  out += digits.substr(0, digits.size() - scale);
  out += '.';
  out += digits.substr(digits.size() - scale);
}

void put_guid(std::string& out, const std::array<std::uint8_t, 16>& b) {
  // The first three groups are little-endian on the wire.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  static constexpr char kHex[] = "0123456789ABCDEF";
  // kOrder picks the byte for each output place, so wire bytes 33 22 11 00 55 44 77 66 begin the
  // text "00112233-4455-6677". The last eight bytes keep their order.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const std::uint8_t byte = b[static_cast<std::size_t>(kOrder[i])];
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Howard Hinnant's civil_from_days, for days from 1970-01-01.
Civil civil_from_days(std::int64_t z) {
  // The shift moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so
  // month lengths follow one formula.
  z += 719468;
  // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
  // for negative days, which keeps doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the end of the March-based year, so they take the next calendar
  // year: day 0 is computed as year 1969, month 1, and returned as 1970-01-01.
  return {y + (m <= 2 ? 1 : 0), m, d};
}

bool put_date(std::string& out, std::int64_t days0001) {
  // A coarse bound that keeps the arithmetic of civil_from_days far from overflow; the exact test
  // on the year follows. Both come before anything is appended.
  if (days0001 < -kMaxYear * 366 || days0001 > kMaxYear * 366) return false;
  const Civil c = civil_from_days(days0001 - kDays0001To1970);
  if (c.year < -kMaxYear || c.year > kMaxYear) return false;
  // "%Y": four digits, a sign before years outside 0 to 9999.
  if (c.year < 0) {
    out += '-';
    put_digits(out, static_cast<std::uint64_t>(-c.year), 4);
  } else {
    if (c.year > 9999) out += '+';
    put_digits(out, static_cast<std::uint64_t>(c.year), 4);
  }
  out += '-';
  put_digits(out, c.month, 2);
  out += '-';
  put_digits(out, c.day, 2);
  return true;
}

// "%H:%M:%S%.f".
bool put_time(std::string& out, std::uint64_t nanos) {
  if (nanos >= kNanosPerDay) return false;
  const std::uint64_t secs = nanos / kNanosPerSecond;
  const std::uint64_t frac = nanos % kNanosPerSecond;
  put_digits(out, secs / 3600, 2);
  out += ':';
  put_digits(out, secs / 60 % 60, 2);
  out += ':';
  put_digits(out, secs % 60, 2);
  if (frac == 0) return true;
  out += '.';
  // The fraction takes 3, 6 or 9 digits, the fewest of these that lose nothing: 500000000 ns gives
  // ".500" and 1500000 ns gives ".001500".
  if (frac % 1'000'000 == 0) {
    put_digits(out, frac / 1'000'000, 3);
  } else if (frac % 1000 == 0) {
    put_digits(out, frac / 1000, 6);
  } else {
    put_digits(out, frac, 9);
  }
  return true;
}

bool put_datetime(std::string& out, const DateTime& v) {
  if (v.nanos >= kNanosPerDay) return false;
  // Remembers the length so that a refusal after the date was written leaves `out` as it was.
  const std::size_t mark = out.size();
  if (!put_date(out, v.days)) return false;
  out += ' ';
  if (!put_time(out, v.nanos)) {
    out.resize(mark);
    return false;
  }
  return true;
}

bool put_offset(std::string& out, const DateTimeOffset& v) {
  // An offset under a day and a time within the day mean the local time is off by at most one day,
  // so the single correction below is enough.
  if (v.utc.nanos >= kNanosPerDay || v.offset_minutes <= -1440 || v.offset_minutes >= 1440) return false;
  // The stored time is UTC and the text shows local time: 23:30 at +120 minutes becomes 25:30,
  // which wraps to 01:30 on the next day, followed by " +02:00".
  std::int64_t nanos = static_cast<std::int64_t>(v.utc.nanos) + std::int64_t{v.offset_minutes} * 60 * 1'000'000'000;
  std::int64_t days = v.utc.days;
  const auto per_day = static_cast<std::int64_t>(kNanosPerDay);
  if (nanos < 0) {
    nanos += per_day;
    --days;
  } else if (nanos >= per_day) {
    nanos -= per_day;
    ++days;
  }
  if (!put_datetime(out, {days, static_cast<std::uint64_t>(nanos)})) return false;
  const int off = v.offset_minutes < 0 ? -v.offset_minutes : v.offset_minutes;
  // The sign comes from the whole offset, as the hours alone would lose it: -30 minutes gives "
  // -00:30".
  out += v.offset_minutes < 0 ? " -" : " +";
  put_digits(out, static_cast<std::uint64_t>(off / 60), 2);
  out += ':';
  put_digits(out, static_cast<std::uint64_t>(off % 60), 2);
  return true;
}

struct PutVisitor {
  std::string& out;
  // Matters to doubles alone: when set, 2.5 is written as "2.5000", with the four decimals
  // put_money gives.
  bool money;

  bool operator()(std::monostate) const { return false; }
  bool operator()(std::int64_t v) const {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
    return true;
  }
  bool operator()(float v) const {
    put_float(out, v);
    return true;
  }
  bool operator()(double v) const {
    if (money) {
      out += ::fmt::format("{:.4f}", v);
    } else {
      put_float(out, v);
    }
    return true;
  }
  bool operator()(Money v) const {
    put_money(out, v.units);
    return true;
  }
  bool operator()(bool v) const {
    out += v ? '1' : '0';
    return true;
  }
  bool operator()(const Text& v) const {
    out += v.utf8;
    return true;
  }
  bool operator()(const Binary& v) const {
    out += v.bytes;
    return true;
  }
  bool operator()(const Guid& v) const {
    put_guid(out, v.bytes);
    return true;
  }
  bool operator()(const Decimal& v) const {
    put_decimal(out, v);
    return true;
  }
  bool operator()(Date v) const { return put_date(out, v.days); }
  bool operator()(Time v) const { return put_time(out, v.nanos); }
  bool operator()(const DateTime& v) const { return put_datetime(out, v); }
  bool operator()(const DateTimeOffset& v) const { return put_offset(out, v); }
};

}  // namespace

bool put_value(std::string& out, const Value& value, bool money) { return std::visit(PutVisitor{out, money}, value); }

}  // namespace detail

// NULL and a date or time that cannot be shown both give nullopt; an empty text gives an empty
// string.
std::optional<std::string> cell_bytes(const Value& value, bool money) {
  std::string out;
  if (!detail::put_value(out, value, money)) return std::nullopt;
  return out;
}

namespace {

struct TypeRow {
  const char* name;
  std::uint8_t kind;
};

TypeRow type_row(const ColumnInfo& c) {
  namespace t = tds_type;
  switch (c.type) {
    case t::kNull:
      return {"NULL", kKindText};
    case t::kBit:
    case t::kBitN:
      return {"BIT", kKindInteger};
    case t::kInt1:
      return {"TINYINT", kKindInteger};
    case t::kInt2:
      return {"SMALLINT", kKindInteger};
    case t::kInt4:
      return {"INT", kKindInteger};
    case t::kInt8:
      return {"BIGINT", kKindInteger};
    case t::kIntN:
      // The nullable integer type covers several widths, so the column's length picks the name.
      switch (c.length) {
        case 1:
          return {"TINYINT", kKindInteger};
        case 2:
          return {"SMALLINT", kKindInteger};
        case 8:
          return {"BIGINT", kKindInteger};
        default:
          return {"INT", kKindInteger};
      }
    case t::kDateTime4:
      return {"SMALLDATETIME", kKindDateTime};
    case t::kFlt4:
      return {"REAL", kKindFloat};
    case t::kFlt8:
      return {"FLOAT", kKindFloat};
    case t::kFltN:
      return {c.length == 4 ? "REAL" : "FLOAT", kKindFloat};
    case t::kMoney:
    case t::kMoneyN:
      return {"MONEY", kKindDecimal};
    case t::kMoney4:
      return {"SMALLMONEY", kKindDecimal};
    case t::kDateTime:
    case t::kDateTimeN:
      return {"DATETIME", kKindDateTime};
    case t::kGuid:
      return {"UNIQUEIDENTIFIER", kKindText};
    case t::kDecimalN:
      return {"DECIMAL", kKindDecimal};
    case t::kNumericN:
      return {"NUMERIC", kKindDecimal};
    case t::kDateN:
      return {"DATE", kKindDate};
    case t::kTimeN:
      return {"TIME", kKindTime};
    case t::kDateTime2N:
      return {"DATETIME2", kKindDateTime};
    case t::kDateTimeOffsetN:
      return {"DATETIMEOFFSET", kKindDateTime};
    case t::kBigVarBinary:
      return {"VARBINARY", kKindBinary};
    case t::kBigVarChar:
      return {"VARCHAR", kKindText};
    case t::kBigBinary:
      return {"BINARY", kKindBinary};
    case t::kBigChar:
      return {"CHAR", kKindText};
    case t::kNVarChar:
      return {"NVARCHAR", kKindText};
    case t::kNChar:
      return {"NCHAR", kKindText};
    case t::kXml:
      return {"XML", kKindText};
    case t::kUdt:
      return {"UDT", kKindBinary};
    case t::kText:
      return {"TEXT", kKindText};
    case t::kImage:
      return {"IMAGE", kKindBinary};
    case t::kNText:
      return {"NTEXT", kKindText};
    // db-lib hands out the base value's bytes without the base type, so
    // they are shown as what they are.
    case t::kVariant:
      return {"SQL_VARIANT", kKindBinary};
    default:
      // No name: column_meta then writes the type number in hex, so an unlisted type 5 would show
      // as "0x05".
      return {nullptr, kKindText};
  }
}

}  // namespace

ColumnMeta column_meta(const ColumnInfo& column) {
  ColumnMeta m;
  m.name = column.name;
  m.org_name = column.name;
  const TypeRow row = type_row(column);
  m.type_name = row.name ? row.name : ::fmt::format("0x{:02X}", column.type);
  m.kind = row.kind;
  m.length = 0;
  m.nullable = true;
  return m;
}

// Compares with the names type_row hands out, so a change to either name there must be made here
// too.
bool is_money(const ColumnMeta& column) { return column.type_name == "MONEY" || column.type_name == "SMALLMONEY"; }

}  // namespace tavix_core::driver::mssql
