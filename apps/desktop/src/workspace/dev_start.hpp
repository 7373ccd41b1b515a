#pragma once
// The developer auto-connect of a developer build: TAVIX_DEV_URL with
// TAVIX_DEV_NAME, TAVIX_DEV_ENV and TAVIX_DEV_READONLY; TAVIX_DEV_FORM; and
// TAVIX_DEV_BACKUP after a MySQL connect. Without TAVIX_DEV_HOOKS compiled in,
// no variable is read and nothing happens.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tavix/config/connection_config.hpp"

namespace tavix::app {

/// Reads one variable as text (none when unset or not UTF-8).
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

/// What the workspace does at start from the developer variables.
struct DevStart {
  /// The profile and password to connect at once.
  std::optional<std::pair<tavix_core::config::ConnectionConfig, std::string>> connect;
  /// Open the connection editor for a new profile.
  bool open_form = false;
};

/// Whether this build reads the developer variables.
bool dev_hooks_built();

/// The start from the variables: a valid TAVIX_DEV_URL connects a profile
/// named TAVIX_DEV_NAME (else "FlyEnv MySQL" on port 3306, "Sandbox" on
/// any other), with the environment of TAVIX_DEV_ENV when set, read-only
/// exactly when TAVIX_DEV_READONLY is "1", never saving its password.
/// TAVIX_DEV_FORM "1" opens the editor only when TAVIX_DEV_URL is unset.
DevStart dev_start(const EnvReader& env);

/// The backup page TAVIX_DEV_BACKUP opens after a MySQL connect: 0 for any
/// value but these, 1 "restore", 2 "history", 3 "schedules"; none for "",
/// "0", unset, or another engine.
std::optional<int> dev_backup_page(tavix_core::Driver engine, const EnvReader& env);

}  // namespace tavix::app
