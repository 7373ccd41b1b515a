#pragma once
// Texts whose words differ between macOS and the other systems. Each text is
// one function; the build's form is the default, both forms stay testable.

#include <cstdint>
#include <string_view>

namespace tavix_core::platform {

/// Which form a platform text takes.
enum class Os : std::uint8_t { Mac, Other };

/// The form of this build.
#if defined(__APPLE__)
inline constexpr Os kBuildOs = Os::Mac;
#else
inline constexpr Os kBuildOs = Os::Other;
#endif

/// Where a saved query lives: "Saved to this Mac only" on macOS.
constexpr std::string_view saved_here_only(Os os = kBuildOs) {
  return os == Os::Mac ? "Saved to this Mac only" : "Saved on this computer only";
}

/// The button that shows a saved file in the file manager.
constexpr std::string_view reveal_file(Os os = kBuildOs) {
  return os == Os::Mac ? "Reveal in Finder" : "Show in Folder";
}

/// How to get MySQL Shell when it is missing (follows "was not found.").
constexpr std::string_view mysqlsh_install_hint(Os os = kBuildOs) {
  return os == Os::Mac ? "Install it with `brew install mysql-shell` or the DMG from dev.mysql.com/downloads/shell/, "
                         "or set TAVIX_MYSQLSH to its path."
                       : "Install it from the MySQL APT or Yum repository (package mysql-shell, "
                         "dev.mysql.com/downloads/repo/) or from dev.mysql.com/downloads/shell/, "
                         "or set TAVIX_MYSQLSH to its path.";
}

}  // namespace tavix_core::platform
