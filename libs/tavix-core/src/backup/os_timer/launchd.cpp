// The launchd side of the OS timer: where the agent's file lives and the
// `launchctl` calls in the user's GUI domain.

#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <fmt/format.h>

#include "tavix/backup/os_timer.hpp"
#include "tavix/backup/shell/capture.hpp"
#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"

namespace tavix_core::backup::os_timer {

namespace fs = std::filesystem;

namespace imp {

Result<fs::path> plist_path() {
  const auto home = config::home_folder();
  if (!home) return Error::message("No home folder");
  return fs::path(*home) / "Library" / "LaunchAgents" / (agent_label() + ".plist");
}

std::string domain() { return ::fmt::format("gui/{}", ::getuid()); }

std::string service_target() { return ::fmt::format("{}/{}", domain(), agent_label()); }

Result<std::string> launchctl(const std::vector<std::string>& args) {
  // Without an executable on the PATH the bare name is still tried, and run turns the outcome into
  // a result.
  const fs::path tool = shell::first_executable(shell::on_path("launchctl")).value_or(fs::path("launchctl"));
  return run(Command{tool, args});
}

}  // namespace imp

namespace launchd {

// Only a loaded agent whose file is also present counts as installed; each half alone gets its own
// message, because it needs a different remedy from the user.
Status status() {
  std::error_code ec;
  auto plist = imp::plist_path();
  // symlink_status doesn't follow links, so a dangling link still counts as a file that is there.
  const bool file = plist.ok() && fs::exists(fs::symlink_status(*plist, ec));
  const bool loaded = imp::launchctl({"print", imp::service_target()}).ok();
  if (loaded && file) return {::fmt::format("launchd agent {}, every {} min", agent_label(), kIntervalMinutes), true};
  if (loaded) return {"The launchd agent is loaded but its file is gone", false};
  if (file) return {"The launchd agent file exists but isn't loaded", false};
  return {"Not installed", false};
}

// The runner and the plist path are worked out before the old agent is unloaded, so a failure
// there leaves a working agent alone. The unload has to precede bootstrap, which refuses a label
// that is already loaded; its own result is ignored because a first install has nothing to unload.
Result<std::string> install() {
  TAVIX_TRY_ASSIGN(runner, runner_command());
  TAVIX_TRY_ASSIGN(plist, imp::plist_path());
  std::error_code ec;
  fs::create_directories(plist.parent_path(), ec);
  if (ec) return Error::message(ec.message());
  (void)imp::launchctl({"bootout", imp::service_target()});
  fs::create_directories(config::data_dir() / "backup-logs", ec);
  {
    // The enclosing block closes the file before launchctl reads it.
    std::ofstream file(plist, std::ios::binary | std::ios::trunc);
    const std::string text = plist_text(runner, out_log());
    if (file) file << text;
    // Flushing here brings out a delayed write error, such as a full disk, while it can still stop
    // the install.
    if (!file || !file.flush())
      return Error::message(::fmt::format("Couldn't write {}: {}", shown(plist), os_error_text(errno)));
  }
  auto loaded = imp::launchctl({"bootstrap", imp::domain(), plist.string()});
  if (!loaded) return Error::message(::fmt::format("launchctl bootstrap failed: {}", loaded.error().text()));
  return ::fmt::format("launchd agent {}", agent_label());
}

// Unloads first, then deletes the file. A missing agent or file isn't an error, so a second
// uninstall also succeeds.
Result<std::string> uninstall() {
  (void)imp::launchctl({"bootout", imp::service_target()});
  TAVIX_TRY_ASSIGN(plist, imp::plist_path());
  std::error_code ec;
  if (fs::exists(fs::symlink_status(plist, ec))) {
    fs::remove(plist, ec);
    if (ec) return Error::message(::fmt::format("Couldn't remove {}: {}", shown(plist), ec.message()));
  }
  return std::string("Removed the launchd agent");
}

}  // namespace launchd

}  // namespace tavix_core::backup::os_timer
