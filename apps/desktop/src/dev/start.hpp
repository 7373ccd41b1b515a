#pragma once
// The developer auto-connect: TAVIX_DEV_URL with TAVIX_DEV_NAME,
// TAVIX_DEV_ENV and TAVIX_DEV_READONLY; TAVIX_DEV_FORM; and TAVIX_DEV_BACKUP
// after a MySQL connect.

#include <optional>

#include "workspace/dev_runner.hpp"

namespace tavix::app::dev {

/// The start from the variables: a valid TAVIX_DEV_URL connects a profile
/// named TAVIX_DEV_NAME (else "FlyEnv MySQL" on port 3306, "Sandbox" on
/// any other), with the environment of TAVIX_DEV_ENV when set, read-only
/// exactly when TAVIX_DEV_READONLY is "1", never saving its password.
/// TAVIX_DEV_FORM "1" opens the editor only when TAVIX_DEV_URL is unset.
DevStart dev_start(const EnvReader& env);

/// The backup page TAVIX_DEV_BACKUP opens after a MySQL connect: Back Up for
/// any value but these, Restore "restore", History "history", Schedules
/// "schedules"; none for "", "0", unset, or another engine.
std::optional<BackupPage> dev_backup_page(tavix_core::Driver engine, const EnvReader& env);

}  // namespace tavix::app::dev
