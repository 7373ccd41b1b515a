#pragma once
// Engine errors turned into Error: the plain sentences for common failures and
// the three conversions. The conversions take engine-neutral shapes that each
// driver fills from its client library, so this header (and the lib module)
// needs no client library. Every function here is pure: any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix_core {

/// The plain sentence for a client library's error text (refused, unknown
/// host, timed out, TLS trouble), or none. Matches ASCII case-insensitively.
std::optional<std::string> friendly_io_error(std::string_view text);

/// The plain sentence for a MySQL server error number and message (too many
/// connections, access denied, unknown database, ...), or none.
std::optional<std::string> friendly_server_error(std::uint16_t number, std::string_view message);

/// A MySQL/MariaDB error as the driver read it from Connector/C.
struct MysqlErrorShape {
  /// True for an error the server reported (it then has sqlstate and message);
  /// false for a client library error (network, protocol, driver, URL).
  bool is_server = false;
  /// mysql_errno(): the server's error number, or the client's (2002, 2005, ...).
  std::uint16_t number = 0;
  /// mysql_sqlstate(), for server errors ("42S02").
  std::string sqlstate;
  /// mysql_error(): the server's message, or the library's own text.
  std::string message;

  /// Classifies by number: 2000-2999 (CR_*) and 5000-5999 (Connector/C's own)
  /// are client errors, everything else was reported by the server.
  static MysqlErrorShape from_errno(unsigned number, std::string sqlstate, std::string message);
};

/// The fields of a PostgreSQL server error report (PQresultErrorField).
struct PgServerReport {
  std::string severity;  ///< PG_DIAG_SEVERITY_NONLOCALIZED, e.g. "ERROR", "FATAL"
  std::string code;      ///< PG_DIAG_SQLSTATE, e.g. "42P01"
  std::string message;   ///< PG_DIAG_MESSAGE_PRIMARY
  std::optional<std::string> detail;
  std::optional<std::string> hint;
};

/// A PostgreSQL error as the driver read it from libpq.
struct PgErrorShape {
  /// Set when a PGresult carried the server's report.
  std::optional<PgServerReport> report;
  /// Otherwise: the library's text (PQerrorMessage). A trailing line break is
  /// dropped. A connect failure read with PQERRORS_VERBOSE set on the
  /// connection ("... failed: FATAL:  28P01: password authentication ...")
  /// is read back into a report, so set that verbosity before polling.
  std::string library_text;
  /// An underlying cause in words (a socket or TLS failure of the driver's own).
  std::optional<std::string> cause;
};

/// A SQL Server error as the driver read it from FreeTDS (db-lib handlers).
struct TdsErrorShape {
  enum class Kind {
    Io,      ///< network or connect failure: message (dberrstr) and os_errno (oserr)
    Server,  ///< an error token of the server (message handler)
    Tls,     ///< TLS negotiation failed: message
    Other,   ///< protocol, conversion, encoding and the like: message
  };
  Kind kind = Kind::Other;
  /// Library text for Io, Tls and Other; the server's message for Server.
  std::string message;
  /// Io: the OS error number FreeTDS reported, 0 (or negative) for none.
  int os_errno = 0;
  /// Server token fields.
  std::uint32_t number = 0;
  std::uint8_t severity_class = 0;
  std::uint8_t state = 0;
  std::uint32_t line = 0;

  static TdsErrorShape io(std::string message, int os_errno = 0);
  static TdsErrorShape server(std::uint32_t number, std::uint8_t severity_class, std::uint8_t state, std::uint32_t line,
                              std::string message);
  static TdsErrorShape tls(std::string message);
  static TdsErrorShape other(std::string message);
};

/// The MySQL conversion: Friendly when a plain sentence applies, else Server
/// "{number} ({sqlstate}): {message}" or Io with the library's text. OS error
/// numbers that Connector/C embeds ("(111)", "system error: 110") get their
/// wording appended first, so "Connection refused" and the like are seen.
Error from_mysql_error(MysqlErrorShape e);

/// The PostgreSQL conversion: from the server report (Friendly for login,
/// unknown database and too many connections, else Server with severity,
/// code, message, detail and hint), or from the library text ("{text}: {cause}").
Error from_pg_error(PgErrorShape e);

/// The SQL Server conversion: login sentences for 18456, 18452 and 4060,
/// "Msg {}, Level {}, State {}, Line {}: {}" for other tokens, the TLS
/// sentence, or Io with the library's text (OS wording appended).
Error from_tds_error(TdsErrorShape e);

/// The OS's wording of an errno value ("Connection refused"), in English for
/// the network errors the sentences look for, whatever the process locale.
std::string os_error_text(int os_errno);

/// The resolver's wording of a getaddrinfo() code ("Name or service not known").
std::string resolver_error_text(int gai_code);

/// "{text}: {wording}" with the wording of the OS error number; the text
/// alone when the number is 0 or negative.
std::string with_os_error(std::string text, int os_errno);

}  // namespace tavix_core
