#pragma once
// Lexical rules of the three SQL dialects: literal scanning, comment
// stripping and same-length literal masking. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tavix/config/driver.hpp"
#include "tavix/sql/quote.hpp"

namespace tavix_core::sql {

/// The lexical flags of a dialect that every SQL scanner obeys.
struct LexConfig {
  bool hash_comments = false;             ///< "#" starts a line comment
  bool backtick_names = false;            ///< `name` with `` inside
  bool bracket_names = false;             ///< [name] with ]] inside
  bool backslash_escapes = false;         ///< backslash escapes inside '...' and "..."
  bool dollar_quotes = false;             ///< $tag$...$tag$ and E'...' exist
  bool dash_comment_needs_blank = false;  ///< "--" is a comment only before a blank or the end
  bool nested_comments = false;           ///< "/*" nests inside block comments
  /// Backslash escapes inside '...' only (PostgreSQL with
  /// standard_conforming_strings off); none of the dialects' own tables.
  bool quote_backslash_escapes = false;

  friend constexpr bool operator==(const LexConfig&, const LexConfig&) = default;
};

inline constexpr LexConfig kMysqlLex{true, true, false, true, false, true, false};
inline constexpr LexConfig kMssqlLex{false, false, true, false, false, false, true};
inline constexpr LexConfig kPostgresLex{false, false, false, false, true, false, true};

/// The lexical flags of a dialect.
constexpr LexConfig lex_config_for(Driver dialect) {
  switch (dialect) {
    case Driver::Mysql:
      return kMysqlLex;
    case Driver::Mssql:
      return kMssqlLex;
    case Driver::Postgres:
      return kPostgresLex;
  }
  return kMysqlLex;
}

/// The dialect's flags under a session's string setting: PostgreSQL with
/// standard_conforming_strings off reads backslash escapes in '...', MySQL
/// under NO_BACKSLASH_ESCAPES reads none.
LexConfig lex_config_for(Driver dialect, const ValueQuoting& quoting);

/// What `skip_literal` found at a position.
enum class ScanKind : std::uint8_t { Nothing, Literal, Comment };

/// Result of `skip_literal`: a literal or comment ending at `end` (exclusive).
struct Scan {
  ScanKind kind = ScanKind::Nothing;
  std::size_t end = 0;
};

/// Looks at byte `p` (< text.size()) and reports the string, quoted name,
/// dollar-quoted string or comment that starts there, if any. Unterminated
/// ones run to the end of the text. O(length of the construct).
Scan skip_literal(std::string_view text, std::size_t p, const LexConfig& cfg);

/// The text without comments. MySQL's rules keep versioned comments
/// (/*! ... */), drop line comments and put one space for a block comment;
/// the other dialects put one space for every comment.
std::string strip_comments_cfg(std::string_view text, const LexConfig& cfg);

/// Same-length copy with the contents of literals and comments blanked, by
/// MySQL's rules (quotes, backticks, "#", the first "-" and "/" stay).
std::string mask_literals(std::string_view text);

/// Same-length copy with the contents of literals and comments blanked, by
/// the dialect's rules; `Driver::Mysql` gives exactly `mask_literals`.
/// Only ASCII bytes are replaced, so valid UTF-8 stays valid.
std::string mask_literals_for(std::string_view text, Driver dialect);

/// Same-length copy with what the server reads as literals and comments
/// blanked as `mask_literals_for` does, under the session's string setting
/// (`lex_config_for(dialect, quoting)`). Unlike `mask_literals`, MySQL's
/// versioned comments stay code and "--" is a comment only before a blank,
/// so nothing the server runs is blanked.
std::string mask_literals_as_read(std::string_view text, Driver dialect, const ValueQuoting& quoting);

}  // namespace tavix_core::sql
