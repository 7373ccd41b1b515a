/*
 * Works out the per-user folder for the application's data and creates it. data_dir collects the
 * home folder and XDG_DATA_HOME, data_dir_for turns them into a path without reading the
 * environment or the disk, and ensure_folder makes the folders that are missing. data_dir returns
 * the path whether or not the folder could be made, so a failure shows up only when the path is
 * used.
 */
#include "tavix/config/data_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavix_core::config {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so the fallbacks apply to it as well.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<std::string> home_folder() {
  if (auto home = env("HOME")) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // The entry's strings live in `buf`, so the folder is copied out before the buffer goes away.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

fs::path data_dir_for(const std::optional<std::string>& home, const std::optional<std::string>& xdg_data_home) {
#ifdef __APPLE__
  (void)xdg_data_home;
  if (home) return fs::path(*home) / "Library/Application Support" / "Tavix-rs";
#else
  // The XDG rules say to ignore a relative path here, so it falls through to the home folder.
  if (xdg_data_home && fs::path(*xdg_data_home).is_absolute()) return fs::path(*xdg_data_home) / "Tavix-rs";
  if (home) return fs::path(*home) / ".local/share" / "Tavix-rs";
#endif
  return fs::path(".") / "Tavix-rs";
}

bool ensure_folder(const fs::path& folder, unsigned mode) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  // Create from the outermost missing ancestor inwards.
  std::vector<fs::path> missing;
  // With only `/a` present, `/a/b/c` collects `/a/b/c` and then `/a/b`; the reverse walk below
  // creates `/a/b` first. A relative path ends the loop when its parent is empty, a root when it
  // is its own parent.
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), static_cast<mode_t>(mode)) == 0)
      ::chmod(it->c_str(), static_cast<mode_t>(mode));  // the umask may have taken bits away
    else if (errno != EEXIST)
      return false;
  }
  // EEXIST is accepted above because another process may have made the folder meanwhile. This
  // check catches the case where the existing entry is not a folder.
  return fs::is_directory(folder, ec);
}

fs::path data_dir() {
  fs::path dir = data_dir_for(home_folder(), env("XDG_DATA_HOME"));
  ensure_folder(dir);
  return dir;
}

}  // namespace tavix_core::config
