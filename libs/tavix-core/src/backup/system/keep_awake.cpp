/*
 * Keeps the Mac awake through a helper told to watch this process's id, so it ends with the
 * process. A missing or failing helper yields an empty KeepAwake, not an error.
 */
#include <string>

#include <unistd.h>

#include "tavix/backup/system.hpp"

namespace tavix_core::backup::system {

KeepAwake KeepAwake::start() { return start_with(kCaffeinate); }

KeepAwake KeepAwake::start_with(const std::filesystem::path& program) {
  KeepAwake awake;
  if (::access(program.c_str(), X_OK) != 0) return awake;
  auto child = process::Child::spawn(program, {"-i", "-w", std::to_string(::getpid())});
  if (child.ok()) awake.child_ = std::move(*child);
  return awake;
}

}  // namespace tavix_core::backup::system
