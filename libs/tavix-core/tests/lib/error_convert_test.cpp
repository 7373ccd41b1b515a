// Conversions fed with the shapes the client libraries really produce
// (Connector/C 3.3, libpq 15, FreeTDS 1.3 db-lib).

#include <gtest/gtest.h>

#include <netdb.h>
#include <cerrno>

#include "tavix/lib/error_convert.hpp"

namespace {

using tavix_core::Error;
using tavix_core::MysqlErrorShape;
using tavix_core::PgErrorShape;
using tavix_core::PgServerReport;
using tavix_core::TdsErrorShape;
using Kind = Error::Kind;

// These three texts are shared by the MySQL, PostgreSQL and SQL Server tests: the same network
// problem must read the same whichever client library reported it.
constexpr const char* kRefused =
    "Connection refused: nothing is listening on that host and port. Is the server running, and is the port right?";
constexpr const char* kUnknownHost = "Unknown host: the host name couldn't be resolved.";
constexpr const char* kTimedOut = "Timed out: the server didn't answer. Check the host, port, firewall or VPN.";

// One row of the conversion tables. The conversion has already run when the row is built, so it
// holds the finished error next to what is expected.
struct Case {
  const char* name;
  Error got;
  // Friendly marks a text reworded for the user, Server a formatted report from the database, and
  // Io a client library's text that is kept, with the system's wording added where there is one.
  Kind kind;
  std::string text;
};

void check(const Case& c) {
  // Kinds are compared by name so that a failure prints words, not enum numbers.
  EXPECT_EQ(tavix_core::kind_name(c.got.kind()), tavix_core::kind_name(c.kind)) << c.name;
  EXPECT_EQ(c.got.text(), c.text) << c.name;
}

// Goes through from_errno, so the choice between server and client error is made from the number
// as in real use, not set by the test.
MysqlErrorShape my(unsigned number, const char* sqlstate, const char* message) {
  return MysqlErrorShape::from_errno(number, sqlstate, message);
}

// Covers both halves of the MySQL conversion. Client errors are sorted by what their text says
// about the system error, server errors by their number. A server number without special wording
// is shown as number, state and message, as in "1146 (42S02): Table 'test.nosuch' doesn't exist".
TEST(FromMysqlError, ServerAndClientErrors) {
  using tavix_core::from_mysql_error;
  // The connect rows differ mainly in the number the text ends with, a Linux errno. 111 and 115
  // both mean refused here, 110 means timed out, and 113 has no friendly wording, so ": No route
  // to host" is added to the original text. The lost handshake has its 110 after "system error:"
  // without brackets and must be found there too. The resolver's code is inserted from EAI_NONAME,
  // as its value depends on the platform. For a wrong password, user and host are taken from the
  // message and shown without their quotes.
  const Case cases[] = {
      {"refused: Connector/C reports EINPROGRESS",
       from_mysql_error(my(2002, "HY000", "Can't connect to server on '127.0.0.1' (115)")), Kind::Friendly, kRefused},
      {"refused with ECONNREFUSED", from_mysql_error(my(2003, "HY000", "Can't connect to server on '127.0.0.1' (111)")),
       Kind::Friendly, kRefused},
      {"connect time-out", from_mysql_error(my(2002, "HY000", "Can't connect to server on '127.0.0.1' (110)")),
       Kind::Friendly, kTimedOut},
      {"other OS error keeps the text with its wording",
       from_mysql_error(my(2002, "HY000", "Can't connect to server on '10.1.1.1' (113)")), Kind::Io,
       "Can't connect to server on '10.1.1.1' (113): No route to host"},
      {"missing socket",
       from_mysql_error(
           my(2002, "HY000", "Can't connect to local server through socket '/run/mysqld/mysqld.sock' (2)")),
       Kind::Io,
       "Can't connect to local server through socket '/run/mysqld/mysqld.sock' (2): No such file or directory"},
      {"unknown host",
       from_mysql_error(
           my(2005, "HY000", ("Unknown server host 'nohost' (" + std::to_string(EAI_NONAME) + ")").c_str())),
       Kind::Friendly, kUnknownHost},
      {"lost during handshake",
       from_mysql_error(my(2013, "HY000",
                           "Lost connection to server at 'handshake: reading initial communication packet', system "
                           "error: 110")),
       Kind::Friendly, kTimedOut},
      {"tls error", from_mysql_error(my(2026, "HY000", "TLS/SSL error: self-signed certificate in certificate chain")),
       Kind::Friendly,
       "TLS handshake failed. Try turning \"Require TLS\" off or on. (TLS/SSL error: self-signed certificate in "
       "certificate chain)"},
      {"tls required but missing",
       from_mysql_error(my(2026, "HY000", "TLS/SSL error: SSL is required, but the server does not support it")),
       Kind::Friendly,
       "TLS handshake failed. Try turning \"Require TLS\" off or on. (TLS/SSL error: SSL is required, but the server "
       "does not support it)"},
      {"other client error unchanged", from_mysql_error(my(2006, "HY000", "Server has gone away")), Kind::Io,
       "Server has gone away"},
      {"wrong password",
       from_mysql_error(my(1045, "28000", "Access denied for user 'tavix'@'127.0.0.1' (using password: YES)")),
       Kind::Friendly, "Access denied for tavix@127.0.0.1: wrong user name or password."},
      {"unknown database", from_mysql_error(my(1049, "42000", "Unknown database 'nosuchdb'")), Kind::Friendly,
       "Unknown database 'nosuchdb'. Check the default database, or leave it empty."},
      {"missing table quoted with number and state",
       from_mysql_error(my(1146, "42S02", "Table 'test.nosuch' doesn't exist")), Kind::Server,
       "1146 (42S02): Table 'test.nosuch' doesn't exist"},
      {"1105 without authentication", from_mysql_error(my(1105, "HY000", "Unknown error")), Kind::Server,
       "1105 (HY000): Unknown error"},
  };
  // Each row is checked without stopping, so one run lists all the wrong conversions.
  for (const auto& c : cases) check(c);
}

TEST(FromMysqlError, ClassifiesByNumber) {
  // 2013 and 5001 belong to the client library, 1064 and 3024 to the server, so one threshold
  // can't separate them. The state doesn't help either: 3024 comes from the server with the same
  // HY000 as the client errors.
  EXPECT_FALSE(my(2013, "HY000", "x").is_server);
  EXPECT_FALSE(my(5001, "HY000", "x").is_server);
  EXPECT_TRUE(my(1064, "42000", "x").is_server);
  EXPECT_TRUE(my(3024, "HY000", "x").is_server);
}

// Shapes a failure for which libpq gives only text: the report is absent, and an optional cause
// stands apart from the text.
PgErrorShape pg_text(std::string text, std::optional<std::string> cause = std::nullopt) {
  return PgErrorShape{std::nullopt, std::move(text), std::move(cause)};
}

// The opposite shape: a structured server report with empty library text and no cause. The
// severity is fixed to ERROR, which is why the expected texts of plain reports begin with that
// word.
PgErrorShape pg_report(std::string code, std::string message, std::optional<std::string> detail = std::nullopt,
                       std::optional<std::string> hint = std::nullopt) {
  return PgErrorShape{PgServerReport{"ERROR", std::move(code), std::move(message), std::move(detail), std::move(hint)},
                      "", std::nullopt};
}

// The five-character state decides, not the message. A state without special wording gives
// severity, state and message, then DETAIL and HINT on lines of their own, in that order.
TEST(FromPgError, ServerReports) {
  using tavix_core::from_pg_error;
  // 28P01 and 28000 share one wording, and the hint "h" passed with the first must not appear in
  // it. For 3D000 the server's message is kept and advice added, while for 53300 the message is
  // replaced completely.
  const Case cases[] = {
      {"missing table", from_pg_error(pg_report("42P01", "relation \"nosuch\" does not exist")), Kind::Server,
       "ERROR (42P01): relation \"nosuch\" does not exist"},
      {"detail then hint",
       from_pg_error(pg_report("42P01", "relation \"x\" does not exist", "d1", "Perhaps you meant \"y\".")),
       Kind::Server, "ERROR (42P01): relation \"x\" does not exist\nDETAIL: d1\nHINT: Perhaps you meant \"y\"."},
      {"auth failure leaves out the hint",
       from_pg_error(pg_report("28P01", "password authentication failed for user \"tavix\"", std::nullopt, "h")),
       Kind::Friendly, "Authentication failed: password authentication failed for user \"tavix\""},
      {"28000", from_pg_error(pg_report("28000", "no pg_hba.conf entry")), Kind::Friendly,
       "Authentication failed: no pg_hba.conf entry"},
      {"unknown database", from_pg_error(pg_report("3D000", "database \"nosuchdb\" does not exist")), Kind::Friendly,
       "database \"nosuchdb\" does not exist. Check the database name, or leave it empty."},
      {"too many", from_pg_error(pg_report("53300", "sorry, too many clients already")), Kind::Friendly,
       "The server has too many connections. Try again shortly."},
  };
  for (const auto& c : cases) check(c);
}

// Before a connection exists there is no structured report, so everything has to be read from the
// text. Known phrases give the friendly wording, and anything else is kept as Io without its final
// line break.
TEST(FromPgError, LibraryTexts) {
  using tavix_core::from_pg_error;
  // Several rows start with "connection to server at", so that prefix alone must not decide; what
  // follows "failed:" does. A cause is joined on with a colon before the phrases are tried: "could
  // not connect" says nothing by itself, but with "Connection refused" it gives the refused text.
  // In a verbose report the state stands after the severity, as in "FATAL:  28P01:", and from
  // there it is treated like a structured one. The LOCATION line is dropped, and a report that
  // libpq repeats is shown once.
  const Case cases[] = {
      {"refused",
       from_pg_error(
           pg_text("connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server "
                   "running on that host and accepting TCP/IP connections?\n")),
       Kind::Friendly, kRefused},
      {"unknown host",
       from_pg_error(pg_text("could not translate host name \"nohost\" to address: Name or service not known\n")),
       Kind::Friendly, kUnknownHost},
      {"libpq's own connect timeout", from_pg_error(pg_text("timeout expired\n")), Kind::Friendly, kTimedOut},
      {"server without tls",
       from_pg_error(pg_text("connection to server at \"127.0.0.1\", port 5432 failed: server does not support SSL, "
                             "but SSL was required\n")),
       Kind::Friendly,
       "TLS handshake failed. Try turning \"Require TLS\" off or on. (connection to server at \"127.0.0.1\", port "
       "5432 failed: server does not support SSL, but SSL was required)"},
      {"certificate", from_pg_error(pg_text("SSL error: certificate verify failed\n")), Kind::Friendly,
       "TLS handshake failed. Try turning \"Require TLS\" off or on. (SSL error: certificate verify failed)"},
      {"unknown text kept without its line break", from_pg_error(pg_text("lost synchronization with server\n")),
       Kind::Io, "lost synchronization with server"},
      {"cause appended", from_pg_error(pg_text("could not send data", "Broken pipe")), Kind::Io,
       "could not send data: Broken pipe"},
      {"cause can fire a rule", from_pg_error(pg_text("could not connect", "Connection refused")), Kind::Friendly,
       kRefused},
      {"verbose connect report: password",
       from_pg_error(pg_text("connection to server at \"127.0.0.1\", port 55432 failed: FATAL:  28P01: password "
                             "authentication failed for user \"tavix\"\nLOCATION:  auth_failed, auth.c:334\n"
                             "connection to server at \"127.0.0.1\", port 55432 failed: FATAL:  28P01: password "
                             "authentication failed for user \"tavix\"\nLOCATION:  auth_failed, auth.c:334\n")),
       Kind::Friendly, "Authentication failed: password authentication failed for user \"tavix\""},
      {"verbose connect report: database",
       from_pg_error(pg_text("connection to server at \"127.0.0.1\", port 55432 failed: FATAL:  3D000: database "
                             "\"nosuchdb\" does not exist\nLOCATION:  InitPostgres, postinit.c:948\n")),
       Kind::Friendly, "database \"nosuchdb\" does not exist. Check the database name, or leave it empty."},
      {"verbose connect report: other code with detail",
       from_pg_error(pg_text("connection to server at \"h\", port 5432 failed: FATAL:  57P03: the database system is "
                             "starting up\nDETAIL:  Consistent recovery state has not been yet reached.\n")),
       Kind::Server,
       "FATAL (57P03): the database system is starting up\nDETAIL: Consistent recovery state has not been yet "
       "reached."},
      {"non-verbose report stays library text",
       from_pg_error(pg_text("connection to server at \"h\", port 5432 failed: FATAL:  password authentication failed "
                             "for user \"u\"\n")),
       Kind::Io,
       "connection to server at \"h\", port 5432 failed: FATAL:  password authentication failed for user \"u\""},
  };
  // The last row is the counterpart to the verbose ones: without a state in the text, a failed
  // password stays a library text and isn't recognised from its English wording.
  for (const auto& c : cases) check(c);
}

// Db-lib errors come in four shapes: network with an errno, server message, TLS and other. Each
// takes its own path, and "other" passes its text through unchanged.
TEST(FromTdsError, Kinds) {
  using tavix_core::from_tds_error;
  const Case cases[] = {
      {"refused",
       from_tds_error(TdsErrorShape::io(
           "Unable to connect: Adaptive Server is unavailable or does not exist (127.0.0.1)", ECONNREFUSED)),
       Kind::Friendly, kRefused},
      {"no OS error: text unchanged",
       from_tds_error(TdsErrorShape::io("Unable to connect: Adaptive Server is unavailable or does not exist (h)", 0)),
       Kind::Io, "Unable to connect: Adaptive Server is unavailable or does not exist (h)"},
      {"reset", from_tds_error(TdsErrorShape::io("Read from the server failed (h)", ECONNRESET)), Kind::Io,
       "Read from the server failed (h): Connection reset by peer"},
      {"unknown host", from_tds_error(TdsErrorShape::io("Unknown host machine name (nohost)", 0)), Kind::Friendly,
       kUnknownHost},
      {"time-out", from_tds_error(TdsErrorShape::io("Adaptive Server connection timed out (h)", 0)), Kind::Friendly,
       kTimedOut},
      {"login failed", from_tds_error(TdsErrorShape::server(18456, 14, 1, 1, "Login failed for user 'sa'.")),
       Kind::Friendly, "Login failed: wrong user name or password. (Login failed for user 'sa'.)"},
      {"untrusted domain",
       from_tds_error(TdsErrorShape::server(18452, 14, 1, 1, "Login failed. The login is from an untrusted domain.")),
       Kind::Friendly,
       "Login failed. The login is from an untrusted domain. Use SQL Server authentication (user + password)."},
      {"default database",
       from_tds_error(TdsErrorShape::server(4060, 11, 1, 1, "Cannot open database \"x\" requested by the login.")),
       Kind::Friendly,
       "Cannot open database \"x\" requested by the login. Check the default database, or leave it empty."},
      {"other token", from_tds_error(TdsErrorShape::server(208, 16, 1, 3, "Invalid object name 'nosuch'.")),
       Kind::Server, "Msg 208, Level 16, State 1, Line 3: Invalid object name 'nosuch'."},
      {"big numbers", from_tds_error(TdsErrorShape::server(4294967295u, 255, 255, 4294967295u, "m")), Kind::Server,
       "Msg 4294967295, Level 255, State 255, Line 4294967295: m"},
      {"tls", from_tds_error(TdsErrorShape::tls("certificate verify failed")), Kind::Friendly,
       "TLS handshake failed (certificate verify failed). For a self-signed certificate turn on \"Trust server "
       "certificate\"."},
      {"other", from_tds_error(TdsErrorShape::other("Error converting characters into server's character set")),
       Kind::Io, "Error converting characters into server's character set"},
  };
  for (const auto& c : cases) check(c);
}

// The expected texts above contain these phrases literally, so the wording must not follow the
// system's language settings.
TEST(OsErrorWording, FixedEnglishForNetworkErrors) {
  EXPECT_EQ(tavix_core::os_error_text(ECONNREFUSED), "Connection refused");
  // Resolver codes are a separate set from errno values, so they need a lookup of their own;
  // passing one to the other function would name a different error.
  EXPECT_EQ(tavix_core::resolver_error_text(EAI_NONAME), "Name or service not known");
  EXPECT_EQ(tavix_core::with_os_error("x", ETIMEDOUT), "x: Connection timed out");
  // Zero and negative numbers are not system errors, so the text comes back without a colon or any
  // addition. The "no OS error" row above relies on this.
  EXPECT_EQ(tavix_core::with_os_error("x", 0), "x");
  EXPECT_EQ(tavix_core::with_os_error("x", -1), "x");
}

}  // namespace
