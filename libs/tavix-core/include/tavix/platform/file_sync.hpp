#pragma once
// Writing a growing file out to disk ahead of its final sync, in the forms
// each system offers.

#include <cstdint>

namespace tavix_core::platform {

/// Starts the disk write of `length` bytes of `fd` from `offset` without
/// waiting for it (sync_file_range on Linux); a no-op where the system has
/// no such call. Errors are left for the next sync_data to report. Blocks
/// only while the disk's queue is full: call it off the writer's thread.
void start_write_back(int fd, std::uint64_t offset, std::uint64_t length);

/// Forces the file's data, and what reading it back needs (its size), to
/// disk: fdatasync on Linux, fsync on macOS (no F_FULLFSYNC). 0, else -1
/// with errno set. A write error the system reports here is reported to one
/// sync only.
int sync_data(int fd);

}  // namespace tavix_core::platform
