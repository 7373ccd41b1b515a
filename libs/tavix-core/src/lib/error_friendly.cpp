/*
 * Holds the sentences shown in place of raw error text: one set found by words in connection
 * errors, one by MySQL server error number. Both return nullopt when no rule fits, and the caller
 * then keeps the library's own text. The first matching word rule wins, so their order decides
 * what a text with several causes says.
 */
#include <algorithm>

#include "error_rules.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core {

namespace detail {

std::optional<std::string> friendly_io_error_for(std::string_view match, std::string_view shown) {
  // Lowered once, so the search words below must be in lower case.
  const std::string low = chars::lowered(match);
  auto has = [&](std::string_view s) { return low.find(s) != std::string::npos; };
  if (has("connection refused")) {
    return "Connection refused: nothing is listening on that host and port. Is the server running, and is the port "
           "right?";
  }
  if (has("failed to lookup address") || has("nodename nor servname") || has("name or service not known")) {
    return "Unknown host: the host name couldn't be resolved.";
  }
  if (has("timed out")) return "Timed out: the server didn't answer. Check the host, port, firewall or VPN.";
  // "tls" alone is too broad, so a second word is required. This comes last: a handshake that
  // timed out gets the time-out sentence.
  if (has("tls") && (has("not support") || has("handshake"))) {
    return ::fmt::format("TLS handshake failed. Try turning \"Require TLS\" off or on. ({})", shown);
  }
  return std::nullopt;
}

}  // namespace detail

std::optional<std::string> friendly_io_error(std::string_view text) {
  return detail::friendly_io_error_for(text, text);
}

namespace {

// The account a MySQL message names: the word after the first "user ", quotes
// removed ('app'@'10.0.0.5' gives app@10.0.0.5); "this user" when none.
std::string account_in(std::string_view message) {
  constexpr std::string_view kUser = "user ";
  const auto at = message.find(kUser);
  if (at == std::string_view::npos) return "this user";
  std::string_view piece = message.substr(at + kUser.size());
  piece = piece.substr(0, piece.find(kUser));
  piece = piece.substr(0, piece.find(' '));
  std::string who(piece);
  std::erase(who, '\'');
  return who;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::optional<std::string> friendly_server_error(std::uint16_t number, std::string_view message) {
  switch (number) {
    case 1040:
      return "The server has too many connections. Try again shortly.";
    case 1044:
      return ::fmt::format("Access denied: {}", message);
    case 1045:
      if (contains(message, "using password: NO")) {
        return ::fmt::format("Access denied for {}: no password was sent. Enter the password and try again.",
                             account_in(message));
      }
      return ::fmt::format("Access denied for {}: wrong user name or password.", account_in(message));
    case 1049:
      return ::fmt::format("{}. Check the default database, or leave it empty.", message);
    case 1105:
    case 1251:
      // 1105 is MySQL's general error number, so the number alone doesn't prove an authentication
      // problem; without the word, from_mysql_error reports a plain server error.
      if (contains(message, "authentication")) return ::fmt::format("Authentication method not supported: {}", message);
      return std::nullopt;
    case 1130:
      return ::fmt::format(
          "This server doesn't accept connections from your machine for {}. Grant access for your host, or connect "
          "through SSH.",
          account_in(message));
    default:
      return std::nullopt;
  }
}

}  // namespace tavix_core
