/*
 * Locates the mysqlsh executable by building an ordered list of places and taking the first file
 * the user can execute.
 */
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "tavix/backup/shell.hpp"
#include "tavix/backup/shell/capture.hpp"
#include "tavix/platform/texts.hpp"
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

}  // namespace

std::vector<fs::path> candidates() {
  std::vector<fs::path> out;
  // The override goes first but is not binding: if it names nothing executable, the search moves
  // on to PATH and then the fixed folders. An empty or non-UTF-8 value is ignored.
  if (const char* env = std::getenv("TAVIX_MYSQLSH"); env && *env && chars::is_valid_utf8(env)) out.emplace_back(env);
  for (auto& p : on_path("mysqlsh")) out.push_back(std::move(p));
  // Tried last, so these folders matter only when PATH leads to no usable mysqlsh.
  for (std::string_view folder : kInstallFolders) out.push_back(fs::path(folder) / "mysqlsh");
  return out;
}

Result<fs::path> locate() {
  if (auto found = first_executable(candidates())) return *found;
  return Error::message(::fmt::format("MySQL Shell (mysqlsh) was not found. {}", platform::mysqlsh_install_hint()));
}

}  // namespace tavix_core::backup::shell
