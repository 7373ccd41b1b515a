/*
 * Turns the developer variables, read only through the passed reader, into a start decision and a
 * backup page. A URL takes precedence over the form flag, and one that does not parse yields the
 * default start, without a look at the form flag.
 */
#include "dev/start.hpp"

namespace tavix::app::dev {

using tavix_core::config::ConnectionConfig;
using tavix_core::config::Environment;

DevStart dev_start(const EnvReader& env) {
  DevStart start;
  auto url = env("TAVIX_DEV_URL");
  if (!url) {
    start.open_form = env("TAVIX_DEV_FORM") == "1";
    return start;
  }
  auto parsed = ConnectionConfig::from_url(*url);
  if (!parsed.ok()) return start;
  auto [profile, password] = std::move(parsed).value();
  if (auto name = env("TAVIX_DEV_NAME"))
    profile.name = *name;
  else
    profile.name = profile.port == 3306 ? "FlyEnv MySQL" : "Sandbox";
  // Unset keeps the environment from_url gave the profile. The comparison is exact, so any other
  // text, such as "prod" or "Staging", selects Local.
  if (auto e = env("TAVIX_DEV_ENV")) {
    if (*e == "development")
      profile.environment = Environment::Development;
    else if (*e == "staging")
      profile.environment = Environment::Staging;
    else if (*e == "production")
      profile.environment = Environment::Production;
    else
      profile.environment = Environment::Local;
  }
  profile.read_only = env("TAVIX_DEV_READONLY") == "1";
  profile.save_password = false;
  start.connect.emplace(std::move(profile), std::move(password));
  return start;
}

std::optional<BackupPage> dev_backup_page(tavix_core::Driver engine, const EnvReader& env) {
  if (engine != tavix_core::Driver::Mysql) return std::nullopt;
  auto v = env("TAVIX_DEV_BACKUP");
  // Past this check any unlisted text, such as "1", reaches the BackUp default below.
  if (!v || v->empty() || *v == "0") return std::nullopt;
  if (*v == "restore") return BackupPage::Restore;
  if (*v == "history") return BackupPage::History;
  if (*v == "schedules") return BackupPage::Schedules;
  return BackupPage::BackUp;
}

}  // namespace tavix::app::dev
