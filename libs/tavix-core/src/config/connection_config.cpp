/*
 * Converts connection profiles between ConnectionConfig and JSON, singly or as a list. The text of
 * each enum comes from a table that serves reading, and for environments and SSL modes writing
 * too. Reading stops at the first field or profile that fails and returns its error, so a caller
 * gets all of the list or none of it. Two helpers serve looser input than JSON: parse_ssl_mode
 * takes extra spellings of the modes, and pct_decode resolves percent escapes.
 */
#include "tavix/config/connection_config.hpp"

#include <array>
#include <limits>

#include "tavix/json/fields.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::config {

namespace {

// These spellings are the stored form of the enum values. Changing one makes profiles saved with
// the old text unreadable, so a rename has to keep the old entry readable.
constexpr std::array<json::EnumText<Driver>, 3> kDrivers{{
    {"mysql", Driver::Mysql},
    {"mssql", Driver::Mssql},
    {"postgres", Driver::Postgres},
}};
constexpr std::array<json::EnumText<Environment>, 4> kEnvironments{{
    {"local", Environment::Local},
    {"development", Environment::Development},
    {"staging", Environment::Staging},
    {"production", Environment::Production},
}};
constexpr std::array<json::EnumText<SslMode>, 4> kSslModes{{
    {"disable", SslMode::Disable},
    {"prefer", SslMode::Prefer},
    {"require", SslMode::Require},
    {"verify-full", SslMode::VerifyFull},
}};

// Compares exactly, case included: `Require` finds nothing, while parse_ssl_mode accepts it. An
// unknown text gives nullopt rather than a default.
template <class E, std::size_t N>
std::optional<E> from_text(const std::array<json::EnumText<E>, N>& table, std::string_view s) {
  for (const auto& t : table)
    if (t.text == s) return t.value;
  return std::nullopt;
}

}  // namespace

std::string_view text(Environment e) { return json::enum_text<Environment>(kEnvironments, e); }
std::string_view text(SslMode m) { return json::enum_text<SslMode>(kSslModes, m); }
std::optional<Environment> environment_from_text(std::string_view s) { return from_text(kEnvironments, s); }
std::optional<SslMode> ssl_mode_from_text(std::string_view s) { return from_text(kSslModes, s); }

// Folds PostgreSQL's six-mode vocabulary onto the four kept here: `allow` becomes Prefer, and
// `verify-ca` becomes the stricter VerifyFull, which also checks the host name. Unknown text gives
// nullopt, which lets from_url keep the mode it already has.
std::optional<SslMode> parse_ssl_mode(std::string_view s) {
  if (chars::iequals(s, "disable")) return SslMode::Disable;
  if (chars::iequals(s, "prefer") || s == "allow") return SslMode::Prefer;
  if (chars::iequals(s, "require")) return SslMode::Require;
  if (chars::iequals(s, "verify-full") || s == "verify-ca") return SslMode::VerifyFull;
  return std::nullopt;
}

// Decodes `%XX` escapes and copies everything else as it stands, so a `+` stays a plus and a `%`
// without two hex digits after it stays a percent sign: `100%` and `%zz` come back unchanged.
std::string pct_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && chars::hex_value(s[i + 1]) >= 0 && chars::hex_value(s[i + 2]) >= 0) {
      // For `%41` this gives 4 * 16 + 1 = 65, the letter `A`. The loop's own increment steps over
      // the `%`, the line below over the two digits.
      out += static_cast<char>(chars::hex_value(s[i + 1]) * 16 + chars::hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  // The result is all or nothing: if the decoded bytes are not UTF-8, the input is returned with
  // its escapes in place, so `a%20%FF` keeps its `%20` too.
  if (!chars::is_valid_utf8(out)) return std::string(s);
  return out;
}

// Each field is read into a local first, with the value of a default-constructed ConnectionConfig
// as its fallback. The profile is filled only once all reads have succeeded. A new field needs a
// read, an assignment below and an entry in to_json.
Result<ConnectionConfig> ConnectionConfig::from_json(const json::Value& v) {
  TAVIX_TRY_ASSIGN(f, json::Fields::of(v, "a connection profile object"));
  ConnectionConfig c;
  // The upper bound handed to the port read, so that the cast to 16 bits further down can't cut a
  // value short.
  constexpr std::uint64_t kPortMax = std::numeric_limits<std::uint16_t>::max();
  TAVIX_TRY_ASSIGN(id, f.string("id", c.id));
  TAVIX_TRY_ASSIGN(name, f.string("name", c.name));
  TAVIX_TRY_ASSIGN(driver, f.enumeration("driver", c.driver, kDrivers));
  TAVIX_TRY_ASSIGN(host, f.string("host", c.host));
  TAVIX_TRY_ASSIGN(port, f.uint("port", c.port, kPortMax));
  TAVIX_TRY_ASSIGN(user, f.string("user", c.user));
  TAVIX_TRY_ASSIGN(database, f.string("database", c.database));
  TAVIX_TRY_ASSIGN(color, f.string("color", c.color));
  TAVIX_TRY_ASSIGN(environment, f.enumeration("environment", c.environment, kEnvironments));
  TAVIX_TRY_ASSIGN(read_only, f.boolean("read_only", c.read_only));
  TAVIX_TRY_ASSIGN(tls, f.boolean("tls", c.tls));
  TAVIX_TRY_ASSIGN(instance, f.string("instance", c.instance));
  TAVIX_TRY_ASSIGN(trust_cert, f.boolean("trust_cert", c.trust_cert));
  // Goes through the table, which has no entry for the `allow` and `verify-ca` spellings that
  // parse_ssl_mode takes.
  TAVIX_TRY_ASSIGN(ssl_mode, f.enumeration("ssl_mode", c.ssl_mode, kSslModes));
  TAVIX_TRY_ASSIGN(save_password, f.boolean("save_password", c.save_password));
  TAVIX_TRY_ASSIGN(group, f.string("group", c.group));
  TAVIX_TRY_ASSIGN(auto_limit, f.uint("auto_limit", c.auto_limit));
  TAVIX_TRY_ASSIGN(safe_mode, f.boolean("safe_mode", c.safe_mode));
  TAVIX_TRY_ASSIGN(active, f.boolean("active", c.active));
  TAVIX_TRY_ASSIGN(favorite, f.boolean("favorite", c.favorite));
  TAVIX_TRY_ASSIGN(notes, f.string("notes", c.notes));
  TAVIX_TRY_ASSIGN(last_used, f.optional_string("last_used"));
  c.id = std::move(id);
  c.name = std::move(name);
  c.driver = driver;
  c.host = std::move(host);
  c.port = static_cast<std::uint16_t>(port);
  c.user = std::move(user);
  c.database = std::move(database);
  c.color = std::move(color);
  c.environment = environment;
  c.read_only = read_only;
  c.tls = tls;
  c.instance = std::move(instance);
  c.trust_cert = trust_cert;
  c.ssl_mode = ssl_mode;
  c.save_password = save_password;
  c.group = std::move(group);
  c.auto_limit = auto_limit;
  c.safe_mode = safe_mode;
  c.active = active;
  c.favorite = favorite;
  c.notes = std::move(notes);
  c.last_used = std::move(last_used);
  return c;
}

// Writes the same keys that from_json reads, so a profile survives a round trip. The driver's text
// has to match the spellings in kDrivers, or the saved profile can't be read back. There is no
// password among the keys; from_url hands it back beside the profile for the same reason.
json::Value ConnectionConfig::to_json() const {
  json::Object o;
  o.add("id", id)
      .add("name", name)
      .add("driver", text(driver))
      .add("host", host)
      .add("port", port)
      .add("user", user)
      .add("database", database)
      .add("color", color)
      .add("environment", text(environment))
      .add("read_only", read_only)
      .add("tls", tls)
      .add("instance", instance)
      .add("trust_cert", trust_cert)
      .add("ssl_mode", text(ssl_mode))
      .add("save_password", save_password)
      .add("group", group)
      .add("auto_limit", auto_limit)
      .add("safe_mode", safe_mode)
      .add("active", active)
      .add("favorite", favorite)
      .add("notes", notes)
      .add("last_used", last_used);
  return json::Value(std::move(o));
}

// Strict: one bad profile fails the whole list. An empty array is valid and gives an empty list.
// salvage_store_file calls from_json on each item itself in order to keep the good ones.
Result<std::vector<ConnectionConfig>> profiles_from_json(const json::Value& v) {
  if (!v.is_array())
    return Error::message(
        json::at("expected an array of connection profiles, found " + json::describe(v), v.position()));
  std::vector<ConnectionConfig> out;
  out.reserve(v.as_array().size());
  for (const auto& item : v.as_array()) {
    TAVIX_TRY_ASSIGN(c, ConnectionConfig::from_json(item));
    out.push_back(std::move(c));
  }
  return out;
}

json::Value profiles_to_json(const std::vector<ConnectionConfig>& profiles) {
  json::Array a;
  a.reserve(profiles.size());
  for (const auto& p : profiles) a.push_back(p.to_json());
  return json::Value(std::move(a));
}

}  // namespace tavix_core::config
