/*
 * Turns the error shapes of the MySQL, PostgreSQL and SQL Server clients into one Error. Server
 * errors with a known code become friendly sentences, and the others keep their code and message
 * as Error::server. Other failures mostly go through io_or_friendly, which carries two strings:
 * `shown`, what the user reads, and `match`, the same text plus alias words for the rules to find.
 * OS and resolver wordings must be appended before matching, because the rules look for words, not
 * numbers.
 */
#include <cerrno>
#include <charconv>

#include "error_rules.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core {

namespace {

// A library wording (lower case) that means what one of friendly_io_error's
// rules looks for, and the words that let that rule see it. The words are
// only matched on, never shown.
struct Alias {
  // Compared with lowered text, so a capital letter here would never match.
  std::string_view wording;
  std::string_view means;
};

// libpq says "SSL" where the sentences say TLS, and "timeout expired" for its
// own connect_timeout.
constexpr Alias kPgAliases[] = {
    {"server does not support ssl", "tls not supported"},
    {"ssl error", "tls handshake"},
    {"ssl syscall error", "tls handshake"},
    {"could not establish ssl connection", "tls handshake"},
    {"timeout expired", "timed out"},
};

// FreeTDS (db-lib) wordings.
constexpr Alias kTdsAliases[] = {
    {"unknown host machine name", "name or service not known"},
};

// Keeps the text and adds the meaning of each alias found, on a line of its own so that it can't
// join the text's last word. "timeout expired" becomes "timeout expired", newline, "timed out",
// which the time-out rule sees.
template <std::size_t N>
std::string with_aliases(std::string_view text, const Alias (&aliases)[N]) {
  std::string match(text);
  const std::string low = chars::lowered(text);
  for (const auto& a : aliases) {
    if (low.find(a.wording) != std::string::npos) {
      match += '\n';
      match += a.means;
    }
  }
  return match;
}

// The rules may quote `shown` in their sentence, so it is moved into the Io error only after none
// has matched.
Error io_or_friendly(std::string_view match, std::string shown) {
  if (auto sentence = detail::friendly_io_error_for(match, shown)) return Error::friendly(std::move(*sentence));
  return Error::io(std::move(shown));
}

// Accepts a number only if it fills the whole text: "111" and "-2" pass, while an empty text,
// "111x" or a value too large for int gives nullopt.
std::optional<int> parse_int(std::string_view s) {
  int value = 0;
  const auto* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value);
  if (ec != std::errc{} || ptr != end || s.empty()) return std::nullopt;
  return value;
}

// The number in a trailing "(N)", as Connector/C ends its connect errors.
std::optional<int> trailing_paren_number(std::string_view text) {
  if (text.empty() || text.back() != ')') return std::nullopt;
  // The last "(" counts, since a host or socket name earlier in the text may hold one too.
  const auto open = text.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  // The 2 takes off both parentheses: in "x (111)" the size is 7 and `open` is 2, so 3 characters
  // from index 3 are read.
  return parse_int(text.substr(open + 1, text.size() - open - 2));
}

// The number after a trailing "system error: ", as in CR_SERVER_LOST.
std::optional<int> trailing_system_error(std::string_view text) {
  constexpr std::string_view kTag = "system error: ";
  const auto at = text.rfind(kTag);
  if (at == std::string_view::npos) return std::nullopt;
  return parse_int(text.substr(at + kTag.size()));
}

// Connector/C client errors whose text carries an OS or resolver number, and
// the one that is a TLS failure.
constexpr unsigned kCrConnectionError = 2002;     // "Can't connect to local server through socket '...' (2)"
constexpr unsigned kCrConnHostError = 2003;       // "Can't connect to server on '...' (111)"
constexpr unsigned kCrUnknownHost = 2005;         // "Unknown server host '...' (-2)": a getaddrinfo code
constexpr unsigned kCrServerLost = 2013;          // "Lost connection to server at '...', system error: 110"
constexpr unsigned kCrSslConnectionError = 2026;  // "TLS/SSL error: ..."

// Adds the wording of the number that the client text carries, so that the friendly rules can
// recognise it. The original text, number included, stays in front; a text without a readable
// number is returned unchanged.
std::string mysql_client_text(unsigned number, std::string text) {
  switch (number) {
    case kCrConnectionError:
    case kCrConnHostError:
      if (auto n = trailing_paren_number(text); n && *n > 0) {
        // Connector/C 3.x reports the errno of its non-blocking connect()
        // (EINPROGRESS) when the connection was then refused; a time-out
        // reports ETIMEDOUT.
        return with_os_error(std::move(text), *n == EINPROGRESS ? ECONNREFUSED : *n);
      }
      return text;
    case kCrUnknownHost:
      // Resolver codes are negative in glibc, so only 0 is left out here, unlike the errno case
      // above. "(-2)" there adds "Name or service not known", which leads to the unknown host
      // sentence.
      if (auto n = trailing_paren_number(text); n && *n != 0) {
        text += ": ";
        text += resolver_error_text(*n);
      }
      return text;
    case kCrServerLost:
      // No sign check is needed: with_os_error returns the text as it is for 0 or less.
      if (auto n = trailing_system_error(text)) return with_os_error(std::move(text), *n);
      return text;
    default:
      return text;
  }
}

// libpq ends its messages with a line break, which would otherwise stand between the text and the
// cause that from_pg_error appends.
std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

bool is_sqlstate(std::string_view s) {
  if (s.size() != 5) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// "SEVERITY:  CODE: message" at the start of `line` or after its last
// "failed: ", as libpq writes a connect-time server error in verbose mode.
std::optional<PgServerReport> report_line(std::string_view line) {
  // Two spaces follow the severity but one follows "failed:", so this finds the end of the
  // severity. In "connection to server failed: FATAL:  28P01: no entry" the head is cut to
  // "FATAL", the code is "28P01" and the message is "no entry".
  const auto sep = line.find(":  ");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view head = line.substr(0, sep);
  if (const auto failed = head.rfind("failed: "); failed != std::string_view::npos) head = head.substr(failed + 8);
  if (head.empty()) return std::nullopt;
  for (char c : head) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  std::string_view rest = line.substr(sep + 3);
  // Five code characters and ": " make 7, so the size test must come first: it keeps substr(7) in
  // range. An empty message is accepted.
  if (rest.size() < 7 || !is_sqlstate(rest.substr(0, 5)) || rest.substr(5, 2) != ": ") return std::nullopt;
  return PgServerReport{std::string(head), std::string(rest.substr(0, 5)), std::string(rest.substr(7)), {}, {}};
}

// Reads the first server report out of a libpq connect error text.
std::optional<PgServerReport> report_in(std::string_view text) {
  std::optional<PgServerReport> report;
  // Points at the string that continuation lines extend. It points into `report`, which is set
  // once and not replaced after that, so the pointer stays valid.
  std::string* field = nullptr;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line has no line break. Without this case npos + 1 would wrap to 0 and the loop
    // would read the same line forever.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!report) {
      report = report_line(line);
      if (report) field = &report->message;
      continue;
    }
    if (line.starts_with("DETAIL:  ")) {
      field = &report->detail.emplace(line.substr(9));
    } else if (line.starts_with("HINT:  ")) {
      field = &report->hint.emplace(line.substr(7));
    } else if (line.starts_with("LOCATION:  ") || line.starts_with("connection to server") ||
               line.starts_with("CONTEXT:  ")) {
      // libpq may list one failure per address it tried; stopping here keeps a second attempt's
      // text out of the first report.
      break;
    } else if (field) {
      *field += '\n';
      *field += line;
    }
  }
  return report;
}

// Codes 28P01 and 28000 are failed logins, 3D000 an unknown database and 53300 too many
// connections. Their sentences leave out detail and hint; other codes keep both on lines of their
// own.
Error from_pg_report(PgServerReport r) {
  if (r.code == "28P01" || r.code == "28000")
    return Error::friendly(::fmt::format("Authentication failed: {}", r.message));
  if (r.code == "3D000") {
    return Error::friendly(::fmt::format("{}. Check the database name, or leave it empty.", r.message));
  }
  if (r.code == "53300") return Error::friendly("The server has too many connections. Try again shortly.");
  std::string text = ::fmt::format("{} ({}): {}", r.severity, r.code, r.message);
  if (r.detail) text += ::fmt::format("\nDETAIL: {}", *r.detail);
  if (r.hint) text += ::fmt::format("\nHINT: {}", *r.hint);
  return Error::server(std::move(text));
}

}  // namespace

MysqlErrorShape MysqlErrorShape::from_errno(unsigned number, std::string sqlstate, std::string message) {
  // Connector/C numbers its own errors in 2000-2999 and 5000-5999: 2003 is a client error, 1045 a
  // server one. The test uses the full number, before it is narrowed to 16 bits.
  const bool client = (number >= 2000 && number < 3000) || (number >= 5000 && number < 6000);
  return {!client, static_cast<std::uint16_t>(number), std::move(sqlstate), std::move(message)};
}

Error from_mysql_error(MysqlErrorShape e) {
  if (e.is_server) {
    if (auto sentence = friendly_server_error(e.number, e.message)) return Error::friendly(std::move(*sentence));
    return Error::server(::fmt::format("{} ({}): {}", e.number, e.sqlstate, e.message));
  }
  std::string shown = mysql_client_text(e.number, std::move(e.message));
  std::string match = shown;
  // The library text may lack the word "handshake", so this line lets the TLS rule match. It goes
  // only into `match`, and the refused, unknown host and timed out rules still come first.
  if (e.number == kCrSslConnectionError) match += "\ntls handshake";
  return io_or_friendly(match, std::move(shown));
}

Error from_pg_error(PgErrorShape e) {
  // A report already split into fields wins over the library text. Without one, the text is
  // searched for a report only if no separate cause was given; a cause is appended instead.
  if (e.report) return from_pg_report(std::move(*e.report));
  std::string text(trim_end(e.library_text));
  if (!e.cause) {
    if (auto report = report_in(text)) return from_pg_report(std::move(*report));
  } else {
    text = ::fmt::format("{}: {}", text, *e.cause);
  }
  // Built while `text` is still whole, because the next line moves it away.
  std::string match = with_aliases(text, kPgAliases);
  return io_or_friendly(match, std::move(text));
}

TdsErrorShape TdsErrorShape::io(std::string message, int os_errno) {
  TdsErrorShape e;
  e.kind = Kind::Io;
  e.message = std::move(message);
  e.os_errno = os_errno;
  return e;
}

TdsErrorShape TdsErrorShape::server(std::uint32_t number, std::uint8_t severity_class, std::uint8_t state,
                                    std::uint32_t line, std::string message) {
  TdsErrorShape e;
  e.kind = Kind::Server;
  e.number = number;
  e.severity_class = severity_class;
  e.state = state;
  e.line = line;
  e.message = std::move(message);
  return e;
}

TdsErrorShape TdsErrorShape::tls(std::string message) {
  TdsErrorShape e;
  e.kind = Kind::Tls;
  e.message = std::move(message);
  return e;
}

TdsErrorShape TdsErrorShape::other(std::string message) {
  TdsErrorShape e;
  e.kind = Kind::Other;
  e.message = std::move(message);
  return e;
}

// Io errors go through the OS wording and the aliases; server errors are chosen by message number,
// with 18456 and 18452 for logins and 4060 for the database. TLS errors skip the shared rules, so
// their sentence can name the certificate setting. Other errors leave the switch and become plain
// Io.
Error from_tds_error(TdsErrorShape e) {
  switch (e.kind) {
    case TdsErrorShape::Kind::Io: {
      std::string shown = with_os_error(std::move(e.message), e.os_errno);
      std::string match = with_aliases(shown, kTdsAliases);
      return io_or_friendly(match, std::move(shown));
    }
    case TdsErrorShape::Kind::Server:
      switch (e.number) {
        case 18456:
          return Error::friendly(::fmt::format("Login failed: wrong user name or password. ({})", e.message));
        case 18452:
          return Error::friendly(::fmt::format("{} Use SQL Server authentication (user + password).", e.message));
        case 4060:
          return Error::friendly(::fmt::format("{} Check the default database, or leave it empty.", e.message));
        default:
          return Error::server(::fmt::format("Msg {}, Level {}, State {}, Line {}: {}", e.number,
                                             unsigned{e.severity_class}, unsigned{e.state}, e.line, e.message));
      }
    case TdsErrorShape::Kind::Tls:
      return Error::friendly(::fmt::format(
          "TLS handshake failed ({}). For a self-signed certificate turn on \"Trust server certificate\".", e.message));
    case TdsErrorShape::Kind::Other:
      break;
  }
  return Error::io(std::move(e.message));
}

}  // namespace tavix_core
