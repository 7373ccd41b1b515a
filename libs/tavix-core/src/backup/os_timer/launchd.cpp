// The launchd side of the OS timer: where the agent's file lives and the
// `launchctl` calls in the user's GUI domain.

#include <unistd.h>

#include <fmt/format.h>

#include "tavix/backup/os_timer.hpp"
#include "tavix/backup/shell/capture.hpp"
#include "tavix/config/data_dir.hpp"

namespace tavix_core::backup::os_timer::imp {

namespace fs = std::filesystem;

Result<fs::path> plist_path() {
  const auto home = config::home_folder();
  if (!home) return Error::message("No home folder");
  return fs::path(*home) / "Library" / "LaunchAgents" / (agent_label() + ".plist");
}

std::string domain() { return ::fmt::format("gui/{}", ::getuid()); }

std::string service_target() { return ::fmt::format("{}/{}", domain(), agent_label()); }

Result<std::string> launchctl(const std::vector<std::string>& args) {
  const fs::path tool = shell::first_executable(shell::on_path("launchctl")).value_or(fs::path("launchctl"));
  return run(Command{tool, args});
}

}  // namespace tavix_core::backup::os_timer::imp
