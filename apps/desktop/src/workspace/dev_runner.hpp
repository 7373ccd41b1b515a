#pragma once
// The developer hooks as the workspace sees them: a runner it owns, made only
// by a developer build (the dev module); without one the workspace reads no
// developer variable and runs no hook.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/pages.hpp"
#include "tavix/config/connection_config.hpp"

namespace tavix::designer {
class Designer;
struct ApplyRun;
}  // namespace tavix::designer

namespace tavix::app {

class Workspace;

/// Reads one variable as text (none when unset or not UTF-8).
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

/// What the workspace does at start from the developer variables.
struct DevStart {
  /// The profile and password to connect at once.
  std::optional<std::pair<tavix_core::config::ConnectionConfig, std::string>> connect;
  /// Open the connection editor for a new profile.
  bool open_form = false;
};

/// The developer hooks of one workspace. UI thread.
class DevRunner {
 public:
  virtual ~DevRunner() = default;
  /// The auto-connect or the editor to open at start.
  virtual DevStart start() = 0;
  /// The backup page to open after the auto-connect on an engine; none for none.
  virtual std::optional<BackupPage> backup_page(tavix_core::Driver engine) = 0;
  /// The dump folder every new backup view opens in its Restore form; none for none.
  virtual std::optional<std::string> backup_dump() = 0;
  /// The hooks after the first load of the auto-connect (only on its connection).
  virtual void run_hooks() = 0;
  /// The table designer's hooks after a load on the auto-connect's
  /// connection; the apply run they start, if any.
  virtual std::optional<designer::ApplyRun> designer_hooks(designer::Designer& d) = 0;
  /// The variables for the views that read their own (the ER diagram).
  virtual EnvReader env() const = 0;
};

/// Makes a workspace's runner; called once from its constructor.
using DevRunnerFactory = std::function<std::unique_ptr<DevRunner>(Workspace&)>;

}  // namespace tavix::app
