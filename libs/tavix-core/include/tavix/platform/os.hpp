#pragma once
// The system calls whose form differs between macOS and Linux, each written
// for both under its preprocessor guard. The rest of the core calls these
// (scripts/lint refuses the Linux-only forms elsewhere).

#include <pthread.h>
#include <sys/stat.h>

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

/// Moves a thread just started off the core the caller runs on. Linux tends
/// to queue a thread started early in a process on its creator's core, and
/// the two then take turns there for a tick or more while other cores idle.
/// A no-op with one core, or where threads have no affinity (macOS).
void keep_off_this_core(pthread_t thread);

/// The page size prepare_pages_for_write works in.
inline constexpr std::uintptr_t kPageBytes = 4096;

/// Faults in the whole pages of [from, to) for writing in one call
/// (madvise MADV_POPULATE_WRITE on Linux 5.14 and later); elsewhere, or when
/// the call fails, the pages fault in as they are written. The bytes are
/// left as they are.
void prepare_pages_for_write(char* from, char* to);

/// The modification time of a stat result, to the nanosecond.
std::timespec modified_time(const struct stat& st);
/// The status change time of a stat result, to the nanosecond.
std::timespec changed_time(const struct stat& st);

/// A pipe whose two ends close on exec: 0, else -1 with errno set. On macOS
/// the flag is set right after the pipe is made, not with it.
int cloexec_pipe(int fd[2]);

}  // namespace tavix_core::platform
