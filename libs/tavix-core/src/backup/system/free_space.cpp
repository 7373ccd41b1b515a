/*
 * Gives the free bytes of the file system that holds a path, climbing to the nearest existing
 * parent when the path isn't there yet.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "tavix/backup/system.hpp"

namespace tavix_core::backup::system {

std::optional<std::uint64_t> free_space(const std::filesystem::path& path) {
  // c_str() would end at an embedded zero byte, and a different path would be measured.
  if (path.native().find('\0') != std::string::npos) return std::nullopt;
  std::filesystem::path at = path;
  struct stat st {};
  while (::stat(at.c_str(), &st) != 0) {
    if (!at.has_relative_path() && at.has_root_path()) return std::nullopt;  // the root itself
    std::filesystem::path parent = at.parent_path();
    if (parent.empty() || parent == at) return std::nullopt;
    at = std::move(parent);
  }
  struct statvfs vfs {};
  if (::statvfs(at.c_str(), &vfs) != 0) return std::nullopt;
  // Widened before multiplying: 1000 blocks of 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

}  // namespace tavix_core::backup::system
