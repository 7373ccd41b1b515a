#pragma once
// Keeping the machine awake while a backup or restore runs, and the free
// space of a destination.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "tavix/process/child.hpp"

namespace tavix_core::backup::system {

/// The keep-awake program, when this system has one.
inline constexpr const char* kCaffeinate = "/usr/bin/caffeinate";

/// Holds the `caffeinate` child that prevents idle sleep. Dropping it kills
/// and reaps the child; without one it does nothing.
class KeepAwake {
 public:
  /// Starts "caffeinate -i -w {pid}" with every stream discarded; without
  /// the program (or when it cannot start) the value holds nothing.
  static KeepAwake start();
  /// The same with another program (tests).
  static KeepAwake start_with(const std::filesystem::path& program);

  bool active() const { return child_ != nullptr; }
  int pid() const { return child_ ? child_->pid() : -1; }

 private:
  std::unique_ptr<process::Child> child_;
};

/// Free bytes for unprivileged users (f_bavail × f_frsize) of the volume that
/// holds the path, asked of its nearest existing ancestor; none when no
/// ancestor exists, statvfs fails or the path holds a NUL. Blocks briefly.
std::optional<std::uint64_t> free_space(const std::filesystem::path& path);

}  // namespace tavix_core::backup::system
