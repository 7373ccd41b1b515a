// Browse requests turned into SQL.

#include "tavix/browse/browse.hpp"

#include <fmt/format.h>

#include "tavix/sql/lex.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core {

namespace {

// Indexed by the numeric value of `FilterOp`, so the order must match the enum; a new operator
// needs its label at the same position.
constexpr std::array<std::string_view, kFilterOpCount> kLabels = {
    "=",    "≠",        "<",  ">",      "≤",       "≥",       "contains",    "not contains", "starts with", "ends with",
    "LIKE", "NOT LIKE", "IN", "NOT IN", "BETWEEN", "IS NULL", "IS NOT NULL", "is empty",     "SQL",
};

bool blank(std::string_view s) { return chars::trim_white_space(s).empty(); }

std::string literal(Driver d, std::string_view text) { return sql::quote_value_for(d, text); }

// The value with LIKE's special characters escaped by a backslash.
std::string like_escaped(Driver d, std::string_view value) {
  std::string out;
  out.reserve(value.size() + 4);
  for (char c : value) {
    // SQL Server also reads `[` as the start of a character set. The backslash itself is escaped
    // so that it stays literal: `50%_a` becomes `50\%\_a`.
    if (c == '\\' || c == '%' || c == '_' || (c == '[' && d == Driver::Mssql)) out += '\\';
    out += c;
  }
  return out;
}

// Splits at each comma, trims the pieces and quotes each as a literal. There is no way to escape a
// comma. `a,,b` gives three literals with an empty one in the middle, and an empty value gives one
// empty literal, so the list is never empty.
std::string value_list(Driver d, std::string_view value) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t comma = value.find(',', i);
    if (!out.empty() || i > 0) out += ", ";
    out += literal(d, chars::trim_white_space(
                          value.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i)));
    if (comma == std::string_view::npos) break;
    i = comma + 1;
  }
  return out;
}

// Splits a range into its two ends. ` and ` is tried before the comma, so `1,5 and 2,5` gives
// `1,5` and `2,5`. A value with neither serves as both ends, which makes BETWEEN act as equality.
std::pair<std::string_view, std::string_view> bounds(std::string_view value) {
  if (const std::size_t a = value.find(" and "); a != std::string_view::npos)
    return {value.substr(0, a), value.substr(a + 5)};
  if (const std::size_t c = value.find(','); c != std::string_view::npos)
    return {value.substr(0, c), value.substr(c + 1)};
  return {value, value};
}

}  // namespace

std::string_view filter_op_label(FilterOp op) { return kLabels[static_cast<std::size_t>(op)]; }

std::optional<FilterOp> filter_op_from(std::uint8_t number) {
  // The check protects later lookups such as `filter_op_label`, which indexes its table without
  // testing the range.
  if (number >= kFilterOpCount) return std::nullopt;
  return static_cast<FilterOp>(number);
}

// Builds one condition, or nothing when the filter is disabled or its raw SQL is blank. Values go
// in as quoted literals and the column as a quoted identifier; the raw SQL operator inserts its
// text unchanged.
std::optional<std::string> Filter::to_sql_for(Driver d) const {
  if (!enabled) return std::nullopt;
  const std::string col = sql::quote_ident_for(d, column);
  // PostgreSQL has no LIKE for numbers or dates, so pattern matches there work on the column cast
  // to text.
  const std::string text = d == Driver::Postgres ? col + "::text" : col;
  // The escape character as a literal that reads the same under every
  // string setting ('\' does not with standard_conforming_strings off).
  const std::string escape = " ESCAPE " + (d == Driver::Mssql ? std::string("'\\'") : literal(d, "\\"));
  // The wildcards are added outside the escaped value, so just they act as wildcards: Contains
  // with `5%` gives the pattern `%5\%%` before quoting.
  const auto pattern = [&](std::string_view before, std::string_view after) {
    return literal(d, ::fmt::format("{}{}{}", before, like_escaped(d, value), after));
  };
  switch (op) {
    // Comparisons use the bare column, not its text form, so numbers compare as numbers and 9
    // comes before 10.
    case FilterOp::Eq:
      return ::fmt::format("{} = {}", col, literal(d, value));
    case FilterOp::Ne:
      return ::fmt::format("{} <> {}", col, literal(d, value));
    case FilterOp::Lt:
      return ::fmt::format("{} < {}", col, literal(d, value));
    case FilterOp::Gt:
      return ::fmt::format("{} > {}", col, literal(d, value));
    case FilterOp::Le:
      return ::fmt::format("{} <= {}", col, literal(d, value));
    case FilterOp::Ge:
      return ::fmt::format("{} >= {}", col, literal(d, value));
    case FilterOp::Contains:
      return ::fmt::format("{} LIKE {}{}", text, pattern("%", "%"), escape);
    case FilterOp::NotContains:
      return ::fmt::format("{} NOT LIKE {}{}", text, pattern("%", "%"), escape);
    case FilterOp::StartsWith:
      return ::fmt::format("{} LIKE {}{}", text, pattern("", "%"), escape);
    case FilterOp::EndsWith:
      return ::fmt::format("{} LIKE {}{}", text, pattern("%", ""), escape);
    // Here the value is the user's own pattern, so its `%` and `_` are left active and no ESCAPE
    // clause is added.
    case FilterOp::Like:
      return ::fmt::format("{} LIKE {}", text, literal(d, value));
    case FilterOp::NotLike:
      return ::fmt::format("{} NOT LIKE {}", text, literal(d, value));
    case FilterOp::In:
      return ::fmt::format("{} IN ({})", col, value_list(d, value));
    case FilterOp::NotIn:
      return ::fmt::format("{} NOT IN ({})", col, value_list(d, value));
    case FilterOp::Between: {
      const auto [low, high] = bounds(value);
      return ::fmt::format("{} BETWEEN {} AND {}", col, literal(d, chars::trim_white_space(low)),
                           literal(d, chars::trim_white_space(high)));
    }
    case FilterOp::IsNull:
      return col + " IS NULL";
    case FilterOp::IsNotNull:
      return col + " IS NOT NULL";
    case FilterOp::IsEmpty: {
      // Compared as text on every engine: MySQL and SQL Server would take ''
      // as 0 or 1900-01-01 against a number or a date.
      const std::string as_text = d == Driver::Mysql   ? ::fmt::format("CAST({} AS CHAR)", col)
                                  : d == Driver::Mssql ? ::fmt::format("CAST({} AS NVARCHAR(MAX))", col)
                                                       : text;
      // NULL counts as empty too, and needs its own test because comparing it with '' doesn't give
      // true.
      return ::fmt::format("({} = '' OR {} IS NULL)", as_text, col);
    }
    case FilterOp::Sql:
      if (blank(value)) return std::nullopt;
      // The parentheses keep an OR inside the text from mixing with the AND that joins the other
      // conditions.
      return "(" + value + ")";
  }
  // Reached for a number outside the enum; no condition is made.
  return std::nullopt;
}

// Joins the enabled filters and the free condition with AND. It returns nothing when no part
// remains, so callers leave out WHERE altogether.
std::optional<std::string> BrowseSpec::where_clause_for(Driver d) const {
  std::vector<std::string> parts;
  for (const auto& f : filters)
    if (auto c = f.to_sql_for(d)) parts.push_back(std::move(*c));
  if (const std::string_view raw = chars::trim_white_space(where_sql); !raw.empty())
    parts.push_back("(" + std::string(raw) + ")");
  if (parts.empty()) return std::nullopt;
  return ::fmt::format("{}", ::fmt::join(parts, " AND "));
}

std::string BrowseSpec::to_sql_for(Driver d, std::string_view database, std::string_view table) const {
  return to_sql_for(d, database, catalog::table_ref(d, table));
}

// Adds the clauses in the order SQL requires: WHERE, ORDER BY, then the row limit. It doesn't
// check raw conditions; `check_spec` does that separately.
std::string BrowseSpec::to_sql_for(Driver d, std::string_view database, const catalog::TableRef& table) const {
  std::string out = "SELECT * FROM " + catalog::qualified(d, database, table);
  if (auto where = where_clause_for(d)) out += " WHERE " + *where;
  if (!sort.empty()) {
    out += " ORDER BY ";
    // Earlier entries take precedence in sorting; a true second value means ascending.
    for (std::size_t i = 0; i < sort.size(); ++i) {
      if (i) out += ", ";
      out += sql::quote_ident_for(d, sort[i].first) + (sort[i].second ? " ASC" : " DESC");
    }
  }
  // A limit of 0 means all rows, and the offset is then ignored as well.
  if (limit != 0) {
    if (d == Driver::Mssql) {
      // T-SQL allows OFFSET and FETCH only after ORDER BY. `(SELECT NULL)` satisfies the syntax
      // without asking for an order.
      if (sort.empty()) out += " ORDER BY (SELECT NULL)";
      out += ::fmt::format(" OFFSET {} ROWS FETCH NEXT {} ROWS ONLY", offset, limit);
    } else {
      out += ::fmt::format(" LIMIT {}", limit);
      if (offset != 0) out += ::fmt::format(" OFFSET {}", offset);
    }
  }
  return out;
}

// Tells whether user-written SQL would reach the query, using the same tests that leave out
// disabled filters and blank text.
bool BrowseSpec::has_raw_sql() const {
  if (!blank(where_sql)) return true;
  for (const auto& f : filters)
    if (f.enabled && f.op == FilterOp::Sql && !blank(f.value)) return true;
  return false;
}

namespace browse {

Status check_condition(std::string_view condition, Driver d, const sql::ValueQuoting& quoting) {
  // String contents are masked first, so a semicolon or parenthesis inside a literal such as
  // `'a;(b'` isn't counted. The quoting must match the session's, or literals would end in the
  // wrong place.
  const std::string masked = sql::mask_literals_as_read(condition, d, quoting);
  int depth = 0;
  bool after_semicolon = false;
  for (char c : masked) {
    if (after_semicolon && c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
      return Error::message("The filter must be a single condition, not several statements");
    if (c == ';') after_semicolon = true;
    if (c == '(') ++depth;
    // Stops as soon as a parenthesis closes too early, leaving the depth at -1. `1) OR (1`
    // balances in total but would close the parentheses that are later put around the condition.
    if (c == ')' && --depth < 0) break;
  }
  if (depth != 0) return Error::message("The filter's parentheses don't match");
  return {};
}

Status check_spec(const BrowseSpec& spec, Driver d, const sql::ValueQuoting& quoting) {
  TAVIX_TRY(check_condition(spec.where_sql, d, quoting));
  // Disabled filters are skipped because they add nothing to the query.
  for (const auto& f : spec.filters)
    if (f.enabled && f.op == FilterOp::Sql) TAVIX_TRY(check_condition(f.value, d, quoting));
  return {};
}

ReadOnlyGuard read_only_guard(Driver d) {
  switch (d) {
    case Driver::Mysql:
      return {"START TRANSACTION READ ONLY", "ROLLBACK"};
    case Driver::Mssql:
      // SQL Server has no read-only transaction, so changes are undone by the rollback instead.
      // `@@TRANCOUNT` is tested because an error may already have ended the transaction, and a
      // second rollback would fail.
      return {"BEGIN TRANSACTION", "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"};
    case Driver::Postgres:
      return {"BEGIN READ ONLY", "ROLLBACK"};
  }
  return {"START TRANSACTION READ ONLY", "ROLLBACK"};
}

// Uses the same WHERE as the row query but ignores sort, limit and offset, so it counts the
// matches across all pages.
std::string count_sql_for(Driver d, std::string_view database, const catalog::TableRef& table, const BrowseSpec& spec) {
  std::string out = "SELECT COUNT(*) FROM " + catalog::qualified(d, database, table);
  if (auto where = spec.where_clause_for(d)) out += " WHERE " + *where;
  return out;
}

}  // namespace browse
}  // namespace tavix_core
