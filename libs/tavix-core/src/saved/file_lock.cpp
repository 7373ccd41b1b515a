#include "tavix/saved/file_lock.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

Error lock_error(const fs::path& path, int e) {
  return Error::message(::fmt::format("Couldn't lock {}: {} (os error {})",
                                      chars::utf8_lossy(path.native(), chars::Lossy::EachByte), os_error_text(e), e));
}

Result<int> open_lock_file(const fs::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return lock_error(path, errno);
  return fd;
}

}  // namespace

Result<FileLock> FileLock::acquire(const fs::path& lock_file) {
  TAVIX_TRY_ASSIGN(fd, open_lock_file(lock_file));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    return lock_error(lock_file, e);
  }
  return FileLock(fd);
}

Result<std::optional<FileLock>> FileLock::try_acquire(const fs::path& lock_file) {
  TAVIX_TRY_ASSIGN(fd, open_lock_file(lock_file));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return std::optional<FileLock>();
    return lock_error(lock_file, e);
  }
  return std::optional<FileLock>(FileLock(fd));
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

fs::path lock_file_for(const fs::path& file) {
  fs::path out = file;
  out += ".lock";
  return out;
}

Status with_file_lock(const fs::path& file, const std::function<Status()>& work) {
  if (file.has_parent_path()) (void)config::ensure_folder(file.parent_path());
  auto held = FileLock::acquire(lock_file_for(file));
  return work();
}

}  // namespace tavix_core::saved
