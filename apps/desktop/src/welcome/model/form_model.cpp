/*
 * Holds the form's data apart from its widgets and decides when it can be saved. Port and row
 * limit live as text beside the profile; problem() checks them and result() parses them into a
 * copy, so result() is meant to follow a problem() that found nothing.
 */
#include "welcome/model/form_model.hpp"

#include <charconv>

namespace tavix::welcome {

using tavix_core::Driver;
using tavix_core::config::ConnectionConfig;

namespace {

// The whole text must be the number, apart from spaces around it: " 3306 " gives 3306, while
// "3306x", an empty text or a value too large for T gives nothing.
template <class T>
std::optional<T> number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::vector<FormField> fields_for(Driver engine) {
  switch (engine) {
    case Driver::Mysql:
      return {FormField::RequireTls};
    case Driver::Postgres:
      return {FormField::SslMode};
    case Driver::Mssql:
      return {FormField::Encrypt, FormField::TrustCert, FormField::Instance};
  }
  return {};
}

FormModel::FormModel(std::optional<ConnectionConfig> given) : is_new(!given) {
  if (given) profile = std::move(*given);
  port_text = std::to_string(profile.port);
  limit_text = std::to_string(profile.auto_limit);
}

void FormModel::set_driver(Driver engine) {
  Driver old = profile.driver;
  if (old == engine) return;
  // Only an untouched default follows the engine. A port the user chose, or text that is no
  // number, stays.
  if (number<unsigned>(port_text) == tavix_core::default_port(old))
    port_text = std::to_string(tavix_core::default_port(engine));
  if (profile.user == tavix_core::default_user(old)) profile.user = std::string(tavix_core::default_user(engine));
  profile.driver = engine;
}

void FormModel::apply_url(std::string_view url) {
  auto parsed = ConnectionConfig::from_url(url);
  if (!parsed.ok()) {
    url_error = parsed.error().text();
    return;
  }
  url_error.reset();
  auto [filled, typed] = std::move(parsed).value();
  // The id stays, so the form still refers to the same stored profile.
  filled.id = profile.id;
  filled.last_used = profile.last_used;
  profile = std::move(filled);
  port_text = std::to_string(profile.port);
  limit_text = std::to_string(profile.auto_limit);
  // A URL without a password keeps the one already typed.
  if (!typed.empty()) password = std::move(typed);
}

std::optional<std::string> FormModel::problem() const {
  if (blank(profile.host)) return "Enter a host";
  auto port = number<unsigned long>(port_text);
  // Parsed in a wide type, so 70000 is read and then refused by the range.
  if (!port || *port < 1 || *port > 65535) return "Port must be a number from 1 to 65535";
  if (!blank(limit_text) && !number<std::uint64_t>(limit_text)) return "Row limit must be a whole number (0 = off)";
  return std::nullopt;
}

ConnectionConfig FormModel::result() const {
  ConnectionConfig out = profile;
  if (auto port = number<std::uint16_t>(port_text)) out.port = *port;
  // Blank means 0, no limit; text that does not parse keeps the profile's earlier value.
  out.auto_limit = blank(limit_text) ? 0 : number<std::uint64_t>(limit_text).value_or(out.auto_limit);
  return out;
}

std::optional<std::string> FormModel::password_to_save() const {
  // Empty means "not typed", so an empty password cannot be saved through this form.
  if (password.empty()) return std::nullopt;
  return password;
}

}  // namespace tavix::welcome
