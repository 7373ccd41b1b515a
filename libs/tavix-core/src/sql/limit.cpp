/*
 * Rewrites a SELECT so that it returns a bounded number of rows, and builds EXPLAIN and
 * row-limited queries per dialect. with_auto_limit_for first lets plain_select refuse statements
 * where an added limit would clash with an existing clause, then trims the end and either appends
 * LIMIT or, for SQL Server, inserts TOP after the first SELECT. The insertion point is searched in
 * a masked copy but applied to the original text, which works because masking keeps byte offsets.
 */
#include "tavix/sql/limit.hpp"

#include <fmt/format.h>

#include "scan_bytes.hpp"
#include "tavix/sql/classify.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::sql {

namespace {

// LIMIT is appended at the very end, so a clause that must come after it, such as FOR UPDATE,
// rules the statement out, as does a LIMIT already there.
constexpr std::string_view kMysqlStops[] = {"for", "into", "lock", "limit", "procedure"};
constexpr std::string_view kPostgresStops[] = {"for", "into", "limit", "fetch"};
// TOP cannot be combined with OFFSET in the same query, and in a UNION, EXCEPT or INTERSECT it
// would bound only the first branch.
constexpr std::string_view kMssqlStops[] = {"top", "into", "fetch", "union", "offset", "except", "intersect"};

// The statement is a plain SELECT: its first word is select and no stop word
// of the dialect stands outside parentheses.
bool plain_select(std::string_view statement, Driver dialect) {
  const std::vector<std::string> words =
      dialect == Driver::Mysql ? words_mysql(statement) : words_for(statement, dialect);
  if (words.empty() || words[0] != "select") return false;
  long long depth = 0;
  for (const std::string& w : words) {
    if (w == "(") {
      ++depth;
    } else if (w == ")") {
      --depth;
    } else if (depth == 0) {
      // Only depth 0 counts: in select * from (select a from t limit 5) x the inner limit is at
      // depth 1, so the outer query still gets its own.
      const bool stop = dialect == Driver::Mysql   ? detail::one_of(w, kMysqlStops)
                        : dialect == Driver::Mssql ? detail::one_of(w, kMssqlStops)
                                                   : detail::one_of(w, kPostgresStops);
      if (stop) return false;
    }
  }
  return true;
}

// Trailing white space, then every trailing ";", then white space again.
std::string_view trimmed_statement(std::string_view s) {
  s = chars::trim_white_space_end(s);
  while (!s.empty() && s.back() == ';') s.remove_suffix(1);
  return chars::trim_white_space_end(s);
}

// Length of a keyword at `p` of the masked lower-case text when it is a whole word.
bool keyword_at(std::string_view masked, std::size_t p, std::string_view word) {
  if (masked.compare(p, word.size(), word) != 0) return false;
  const std::size_t e = p + word.size();
  // The byte after the word decides: "all" matches in "all x" but not in "allowed", and the end of
  // the text counts as a boundary.
  return e >= masked.size() || !detail::is_word_byte(static_cast<unsigned char>(masked[e]));
}

}  // namespace

std::optional<std::string> with_auto_limit(std::string_view statement, std::uint64_t limit) {
  return with_auto_limit_for(statement, limit, Driver::Mysql);
}

std::optional<std::string> with_auto_limit_for(std::string_view statement, std::uint64_t limit, Driver dialect) {
  if (!plain_select(statement, dialect)) return std::nullopt;
  const std::string_view trimmed = trimmed_statement(statement);
  // The line feed keeps LIMIT out of a line comment that ends the statement.
  if (dialect != Driver::Mssql) return ::fmt::format("{}\nLIMIT {}", trimmed, limit);

  const std::string masked = chars::lowered(mask_literals_for(statement, Driver::Mssql));
  const std::size_t at = masked.find("select");
  if (at == std::string::npos) return std::nullopt;
  std::size_t p = at + 6;
  std::size_t q = p;
  while (q < masked.size()) {
    std::size_t len = 0;
    if (!chars::is_white_space(chars::decode_utf8(masked, q, len))) break;
    q += len;
  }
  // TOP has to follow DISTINCT or ALL. For SELECT DISTINCT a, p is 6 and q is 7, so p becomes 15
  // and the result starts SELECT DISTINCT TOP (n) a.
  if (keyword_at(masked, q, "distinct"))
    p = q + 8;
  else if (keyword_at(masked, q, "all"))
    p = q + 3;
  // p was measured in the untrimmed statement, and substr throws when it starts past the end.
  if (trimmed.size() < p) return std::nullopt;
  return ::fmt::format("{} TOP ({}){}", trimmed.substr(0, p), limit, trimmed.substr(p));
}

std::vector<std::string> explain_for(std::string_view statement, Driver dialect) {
  switch (dialect) {
    case Driver::Mysql:
      return {::fmt::format("EXPLAIN FORMAT=TREE {}", statement), ::fmt::format("EXPLAIN {}", statement)};
    case Driver::Mssql:
      // The order matters, and each SET must be a batch of its own. While the option is on, the
      // server returns plans instead of running statements, so the last string has to be sent too.
      return {"SET SHOWPLAN_TEXT ON", std::string(statement), "SET SHOWPLAN_TEXT OFF"};
    case Driver::Postgres:
      return {::fmt::format("EXPLAIN {}", statement)};
  }
  return {};
}

std::string select_top(Driver dialect, std::string_view columns, std::string_view source, std::string_view tail,
                       std::uint64_t rows) {
  // An empty tail adds no blank line. A tail such as ORDER BY a goes before LIMIT, where the
  // syntax wants it. All parts are inserted verbatim, so names must arrive already quoted.
  const std::string tail_part = tail.empty() ? std::string() : ::fmt::format("\n{}", tail);
  if (dialect == Driver::Mssql)
    return ::fmt::format("SELECT TOP ({}) {}\nFROM {}{};", rows, columns, source, tail_part);
  return ::fmt::format("SELECT {}\nFROM {}{}\nLIMIT {};", columns, source, tail_part, rows);
}

std::string select_top(Driver dialect, std::string_view columns, std::string_view source, std::uint64_t rows) {
  return select_top(dialect, columns, source, {}, rows);
}

}  // namespace tavix_core::sql
