#pragma once
// The developer hooks a freshly started developer build runs: the
// auto-connect at start, then, once its first schema load has completed,
// the hooks that open views and act on them. They act only on that
// connection; the ones that change data never on port 3306.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "workspace/dev_runner.hpp"

namespace tavix::app {
struct Conn;
}

namespace tavix::app::dev {

/// The hooks of one workspace over a reader of their variables. UI thread.
class WorkspaceDevRunner final : public DevRunner {
 public:
  /// Runs `fn` once after `ms`.
  using Timer = std::function<void(int ms, std::function<void()> fn)>;

  /// `timer` empty: a single-shot timer that does nothing once the workspace is gone.
  WorkspaceDevRunner(Workspace& workspace, EnvReader env, Timer timer = {});

  DevStart start() override;
  std::optional<BackupPage> backup_page(tavix_core::Driver engine) override;
  std::optional<std::string> backup_dump() override;
  void run_hooks() override;
  std::optional<designer::ApplyRun> designer_hooks(designer::Designer& d) override;
  EnvReader env() const override { return env_; }

  /// One step of the grid script on the active grid.
  void grid_step(const std::string& step);
  /// Whether the active connection is the auto-connect's.
  bool bound() const;

 private:
  std::optional<std::string> var(const char* name) const { return env_ ? env_(name) : std::nullopt; }
  /// Runs `fn` after `ms` if the binding still holds then.
  void later(int ms, std::function<void()> fn);

  Workspace& ws_;
  EnvReader env_;
  Timer timer_;
};

/// The application's runner: every TAVIX_DEV_ variable read once, now.
std::unique_ptr<DevRunner> make_runner(Workspace& workspace);

}  // namespace tavix::app::dev
