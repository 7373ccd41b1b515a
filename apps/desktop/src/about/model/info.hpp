#pragma once
// The system information that the About window copies for bug reports.

#include <optional>
#include <string>
#include <string_view>

#include "app/build_info.hpp"

namespace tavix::about {

/// "Tavix {version} (build {build}, {commit}, built {date})\n{os}\nMySQL Shell: {mysqlsh}\nAI: {ai}".
std::string system_info_text(const app::BuildInfo& build, std::string_view os_line, std::string_view mysqlsh,
                             std::string_view ai);

/// The OS line. With the output of `sw_vers -productVersion`: "macOS {version} · {arch}"
/// ("macOS · {arch}" when it is blank). Else, from the text of /etc/os-release:
/// "{NAME} {VERSION_ID} · {arch}", the missing parts left out ("Linux" without a NAME).
std::string os_line(const std::optional<std::string>& sw_vers_output, const std::optional<std::string>& os_release,
                    std::string_view arch);

/// The OS line of this machine: runs `sw_vers` where it exists (waiting for it),
/// else reads /etc/os-release. UI thread; takes as long as sw_vers does.
std::string current_os_line(std::string_view arch);

}  // namespace tavix::about
