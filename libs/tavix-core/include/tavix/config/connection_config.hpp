#pragma once
// A saved connection profile: everything kept about one connection except
// its password.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/config/driver.hpp"
#include "tavix/config/uuid.hpp"
#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::config {

/// Kind of server, in numeric order; Production adds confirmations and markers.
enum class Environment : std::uint8_t { Local = 0, Development = 1, Staging = 2, Production = 3 };

/// PostgreSQL TLS mode, in numeric order.
enum class SslMode : std::uint8_t { Disable = 0, Prefer = 1, Require = 2, VerifyFull = 3 };

/// Stored texts: "local", "development", "staging", "production".
std::string_view text(Environment e);
/// Stored texts: "disable", "prefer", "require", "verify-full".
std::string_view text(SslMode m);
/// The value whose stored text is exactly `s`, or none.
std::optional<Environment> environment_from_text(std::string_view s);
std::optional<SslMode> ssl_mode_from_text(std::string_view s);

/// A PostgreSQL-style sslmode text: disable, prefer, require, verify-full in
/// any case; "allow" (lower case only) as prefer; "verify-ca" (lower case
/// only) as verify-full. Anything else gives none.
std::optional<SslMode> parse_ssl_mode(std::string_view s);

/// The text with URL percent-escapes ("%" and two hex digits) decoded; the
/// input unchanged when the decoded bytes are not valid UTF-8.
std::string pct_decode(std::string_view s);

/// A connection profile. A default-constructed profile is a new one: a fresh
/// random id and the defaults below. Plain value; copying copies every field.
struct ConnectionConfig {
  std::string id = random_uuid();
  std::string name = "Local MySQL";
  Driver driver = Driver::Mysql;
  std::string host = "127.0.0.1";
  std::uint16_t port = 3306;
  std::string user = "root";
  std::string database;
  std::string color = "#3B82F6";
  Environment environment = Environment::Local;
  bool read_only = false;
  bool tls = false;
  std::string instance;
  bool trust_cert = true;
  SslMode ssl_mode = SslMode::Prefer;
  bool save_password = true;
  std::string group;
  std::uint64_t auto_limit = 1000;
  bool safe_mode = true;
  bool active = true;
  bool favorite = false;
  std::string notes;
  /// RFC 3339 text of the last connection, written by the store.
  std::optional<std::string> last_used;

  friend bool operator==(const ConnectionConfig&, const ConnectionConfig&) = default;

  /// Reads one profile from a JSON object: keys in any order, unknown keys
  /// skipped, missing keys take the new-profile values (so a record without
  /// "id" gets a fresh id), enumeration texts exact, numbers within their
  /// field's range, "last_used" a string or null. Duplicate keys are refused
  /// by the reader (json::parse) before this. Errors are Message sentences
  /// naming the field and its line and column.
  static Result<ConnectionConfig> from_json(const json::Value& v);

  /// The profile as a JSON object with all 22 keys in field order
  /// ("last_used" null when absent).
  json::Value to_json() const;

  /// A profile and a password from a connection URL such as
  /// "postgres://user:pass@host:5432/db?sslmode=require". Fails (Message)
  /// only with "URL must start with mysql://, sqlserver:// or postgres://" or
  /// "Unsupported URL scheme {scheme}://"; every other oddity gives a profile.
  static Result<std::pair<ConnectionConfig, std::string>> from_url(std::string_view url);
};

/// A JSON array of profiles; an error in one record fails the whole read.
Result<std::vector<ConnectionConfig>> profiles_from_json(const json::Value& v);

/// A JSON array of the profiles, each as ConnectionConfig::to_json.
json::Value profiles_to_json(const std::vector<ConnectionConfig>& profiles);

}  // namespace tavix_core::config
