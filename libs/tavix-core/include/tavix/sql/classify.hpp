#pragma once
// Statement classification from leading keywords: kind, read safety and
// warnings. Pure functions, any thread; they never fail.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/driver.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::sql {

/// What a statement does, in this order.
enum class Kind : std::uint8_t { Read = 0, Write = 1, Schema = 2, Session = 3, Other = 4 };

/// The classification of one statement.
struct Classification {
  std::string verb;  ///< first word upper-cased, or "BEGIN…END" (SQL Server)
  Kind kind = Kind::Other;
  bool read_safe = false;              ///< may run on a read-only connection
  std::optional<std::string> warning;  ///< caution shown with a confirmation

  friend bool operator==(const Classification&, const Classification&) = default;
};

/// Words of a text: Unicode letters/digits and "_" (and "#", "@" when
/// `skip_quoted` is off), ASCII letters lower-cased; "(", ")" and ";" are
/// words of their own. With `skip_quoted`, quoted runs are skipped without
/// escapes.
std::vector<std::string> words_clean(std::string_view text, bool skip_quoted);

/// Words of a SQL Server or PostgreSQL statement: comments removed, every
/// literal (string, quoted name, dollar quote) replaced by the word "_lit_".
std::vector<std::string> words_for(std::string_view text, Driver dialect);

/// Words of a MySQL statement: comments removed and literals skipped by
/// MySQL's lexical rules (so an escaped quote never ends a string).
std::vector<std::string> words_mysql(std::string_view text);

/// Classification by MySQL rules.
Classification classify(std::string_view statement);

/// Classification by the dialect's rules; `Driver::Mysql` gives `classify`.
Classification classify_for(std::string_view statement, Driver dialect);

/// Classification by the dialect's rules with strings read as a session
/// with `quoting` reads them (NO_BACKSLASH_ESCAPES, standard_conforming_strings).
/// Names count as the server resolves them: quoted or not, any case,
/// U&"…" with its UESCAPE, backticks. Not read-safe: switches of the
/// read-only setting (PostgreSQL default_transaction_read_only,
/// transaction_read_only, SESSION CHARACTERISTICS, RESET, READ WRITE;
/// MySQL transaction_read_only, tx_read_only in any @@ form, READ WRITE,
/// SET STATEMENT), calls of set_config, nextval, setval and of functions
/// that write inside a read-only transaction or run SQL given as a string
/// (large objects, server administration, dblink*, query_to_xml and its
/// kin; a query calling one of these is a write), SELECT ... INTO
/// OUTFILE/DUMPFILE. EXPLAIN with ANALYZE is classified as the statement it
/// runs; a query in parentheses by its first keyword inside.
Classification classify_for(std::string_view statement, Driver dialect, const ValueQuoting& quoting);

/// The classification of the statement an EXPLAIN names (with ANALYZE or
/// not); a text that is no EXPLAIN is classified as it is. SQL Server:
/// the text as it is.
Classification classify_explained(std::string_view statement, Driver dialect, const ValueQuoting& quoting);

#ifdef TAVIX_DEV_HOOKS
namespace testing {
/// Test builds only: statements for which `fn` answers true count as
/// read-safe, so a test can reach the server's own read-only guard. An
/// empty function removes the hook. Any thread.
void set_read_safe_override(std::function<bool(std::string_view)> fn);
}  // namespace testing
#endif

}  // namespace tavix_core::sql
