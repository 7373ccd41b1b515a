/*
 * Turns a server's version text into a flavor and three version numbers, and answers questions
 * from those fields. Parsing picks the flavor from a lowercased copy of the text, cuts out the
 * stretch that holds the version and splits it at the dots. The comparison, the feature check and
 * the label then read the stored fields and never the text again, so a wrong cut in parsing shows
 * up in all three.
 */
#include "tavix/ddl/server_info.hpp"

#include <vector>

#include <fmt/format.h>

#include "tavix/ddl/common.hpp"
#include "tavix/text/ascii.hpp"

namespace tavix_core::ddl {

namespace {

// The leading number of each dotted piece ("2-1" reads 2); pieces that start
// with no digit are skipped.
std::vector<std::uint32_t> leading_numbers(std::string_view token) {
  std::vector<std::uint32_t> out;
  std::size_t i = 0;
  // The bound includes the end of the token, so the piece after the last dot is read too; i then
  // becomes size + 1 and the loop stops.
  while (i <= token.size()) {
    std::size_t dot = token.find('.', i);
    if (dot == std::string_view::npos) dot = token.size();
    std::string_view piece = token.substr(i, dot - i);
    std::size_t n = piece.starts_with('+') ? 1 : 0;
    while (n < piece.size() && chars::is_digit(static_cast<unsigned char>(piece[n]))) ++n;
    if (auto v = common::parse_u32(piece.substr(0, n))) out.push_back(*v);
    i = dot + 1;
  }
  return out;
}

}  // namespace

std::string_view flavor_name(Flavor f) {
  switch (f) {
    case Flavor::MySql:
      return "MySQL";
    case Flavor::MariaDb:
      return "MariaDB";
    case Flavor::SqlServer:
      return "SQL Server";
    case Flavor::Postgres:
      return "PostgreSQL";
  }
  return "MySQL";
}

ServerInfo ServerInfo::parse(std::string_view text) {
  const std::string l = chars::lowered(text);
  ServerInfo info;
  std::vector<std::uint32_t> nums;
  std::uint32_t default_major = 0;
  // These products put their name first. MySQL and MariaDB text is expected to begin with the
  // number and is handled in the other branch.
  if (l.starts_with("postgresql") || l.starts_with("sql server") || l.starts_with("azure sql")) {
    info.flavor = l.starts_with("postgresql") ? Flavor::Postgres : Flavor::SqlServer;
    // The first token that starts with a digit and has a dot: the server's
    // own version comes before any distribution suffix.
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    // Runs one step past the text so that the last token is pushed as well. "PostgreSQL 16.2
    // (Debian 16.2-1)" splits into "PostgreSQL", "16.2", an empty token, "Debian" and "16.2-1)",
    // and 16.2 wins.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ' ' || text[i] == '(') {
        tokens.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    std::string_view version;
    for (const std::string_view token : tokens) {
      if (!token.empty() && chars::is_digit(static_cast<unsigned char>(token[0])) &&
          token.find('.') != std::string_view::npos) {
        version = token;
        break;
      }
    }
    while (!version.empty() && version.back() == ')') version.remove_suffix(1);
    nums = leading_numbers(version);
  } else {
    info.flavor = l.find("mariadb") != std::string::npos ? Flavor::MariaDb : Flavor::MySql;
    std::string_view rest = text;
    // MariaDB servers may put this prefix before their real version: "5.5.5-10.11.6-MariaDB" has
    // to read 10.11.6, not 5.5.5.
    if (info.flavor == Flavor::MariaDb && rest.starts_with("5.5.5-")) rest.remove_prefix(6);
    std::size_t n = 0;
    while (n < rest.size() && (chars::is_digit(static_cast<unsigned char>(rest[n])) || rest[n] == '.')) ++n;
    nums = leading_numbers(rest.substr(0, n));
    // Text without a number counts as major 8 here; in the other branch it stays 0.
    default_major = 8;
  }
  if (nums.empty()) {
    info.major = default_major;
    return info;
  }
  info.major = nums[0];
  info.minor = nums.size() > 1 ? nums[1] : 0;
  info.patch = nums.size() > 2 ? nums[2] : 0;
  return info;
}

// The first part that differs decides: 8.0.1 is at least 5.7.6 because 8 > 5, whatever follows.
bool ServerInfo::at_least(std::uint32_t ma, std::uint32_t mi, std::uint32_t pa) const {
  if (major != ma) return major > ma;
  if (minor != mi) return minor > mi;
  return patch >= pa;
}

bool ServerInfo::generated_columns() const {
  if (flavor == Flavor::MySql) return at_least(5, 7, 6);
  if (flavor == Flavor::MariaDb) return at_least(10, 2, 0);
  return false;
}

std::string ServerInfo::label() const { return ::fmt::format("{} {}.{}.{}", flavor_name(flavor), major, minor, patch); }

}  // namespace tavix_core::ddl
