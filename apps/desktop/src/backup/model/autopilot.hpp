#pragma once
// The developer autopilot of a developer build: TAVIX_DEV_AUTOPILOT
// "{database}=>{profile name}" backs the database up from the Back Up form's
// connection and restores the dump onto the named profile, one step per turn
// of the refresh loop, printing "[autopilot] {from} → {to}" on each change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavix::backup {

class BackupView;

enum class Pilot : std::uint8_t {
  SelectSchema = 0,
  StartBackup = 1,
  AwaitBackup = 2,
  OpenDump = 3,
  StartRestore = 4,
  AwaitRestore = 5,
  Done = 6
};

std::string_view debug_name(Pilot p);

/// The database and the target profile's name, both trimmed; none without
/// "=>" (the first one splits).
std::optional<std::pair<std::string, std::string>> parse_autopilot(std::string_view value);

/// The state after one step from `current` on the view.
Pilot autopilot_next(BackupView& view, Pilot current, const std::string& database, const std::string& target);

/// One step of the process's autopilot (one per UI thread, never reset)
/// when `value` asks for it; true when its state changed.
bool autopilot_step(BackupView& view, const std::optional<std::string>& value);

}  // namespace tavix::backup
