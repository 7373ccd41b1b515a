// Reading a batch's reply through db-lib, and db-lib's values as cell text.

#include "reader.hpp"

#include <cstring>

#include "tavix/result/cell_text.hpp"
#include "values.hpp"

namespace tavix_core::driver::mssql::detail {
namespace {

// db-lib type codes that sybdb.h does not name.
constexpr int kDbUniqueIdentifier = 36;  // 0x24

// A second's fraction in the 1/300 s ticks of DATETIME, rounded to the
// millisecond as the server shows it (.003, .007, ...).
constexpr std::uint64_t ticks_to_nanos(std::uint64_t ticks) { return (ticks * 1000 + 150) / 300 * 1'000'000; }

// Magnitude bytes of db-lib's DBNUMERIC for a precision: the bits of
// 10^precision, in whole bytes.
constexpr std::size_t numeric_bytes(unsigned precision) {
  const unsigned bits = (precision * 3322 + 999) / 1000;
  return (bits + 7) / 8;
}

// Types whose value db-lib hands out as the cell's bytes: character data
// (already UTF-8), binary data, and the base value of a SQL_VARIANT.
bool is_raw(int type) {
  switch (type) {
    case SYBVOID:
    case SYBINT1:
    case SYBINT2:
    case SYBINT4:
    case SYBINT8:
    case SYBBIT:
    case SYBBITN:
    case SYBREAL:
    case SYBFLT8:
    case SYBMONEY:
    case SYBMONEY4:
    case SYBDATETIME:
    case SYBDATETIME4:
    case SYBMSDATE:
    case SYBMSTIME:
    case SYBMSDATETIME2:
    case SYBMSDATETIMEOFFSET:
    case SYBDECIMAL:
    case SYBNUMERIC:
    case kDbUniqueIdentifier:
      return false;
    default:
      return true;
  }
}

template <class T>
T load(const BYTE* d) {
  T v;
  std::memcpy(&v, d, sizeof v);
  return v;
}

}  // namespace

Status Reader::send(const std::string& sql) {
  DBPROCESS* p = impl_.proc;
  Capture& c = capture();
  if (impl_.phase != Phase::Idle) {
    // What an earlier request left unread: read to its end, so that the
    // server finishes the batch as it would have.
    int fails = 0;
    if (impl_.phase == Phase::Rows) {
      for (STATUS rc = dbnextrow(p); rc != NO_MORE_ROWS && rc != FAIL; rc = dbnextrow(p)) {
      }
    }
    for (;;) {
      const RETCODE rc = dbresults(p);
      if (rc == NO_MORE_RESULTS) break;
      if (rc == FAIL) {
        if (dbdead(p) || ++fails > 64) break;
        continue;
      }
      for (STATUS r = dbnextrow(p); r != NO_MORE_ROWS && r != FAIL; r = dbnextrow(p)) {
      }
    }
    impl_.phase = Phase::Idle;
  }
  c.clear();
  dbfreebuf(p);
  if (dbcmd(p, sql.c_str()) == FAIL || dbsqlsend(p) == FAIL) return failure(c, "Sending the batch failed");
  impl_.phase = Phase::Results;
  if (dbsqlok(p) == FAIL) {
    Error e = failure(c, "The server rejected the batch");
    c.clear();
    return e;
  }
  return {};
}

Step Reader::fail(std::string_view fallback) {
  Capture& c = capture();
  error_ = failure(c, fallback);
  c.clear();
  return Step::Error;
}

Step Reader::next() {
  DBPROCESS* p = impl_.proc;
  const Capture& c = capture();
  int fails = 0;
  for (;;) {
    if (c.server) return fail("");
    switch (impl_.phase) {
      case Phase::Idle:
        return Step::End;
      case Phase::Rows: {
        const STATUS rc = dbnextrow(p);
        // An error token before the row: the row came after it.
        if (c.server) return fail("");
        if (rc == REG_ROW) return Step::Row;
        if (rc == NO_MORE_ROWS) {
          impl_.phase = Phase::Results;
          return Step::ResultEnd;
        }
        if (rc == FAIL) return fail("Reading the result failed");
        break;  // compute rows and BUF_FULL do not occur with TDS 7
      }
      case Phase::Results: {
        const RETCODE rc = dbresults(p);
        if (c.server) return fail("");
        if (rc == NO_MORE_RESULTS) {
          impl_.phase = Phase::Idle;
          return Step::End;
        }
        if (rc == SUCCEED) {
          // Results without columns (an UPDATE's count) are not reported.
          if (dbnumcols(p) > 0) {
            describe();
            impl_.phase = Phase::Rows;
            return Step::Columns;
          }
          break;
        }
        // A failure without a server message: the connection broke or db-lib
        // gave up on the reply.
        if (dbdead(p) || !c.library.empty() || ++fails > 1) return fail("Reading the reply failed");
        break;
      }
    }
  }
}

void Reader::describe() {
  DBPROCESS* p = impl_.proc;
  const int n = dbnumcols(p);
  columns_.clear();
  money_.clear();
  types_.clear();
  for (int col = 1; col <= n; ++col) {
    ColumnInfo info;
    if (const char* name = dbcolname(p, col)) info.name = name;
    DBCOL2 desc{};
    desc.SizeOfStruct = sizeof desc;
    // Fails for XML and NULL columns, whose ServerType is still filled in.
    dbtablecolinfo(p, col, reinterpret_cast<DBCOL*>(&desc));
    info.type = static_cast<std::uint8_t>(desc.ServerType);
    const DBINT len = dbcollen(p, col);
    info.length = len > 0 ? static_cast<std::uint32_t>(len) : 0;
    ColumnMeta meta = column_meta(info);
    money_.push_back(is_money(meta));
    columns_.push_back(std::move(meta));
    types_.push_back(dbcoltype(p, col));
  }
}

bool Reader::cell(int col, std::string& out) {
  DBPROCESS* p = impl_.proc;
  const BYTE* d = dbdata(p, col);
  if (!d) return false;
  const DBINT len = dbdatlen(p, col);
  const auto n = static_cast<std::size_t>(len > 0 ? len : 0);
  const bool money = money_[static_cast<std::size_t>(col - 1)];
  auto put = [&](const Value& v) { return put_value(out, v, money); };
  switch (types_[static_cast<std::size_t>(col - 1)]) {
    case SYBVOID:
      return false;
    case SYBINT1:
      return put(std::int64_t{d[0]});
    case SYBINT2:
      return put(std::int64_t{load<std::int16_t>(d)});
    case SYBINT4:
      return put(std::int64_t{load<std::int32_t>(d)});
    case SYBINT8:
      return put(load<std::int64_t>(d));
    case SYBBIT:
    case SYBBITN:
      return put(d[0] != 0);
    case SYBREAL:
      return put(load<float>(d));
    case SYBFLT8:
      return put(load<double>(d));
    case SYBMONEY: {
      // Exact: the two halves of the scaled 64-bit integer, never a double.
      const auto m = load<DBMONEY>(d);
      const auto units = static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.mnyhigh)) << 32) | m.mnylow);
      return put(Money{units});
    }
    case SYBMONEY4:
      return put(Money{load<DBMONEY4>(d).mny4});
    case SYBDATETIME: {
      const auto v = load<DBDATETIME>(d);
      if (v.dttime < 0) return false;
      return put(DateTime{v.dtdays + kDays0001To1900, ticks_to_nanos(static_cast<std::uint64_t>(v.dttime))});
    }
    case SYBDATETIME4: {
      const auto v = load<DBDATETIME4>(d);
      return put(DateTime{v.days + kDays0001To1900, std::uint64_t{v.minutes} * 60 * 1'000'000'000});
    }
    case SYBMSDATE:
    case SYBMSTIME:
    case SYBMSDATETIME2:
    case SYBMSDATETIMEOFFSET: {
      const auto v = load<DBDATETIMEALL>(d);
      const std::int64_t days = std::int64_t{v.date} + kDays0001To1900;
      const std::uint64_t nanos = v.time * 100;
      switch (types_[static_cast<std::size_t>(col - 1)]) {
        case SYBMSDATE:
          return put(Date{days});
        case SYBMSTIME:
          return put(Time{nanos});
        case SYBMSDATETIME2:
          return put(DateTime{days, nanos});
        default:
          return put(DateTimeOffset{DateTime{days, nanos}, v.offset});
      }
    }
    case SYBDECIMAL:
    case SYBNUMERIC: {
      const auto v = load<DBNUMERIC>(d);
      Decimal dec;
      dec.negative = v.array[0] == 1;
      dec.scale = v.scale;
      const std::size_t bytes = numeric_bytes(v.precision);
      if (bytes > 16) return false;
      for (std::size_t i = 0; i < bytes; ++i) dec.magnitude = (dec.magnitude << 8) | v.array[1 + i];
      return put(dec);
    }
    case kDbUniqueIdentifier: {
      if (n < 16) return false;
      Guid g;
      std::memcpy(g.bytes.data(), d, 16);
      return put(g);
    }
    default:
      out.append(reinterpret_cast<const char*>(d), n);
      return true;
  }
}

std::optional<std::string_view> Reader::raw(int col) const {
  const BYTE* d = dbdata(impl_.proc, col);
  if (!d) return std::nullopt;
  const DBINT len = dbdatlen(impl_.proc, col);
  return std::string_view(reinterpret_cast<const char*>(d), static_cast<std::size_t>(len > 0 ? len : 0));
}

void Reader::write_row(RowBatch& batch) {
  const int n = static_cast<int>(types_.size());
  for (int col = 1; col <= n; ++col) {
    if (is_raw(types_[static_cast<std::size_t>(col - 1)])) {
      batch.add_or_null(raw(col));
      continue;
    }
    scratch_.clear();
    if (cell(col, scratch_)) {
      batch.add(scratch_);
    } else {
      batch.add_null();
    }
  }
}

std::vector<std::optional<std::string>> Reader::text_row() {
  const int n = static_cast<int>(types_.size());
  std::vector<std::optional<std::string>> row;
  row.reserve(types_.size());
  for (int col = 1; col <= n; ++col) {
    if (is_raw(types_[static_cast<std::size_t>(col - 1)])) {
      auto bytes = raw(col);
      row.emplace_back(bytes ? std::optional<std::string>(utf8_lossy(*bytes)) : std::nullopt);
      continue;
    }
    scratch_.clear();
    if (cell(col, scratch_)) {
      row.emplace_back(utf8_lossy(scratch_));
    } else {
      row.emplace_back(std::nullopt);
    }
  }
  return row;
}

}  // namespace tavix_core::driver::mssql::detail
