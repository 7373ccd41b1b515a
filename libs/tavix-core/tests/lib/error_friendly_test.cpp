/*
 * Runs two converters against tables of inputs: one turns the text of an I/O error into a sentence
 * for the user, the other does so from a server's error number and message. The first goes by
 * words in the text, the second by the number and, for some numbers, by words or quoted names in
 * the message. Where no rule applies, both must give an empty optional. Outputs are compared in
 * full, so a change of wording in a converter needs the same change here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tavix/lib/error_convert.hpp"

namespace {

using tavix_core::friendly_io_error;
using tavix_core::friendly_server_error;

constexpr const char* kRefused =
    "Connection refused: nothing is listening on that host and port. Is the server running, and is the port right?";
constexpr const char* kUnknownHost = "Unknown host: the host name couldn't be resolved.";
constexpr const char* kTimedOut = "Timed out: the server didn't answer. Check the host, port, firewall or VPN.";

// A `want` of std::nullopt means no rule applied, which differs from a rule giving an empty
// sentence.
struct IoCase {
  const char* name;
  const char* text;
  std::optional<std::string> want;
};

// The order of the rules shows when a text fits two of them: "timed out, then Connection refused"
// gives the refused sentence although the other words come first. Letter case is ignored in
// matching, yet the quoted part keeps the case it came in. Neither "tls" nor "handshake" is enough
// alone; "tls" needs "handshake" or "not support" beside it.
TEST(FriendlyIoError, RulesInOrder) {
  const IoCase cases[] = {
      {"refused", "connect: connection refused", kRefused},
      {"refused in capitals", "CONNECTION REFUSED by peer", kRefused},
      {"refused wins over timed out", "timed out, then Connection refused", kRefused},
      {"lookup", "failed to lookup address information: x", kUnknownHost},
      {"macos resolver", "nodename nor servname provided, or not known", kUnknownHost},
      {"glibc resolver", "Name or service not known", kUnknownHost},
      {"timed out", "operation Timed Out", kTimedOut},
      {"tls without handshake", "tls: bad record mac", std::nullopt},
      {"tls handshake quotes the text as given", "TLS Handshake EOF",
       "TLS handshake failed. Try turning \"Require TLS\" off or on. (TLS Handshake EOF)"},
      {"tls not supported", "server does NOT SUPPORT TLS",
       "TLS handshake failed. Try turning \"Require TLS\" off or on. (server does NOT SUPPORT TLS)"},
      {"handshake without tls", "handshake failed", std::nullopt},
      {"other", "protocol out of sync", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all failing rows by name.
  for (const auto& c : cases) EXPECT_EQ(friendly_io_error(c.text), c.want) << c.name;
}

struct ServerCase {
  const char* name;
  std::uint16_t number;
  const char* message;
  std::optional<std::string> want;
};

// For 1045 the account is cut out of the message: it starts after "user ", stops at the next "user
// " and loses its quotes, so "user 'a'user 'b'" gives a. With nothing after "user " the account is
// empty and the sentence is still built. The missing-password sentence needs "NO" in capitals.
// 1105 and 1251 are converted only if the message holds "authentication" in lower case.
TEST(FriendlyServerError, SentencesByNumber) {
  const ServerCase cases[] = {
      {"too many", 1040, "Too many connections", "The server has too many connections. Try again shortly."},
      {"db access", 1044, "Access denied for user 'a'@'%' to database 'x'",
       "Access denied: Access denied for user 'a'@'%' to database 'x'"},
      {"no password", 1045, "Access denied for user 'tavix'@'127.0.0.1' (using password: NO)",
       "Access denied for tavix@127.0.0.1: no password was sent. Enter the password and try again."},
      {"lower-case no is a wrong password", 1045, "Access denied for user 'tavix'@'h' (using password: no)",
       "Access denied for tavix@h: wrong user name or password."},
      {"wrong password", 1045, "Access denied for user 'tavix'@'127.0.0.1' (using password: YES)",
       "Access denied for tavix@127.0.0.1: wrong user name or password."},
      {"message ending in user", 1045, "Access denied for user ", "Access denied for : wrong user name or password."},
      {"account up to the next user", 1045, "user 'a'user 'b'", "Access denied for a: wrong user name or password."},
      {"unknown database", 1049, "Unknown database 'nosuchdb'",
       "Unknown database 'nosuchdb'. Check the default database, or leave it empty."},
      {"1105 authentication", 1105, "authentication plugin x failed",
       "Authentication method not supported: authentication plugin x failed"},
      {"1105 other", 1105, "Unknown error", std::nullopt},
      {"1105 capitalised", 1105, "Authentication plugin failed", std::nullopt},
      {"host only", 1130, "Host '10.0.0.5' is not allowed to connect to this MariaDB server",
       "This server doesn't accept connections from your machine for this user. Grant access for your host, or "
       "connect through SSH."},
      {"host with user", 1130, "Host 'x' is not allowed for user 'app'@'x'",
       "This server doesn't accept connections from your machine for app@x. Grant access for your host, or connect "
       "through SSH."},
      {"1251 authentication", 1251, "Client does not support authentication protocol requested by server",
       "Authentication method not supported: Client does not support authentication protocol requested by server"},
      {"1251 other", 1251, "Client does not support it", std::nullopt},
      {"not in the table", 1146, "Table 'x.y' doesn't exist", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(friendly_server_error(c.number, c.message), c.want) << c.name;
}

}  // namespace
