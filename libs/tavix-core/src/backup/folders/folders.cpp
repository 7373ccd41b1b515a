/*
 * Chooses the default backup folder: below the home folder, or a relative path without one.
 */
#include "tavix/backup/folders.hpp"

#include "tavix/config/data_dir.hpp"

namespace tavix_core::backup {

std::filesystem::path default_folder() {
  if (auto home = config::home_folder()) return std::filesystem::path(*home) / "Documents" / "Tavix Backups";
  return "Tavix Backups";
}

}  // namespace tavix_core::backup
