/*
 * Turns a connection URL into a profile and a separate password. The text is cut into views from
 * the outside in: scheme, query, user info, database, port and, for Mssql, instance. The pieces
 * are then copied into the profile, and query parameters are applied last, so they override what
 * the address gave. Only a missing `://` or an unsupported scheme is an error; an unreadable port
 * or an unknown parameter leaves the value already set.
 */
#include <charconv>

#include <fmt/format.h>

#include "tavix/config/connection_config.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::config {

namespace {

// Everything else is false, the empty value included, so a bare `tls` in the query sets the flag
// to false.
bool truth(std::string_view value) {
  std::string v = chars::lowered(value);
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

// An unsigned decimal from 0 to 65535 with an optional leading "+".
std::optional<std::uint16_t> read_port(std::string_view s) {
  // std::from_chars takes no leading plus, so it is dropped here: `+3306` reads as 3306. A value
  // such as 65536 is out of range for the type and gives nullopt.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint16_t port = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), port);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return port;
}

}  // namespace

Result<std::pair<ConnectionConfig, std::string>> ConnectionConfig::from_url(std::string_view url) {
  std::string_view text = chars::trim_white_space(url);
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return Error::message("URL must start with mysql://, sqlserver:// or postgres://");
  std::string_view scheme = text.substr(0, sep);
  std::optional<Driver> driver = driver_from_scheme(scheme);
  if (!driver) return Error::message(::fmt::format("Unsupported URL scheme {}://", scheme));

  std::string_view rest = text.substr(sep + 3);
  std::string_view address = rest;
  std::string_view query;
  // The query goes first, so that an `@`, `/` or `:` in a parameter can't be taken for part of the
  // address.
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    address = rest.substr(0, q);
    query = rest.substr(q + 1);
  }

  std::string_view user_info = default_user(*driver);
  std::string_view host_part = address;
  // The last `@` separates and, below, the first `:`, so a password may hold both unescaped:
  // `u:p@s:s@db` gives user `u`, password `p@s:s` and host `db`.
  if (std::size_t at = address.rfind('@'); at != std::string_view::npos) {
    user_info = address.substr(0, at);
    host_part = address.substr(at + 1);
  }
  std::string_view user = user_info;
  std::string_view password;
  if (std::size_t colon = user_info.find(':'); colon != std::string_view::npos) {
    user = user_info.substr(0, colon);
    password = user_info.substr(colon + 1);
  }

  std::string_view server = host_part;
  std::string_view database;
  if (std::size_t slash = host_part.find('/'); slash != std::string_view::npos) {
    server = host_part.substr(0, slash);
    database = host_part.substr(slash + 1);
  }

  std::uint16_t port = default_port(*driver);
  std::string_view host = server;
  if (!server.empty() && server.front() == '[') {
    // Brackets keep the colons of an IPv6 address apart from the port: in `[::1]:5432` the bracket
    // closes at 4, the host is the 3 characters from 1, and the port text starts at 6. Without a
    // closing bracket the rest is the host and the default port stays.
    std::size_t close = server.find(']');
    host = server.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    if (close != std::string_view::npos && close + 2 < server.size() && server[close + 1] == ':')
      port = read_port(server.substr(close + 2)).value_or(port);
  } else if (std::size_t colon = server.rfind(':'); colon != std::string_view::npos) {
    host = server.substr(0, colon);
    port = read_port(server.substr(colon + 1)).value_or(port);
  }

  std::string_view instance;
  if (*driver == Driver::Mssql) {
    // The port is already cut off, so `db\inst:1500` leaves `db\inst` here, giving host `db` and
    // instance `inst`.
    if (std::size_t bs = host.find('\\'); bs != std::string_view::npos) {
      instance = host.substr(bs + 1);
      host = host.substr(0, bs);
    }
  }

  ConnectionConfig c;
  c.driver = *driver;
  // Decoding comes after the splitting, so an escaped `%40` or `%3A` ends up in the value and
  // never acts as a separator.
  c.user = pct_decode(user);
  c.host = std::string(host);
  c.port = port;
  c.name = ::fmt::format("{}@{}:{}", c.user, c.host, c.port);
  c.database = pct_decode(database);
  c.instance = std::string(instance);

  // Parameters apply in order and later ones win: `tls=true&sslmode=disable` ends with TLS off,
  // the reverse order with it on.
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    std::string_view key = piece;
    std::string_view value;
    if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      key = piece.substr(0, eq);
      value = piece.substr(eq + 1);
    }
    if (key.empty()) continue;
    std::string k = chars::lowered(key);
    if (k == "ssl" || k == "tls" || k == "encrypt") {
      c.tls = truth(value);
    } else if (k == "sslmode" || k == "ssl-mode") {
      // An unknown mode changes neither field. A known one sets both, so the flag and the mode
      // agree.
      if (auto mode = parse_ssl_mode(value)) {
        c.ssl_mode = *mode;
        c.tls = *mode != SslMode::Disable;
      }
    } else if (k == "trustservercertificate") {
      c.trust_cert = truth(value);
    } else if (k == "database" || k == "dbname") {
      c.database = pct_decode(value);
    } else if (k == "instance" || k == "instancename") {
      c.instance = std::string(value);
    }
  }

  return std::pair<ConnectionConfig, std::string>(std::move(c), pct_decode(password));
}

}  // namespace tavix_core::config
