#pragma once
// The system calls whose form differs between macOS and Linux, each written
// for both under its preprocessor guard. The rest of the core calls these
// (scripts/lint refuses the Linux-only forms elsewhere).

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace tavix_core::platform {

/// The file this process runs from (links not resolved); empty with `ec`
/// set when the system cannot say.
std::filesystem::path executable_path(std::error_code& ec);

/// The process's resident memory in bytes; 0 when the system cannot say.
std::uint64_t resident_bytes();

/// Hands heap pages that malloc holds free back to the system (malloc_trim
/// on glibc); a no-op where the allocator has no such call. Costs a walk of
/// the heap: call it after large passes only. Any thread.
void release_free_memory();

/// The alignment and size unit of map_large_pages: a huge page on Linux.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

/// Maps `bytes` (a multiple of kLargePage) of zeroed private memory aligned
/// to kLargePage and asks the system to back it with huge pages (Linux:
/// MADV_HUGEPAGE; plain pages where the system has no such advice), so that
/// filling it costs one page fault per huge page instead of one per 4 KiB.
/// Pages become resident as they are first written. Null when the system
/// refuses the mapping. Free it with unmap_large_pages. Any thread.
void* map_large_pages(std::size_t bytes);

/// Unmaps a region from map_large_pages of the same `bytes`. Any thread.
void unmap_large_pages(void* region, std::size_t bytes);

/// The modification time of a stat result, to the nanosecond.
std::timespec modified_time(const struct stat& st);

/// A pipe whose two ends close on exec: 0, else -1 with errno set. On macOS
/// the flag is set right after the pipe is made, not with it.
int cloexec_pipe(int fd[2]);

}  // namespace tavix_core::platform
