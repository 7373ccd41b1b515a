#pragma once
// Workspaces with the developer hooks as a developer build makes them; a test
// binary that uses these links the dev module when the build has it.

#include <functional>
#include <memory>
#include <utility>

#include "workspace/workspace.hpp"
#include "workspace_support.hpp"
#ifdef TAVIX_DEV_HOOKS
#include "dev/runner.hpp"
#endif

namespace workspace_test {

/// Whether this test binary has the developer hooks.
constexpr bool dev_hooks_built() {
#ifdef TAVIX_DEV_HOOKS
  return true;
#else
  return false;
#endif
}

/// Runs a developer task after a delay.
using DevTimer = std::function<void(int ms, std::function<void()> fn)>;

/// The developer runner over `env` (empty: the process environment, read
/// now) and `timer` (empty: real timers); null without the hooks.
inline std::unique_ptr<tavix::app::DevRunner> dev_runner([[maybe_unused]] tavix::app::Workspace& ws,
                                                         [[maybe_unused]] tavix::app::EnvReader env = {},
                                                         [[maybe_unused]] DevTimer timer = {}) {
#ifdef TAVIX_DEV_HOOKS
  if (!env) env = tavix::app::dev::make_runner(ws)->env();
  return std::make_unique<tavix::app::dev::WorkspaceDevRunner>(ws, std::move(env), std::move(timer));
#else
  return nullptr;
#endif
}

/// A workspace over the home's store with the runner of dev_runner;
/// `dev_start` runs its auto-connect.
inline tavix::app::WorkspaceOptions dev_options(const tavix_test::TempHome& home, bool dev_start = false,
                                                tavix::app::EnvReader env = {}, DevTimer timer = {}) {
  tavix::app::WorkspaceOptions o = options(home);
  o.dev_start = dev_start;
  if (dev_hooks_built())
    o.dev_runner = [env = std::move(env), timer = std::move(timer)](tavix::app::Workspace& ws) {
      return dev_runner(ws, env, timer);
    };
  return o;
}

}  // namespace workspace_test
