#pragma once
// The connection editor's form as a plain value: the profile being edited,
// the texts the user typed, the engine defaults, the URL fill-in and the
// checks that block saving.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/config/connection_config.hpp"

namespace tavix::welcome {

/// The engine-specific rows of the form.
enum class FormField { RequireTls, SslMode, Encrypt, TrustCert, Instance };

/// The engine-specific rows shown for an engine, in form order.
std::vector<FormField> fields_for(tavix_core::Driver engine);

struct FormModel {
  /// A form for a profile (none: a new one).
  explicit FormModel(std::optional<tavix_core::config::ConnectionConfig> profile = std::nullopt);

  tavix_core::config::ConnectionConfig profile;
  bool is_new = true;
  /// The port as typed.
  std::string port_text;
  /// The auto limit as typed; 0 or empty is off.
  std::string limit_text;
  /// The password as typed; empty keeps the stored one.
  std::string password;
  /// The sentence of the last URL that could not be read.
  std::optional<std::string> url_error;

  /// Changes the engine; the port and the user take the new engine's
  /// defaults only where the old engine's defaults still stand.
  void set_driver(tavix_core::Driver engine);
  /// Fills the form from a connection URL, keeping the profile's id (and its
  /// last connection time); an unreadable URL only sets `url_error`.
  void apply_url(std::string_view url);
  /// Why the form can't be saved, or none.
  std::optional<std::string> problem() const;
  /// The profile with the typed port and limit; call when `problem` is none.
  tavix_core::config::ConnectionConfig result() const;
  /// The password to store: none when nothing was typed.
  std::optional<std::string> password_to_save() const;
};

}  // namespace tavix::welcome
