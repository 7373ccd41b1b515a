/*
 * Moves written file data towards the disk: start_write_back is only a hint and ignores failure,
 * while sync_data waits and returns the result.
 */
#include "tavix/platform/file_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavix_core::platform {

void start_write_back(int fd, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__)
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)length;
#endif
}

int sync_data(int fd) {
  int r;
  do {
#if defined(__linux__)
    // Skips metadata that isn't needed to read the data back.
    r = ::fdatasync(fd);
#else
    r = ::fsync(fd);
#endif
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace tavix_core::platform
