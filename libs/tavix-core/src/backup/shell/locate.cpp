#include <cstdlib>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "tavix/backup/shell.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::shell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallFolders[] = {
    "/opt/homebrew/bin",
    "/usr/local/bin",
    "/usr/local/mysql-shell/bin",
    "/usr/local/mysql/bin",
    "/Applications/MySQL Shell.app/Contents/MacOS",
    "/opt/local/bin",
};

constexpr std::string_view kInstallHint =
    "Install it with `brew install mysql-shell` or the DMG from dev.mysql.com/downloads/shell/, "
    "or set TAVIX_MYSQLSH to its path.";

}  // namespace

std::vector<fs::path> candidates() {
  std::vector<fs::path> out;
  if (const char* env = std::getenv("TAVIX_MYSQLSH"); env && *env && chars::is_valid_utf8(env)) out.emplace_back(env);
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      out.push_back(entry.empty() ? fs::path("mysqlsh") : fs::path(entry) / "mysqlsh");
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (std::string_view folder : kInstallFolders) out.push_back(fs::path(folder) / "mysqlsh");
  return out;
}

Result<fs::path> locate() {
  for (const fs::path& candidate : candidates()) {
    std::error_code ec;
    // As execvp does, a file this user cannot execute is passed over.
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return Error::message(::fmt::format("MySQL Shell (mysqlsh) was not found. {}", kInstallHint));
}

}  // namespace tavix_core::backup::shell
