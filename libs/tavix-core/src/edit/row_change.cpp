/*
 * Turns row changes into SQL text for MySQL, SQL Server and PostgreSQL without running any of it.
 * value_sql writes a single value as a literal according to its kind, the SET and WHERE builders
 * join such literals with quoted column names, and change_sql_for puts them into an INSERT or into
 * an UPDATE or DELETE limited to one row. The preview and the existence query go through the same
 * builders. The kind of each value must be set before the call, since no column types are looked
 * up here.
 */
#include "tavix/edit/row_change.hpp"

#include <fmt/format.h>

#include "tavix/sql/quote.hpp"

namespace tavix_core::edit {

namespace {

std::string hex_digits(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes are read as unsigned so that 0xAB gives the indexes 10 and 11, hence "AB". A
  // negative char would index in front of the digits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// "\x" and an even number of hex digits: bytea as PostgreSQL sends it.
bool pg_bytea_text(std::string_view s) {
  // The size test comes first so that s[0] and s[1] exist. As "\x" is two characters long, an even
  // total means an even number of digits; "\x" alone passes and stands for an empty value.
  if (s.size() < 2 || s[0] != '\\' || s[1] != 'x' || s.size() % 2 != 0) return false;
  for (char c : s.substr(2))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// "0"/"1" or a decimal number as binary digits; none when it is neither.
std::optional<std::string> bit_digits(std::string_view text) {
  // The largest 64-bit number, 18446744073709551615, has 20 digits, so longer text cannot fit.
  if (text.empty() || text.size() > 20) return std::nullopt;
  unsigned long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned long long next = n * 10 + static_cast<unsigned>(c - '0');
    // If the multiplication wrapped around, dividing by 10 no longer gives n back. For
    // 18446744073709551616 the last step yields 0 instead of a larger number, and the text is
    // rejected.
    if (next / 10 != n) return std::nullopt;
    n = next;
  }
  std::string out;
  // Bits are taken from the low end and inserted at the front, so 5 becomes "1", "01", "101". The
  // body runs once before the test, which makes 0 come out as "0" and not as empty text.
  do {
    out.insert(out.begin(), static_cast<char>('0' + (n & 1)));
    n >>= 1;
  } while (n != 0);
  return out;
}

std::string assignments(Driver d, const ColumnValues& values, const sql::ValueQuoting& q) {
  std::string out;
  for (const auto& v : values) {
    if (!out.empty()) out += ", ";
    // In a SET list NULL is assigned with "=", so the plain NULL from value_sql fits here.
    // where_key has to treat it differently.
    out += sql::quote_ident_for(d, v.column) + " = " + value_sql(d, v, q);
  }
  return out;
}

}  // namespace

std::string value_sql(Driver d, const ColumnValue& v, const sql::ValueQuoting& q) {
  // A missing value is NULL whatever its kind. An empty string is a value and goes on to be
  // quoted.
  if (!v.value) return "NULL";
  switch (v.kind) {
    case ValueKind::Text:
    case ValueKind::TextForm:
      break;
    case ValueKind::Float:
      // A FLOAT column holds 0.1 in single precision, which does not equal the more precise 0.1 of
      // a plain literal. The cast rounds the literal in the same way, so the key finds its row.
      if (d == Driver::Mysql) return ::fmt::format("CAST({} AS FLOAT)", sql::quote_value_for(d, *v.value, q));
      break;
    case ValueKind::Bytes:
      if (d == Driver::Mysql) return ::fmt::format("X'{}'", hex_digits(*v.value));
      if (d == Driver::Mssql) return ::fmt::format("0x{}", hex_digits(*v.value));
      // A bytea cell holds the server's text form, "\x" and hex digits.
      if (pg_bytea_text(*v.value)) return sql::quote_value_for(d, *v.value, q) + "::bytea";
      // Anything that is not in that form is taken as raw bytes: the two characters "AB" become
      // decode('4142', 'hex').
      return ::fmt::format("decode('{}', 'hex')", hex_digits(*v.value));
    case ValueKind::Bit:
      // MySQL would store a quoted '5' in a BIT column as the character's code, 53. As b'101' it
      // is the number 5. Text that is no number falls through to the quoted form.
      if (d == Driver::Mysql)
        if (auto digits = bit_digits(*v.value)) return ::fmt::format("b'{}'", *digits);
      break;
  }
  return sql::quote_value_for(d, *v.value, q);
}

// Joins one comparison per column with AND. An empty key gives an empty text, and the statements
// place it right after WHERE, so an update, delete or existence query needs at least one key
// column.
std::string where_key(Driver d, const ColumnValues& key, const sql::ValueQuoting& q) {
  std::string out;
  for (const auto& v : key) {
    if (!out.empty()) out += " AND ";
    if (v.kind == ValueKind::TextForm)
      out += ::fmt::format("CAST({} AS {})", sql::quote_ident_for(d, v.column),
                           d == Driver::Mysql   ? "CHAR"
                           : d == Driver::Mssql ? "nvarchar(max)"
                                                : "text");
    else
      out += sql::quote_ident_for(d, v.column);
    // "= NULL" is not true for any row, so a NULL in the key needs IS NULL.
    out += v.value ? " = " + value_sql(d, v, q) : std::string(" IS NULL");
  }
  return out;
}

std::string change_sql_for(Driver d, std::string_view database, std::string_view table, const RowChange& change,
                           const sql::ValueQuoting& q) {
  return change_sql_for(d, database, catalog::table_ref(d, table), change, q);
}

std::string change_sql_for(Driver d, std::string_view database, const catalog::TableRef& table, const RowChange& change,
                           const sql::ValueQuoting& q) {
  const std::string t = catalog::qualified(d, database, table);
  switch (change.kind) {
    case RowChange::Kind::Update: {
      const std::string set = assignments(d, change.values, q), key = where_key(d, change.key, q);
      if (d == Driver::Mysql) return ::fmt::format("UPDATE {} SET {} WHERE {} LIMIT 1", t, set, key);
      if (d == Driver::Mssql) return ::fmt::format("UPDATE TOP (1) {} SET {} WHERE {}", t, set, key);
      // PostgreSQL has no LIMIT on UPDATE, so a subquery picks one row by its physical place. ctid
      // is unique only within one table, and partitions or child tables can repeat it, hence the
      // tableoid beside it. When nothing matches, the subquery yields NULL and no row is changed.
      return ::fmt::format(
          "UPDATE {0} SET {1} WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM {0} WHERE {2} LIMIT 1)", t, set,
          key);
    }
    case RowChange::Kind::Insert: {
      // An insert without values makes a row of defaults, for which MySQL has its own spelling.
      if (change.values.empty())
        return d == Driver::Mysql ? ::fmt::format("INSERT INTO {} () VALUES ()", t)
                                  : ::fmt::format("INSERT INTO {} DEFAULT VALUES", t);
      std::string columns, values;
      for (const auto& v : change.values) {
        if (!columns.empty()) {
          columns += ", ";
          values += ", ";
        }
        columns += sql::quote_ident_for(d, v.column);
        values += value_sql(d, v, q);
      }
      return ::fmt::format("INSERT INTO {} ({}) VALUES ({})", t, columns, values);
    }
    case RowChange::Kind::Delete: {
      const std::string key = where_key(d, change.key, q);
      if (d == Driver::Mysql) return ::fmt::format("DELETE FROM {} WHERE {} LIMIT 1", t, key);
      if (d == Driver::Mssql) return ::fmt::format("DELETE TOP (1) FROM {} WHERE {}", t, key);
      return ::fmt::format(
          "DELETE FROM {0} WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM {0} WHERE {1} LIMIT 1)", t, key);
    }
  }
  return {};
}

std::string preview_for(Driver d, std::string_view database, std::string_view table,
                        const std::vector<RowChange>& changes, const sql::ValueQuoting& q) {
  std::string out = d == Driver::Mysql   ? "START TRANSACTION;\n"
                    : d == Driver::Mssql ? "BEGIN TRANSACTION;\n"
                                         : "BEGIN;\n";
  for (const auto& c : changes) out += change_sql_for(d, database, table, c, q) + ";\n";
  out += "COMMIT;";
  return out;
}

std::string key_exists_sql_for(Driver d, std::string_view database, const catalog::TableRef& table,
                               const ColumnValues& key, const sql::ValueQuoting& q) {
  const std::string t = catalog::qualified(d, database, table);
  if (d == Driver::Mssql) return ::fmt::format("SELECT TOP (1) 1 FROM {} WHERE {}", t, where_key(d, key, q));
  return ::fmt::format("SELECT 1 FROM {} WHERE {} LIMIT 1", t, where_key(d, key, q));
}

std::string no_match_message(std::size_t number, std::string_view statement) {
  return rolled_back_message(
      ::fmt::format("Change {} matched no row: the row was changed or deleted in the meantime", number), statement);
}

// The blank line after the error is a separator that apply_on searches for when it wants the
// reason without the statement, so the two must change together.
std::string rolled_back_message(std::string_view error, std::string_view statement) {
  return ::fmt::format("{}\n\nRolled back. Statement:\n{}", error, statement);
}

}  // namespace tavix_core::edit
