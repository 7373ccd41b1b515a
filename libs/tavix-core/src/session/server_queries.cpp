/*
 * Builds the SQL text that sessions send for counts, kills and database switches, and reads the
 * server's version and liveness answers. Nothing here talks to a server: the functions take values
 * and return text or a parsed result, and they share no state. Identifiers are quoted for the
 * engine at hand, so callers pass plain names. The filter of a count is the exception, as it goes
 * into the query as typed and is first checked for a second statement.
 */
#include "tavix/session/server_queries.hpp"

#include <fmt/format.h>

#include "tavix/sql/lex.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core {
namespace {

// An unsigned 32-bit decimal: an optional "+", then digits only, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value can't wrap: "4294967295" passes and
    // "4294967296" gives nullopt.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// True when a ";" outside literals and comments is followed by more than
// blanks and further semicolons.
bool holds_second_statement(std::string_view text, Driver engine) {
  // Masking hides semicolons inside literals: "name = 'a;b'" and "a = 1; " hold one statement, "a
  // = 1; SELECT 2" holds two.
  const std::string masked = sql::mask_literals_for(text, engine);
  const auto semicolon = masked.find(';');
  if (semicolon == std::string::npos) return false;
  for (std::size_t i = semicolon; i < masked.size(); ++i)
    if (masked[i] != ';' && !chars::is_space(static_cast<unsigned char>(masked[i]))) return true;
  return false;
}

}  // namespace

std::optional<unsigned> mssql_release_year(std::uint32_t major) {
  switch (major) {
    case 11:
      return 2012;
    case 12:
      return 2014;
    case 13:
      return 2016;
    case 14:
      return 2017;
    case 15:
      return 2019;
    case 16:
      return 2022;
    case 17:
      return 2025;
    default:
      return std::nullopt;
  }
}

std::string mssql_version_text(std::string_view product_version, std::uint64_t engine_edition) {
  // Edition 5 is Azure SQL Database, whose version number doesn't stand for a release year.
  if (engine_edition == 5) return ::fmt::format("Azure SQL {}", product_version);
  // Only the part before the first dot counts: "16.0.1000.6" gives 16 and "SQL Server 2022
  // (16.0.1000.6)". An unknown or unreadable major falls through to the text without a year.
  const auto major = parse_u32(product_version.substr(0, product_version.find('.')));
  if (major) {
    if (auto year = mssql_release_year(*major)) return ::fmt::format("SQL Server {} ({})", *year, product_version);
  }
  return ::fmt::format("SQL Server {}", product_version);
}

std::string mssql_version_from(const driver::TextRows& answer) {
  return mssql_version_text(answer.s(0, 0), answer.n(0, 3));
}

bool mssql_alive_answer(const driver::TextRows& answer) {
  // Only one row whose first cell is the text "1" will do; a NULL or an extra row counts as not
  // alive.
  return answer.rows.size() == 1 && !answer.rows[0].empty() && answer.rows[0][0] == "1";
}

Result<std::string> count_query(Driver engine, std::string_view database, std::string_view table,
                                const std::optional<std::string>& filter) {
  std::string query = ::fmt::format("SELECT COUNT(*) FROM {}", sql::qualified_for(engine, database, table));
  // A blank filter counts as none, since a WHERE with nothing after it would be a syntax error.
  if (filter && !chars::trim_space(*filter).empty()) {
    if (holds_second_statement(*filter, engine)) {
      return Error::message("The filter must be a single condition, not several statements");
    }
    query += " WHERE ";
    query += *filter;
  }
  return query;
}

std::string kill_query(Driver engine, std::uint64_t id, bool terminate) {
  switch (engine) {
    case Driver::Mysql:
      return terminate ? ::fmt::format("KILL {}", id) : ::fmt::format("KILL QUERY {}", id);
    case Driver::Mssql:
      // `terminate` makes no difference here: KILL in SQL Server ends the whole session.
      return ::fmt::format("KILL {}", id);
    case Driver::Postgres:
      return ::fmt::format("SELECT {}({})", terminate ? "pg_terminate_backend" : "pg_cancel_backend", id);
  }
  return {};
}

std::string mssql_batch_in(std::string_view database, std::string_view query) {
  if (database.empty()) return std::string(query);
  // USE and the query travel in one batch, so the query runs in that database whatever the
  // connection had selected before.
  return ::fmt::format("USE {};\n{}", sql::quote_ident_for(Driver::Mssql, database), query);
}

std::string mysql_use_statement(std::string_view database) {
  return ::fmt::format("USE {}", sql::quote_ident_for(Driver::Mysql, database));
}

std::optional<std::string_view> current_database_query(Driver engine) {
  switch (engine) {
    case Driver::Mysql:
      return "SELECT DATABASE()";
    case Driver::Mssql:
      return "SELECT DB_NAME()";
    case Driver::Postgres:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tavix_core
