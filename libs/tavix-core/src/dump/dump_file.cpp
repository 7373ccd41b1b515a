#include "dump_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tavix/dump/dump.hpp"

namespace tavix_core::dump::detail {
namespace {
Error last_error() { return io(std::error_code(errno, std::system_category())); }
}  // namespace

Result<std::unique_ptr<DumpFile>> DumpFile::create(const std::filesystem::path& path,
                                                   std::atomic<std::uint64_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  return std::unique_ptr<DumpFile>(new DumpFile(fd, bytes));
}

DumpFile::~DumpFile() {
  if (fd_ >= 0) ::close(fd_);
}

void DumpFile::append(std::string_view bytes) {
  buf_.append(bytes);
  bytes_.fetch_add(bytes.size(), std::memory_order_relaxed);
}

Status DumpFile::write(std::string_view bytes) {
  append(bytes);
  if (full()) return flush();
  return {};
}

Status DumpFile::flush() {
  std::size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
#ifdef __linux__
  // Starts the disk write now and lets at most kWriteBack bytes wait on the
  // disk, so the final fsync has little left to wait for.
  (void)::sync_file_range(fd_, static_cast<off_t>(offset_), static_cast<off_t>(done), SYNC_FILE_RANGE_WRITE);
  if (offset_ + done > synced_ + kWriteBack) {
    const std::uint64_t upto = offset_ + done - kWriteBack;
    (void)::sync_file_range(fd_, static_cast<off_t>(synced_), static_cast<off_t>(upto - synced_),
                            SYNC_FILE_RANGE_WAIT_BEFORE);
    synced_ = upto;
  }
#endif
  offset_ += done;
  buf_.clear();
  return {};
}

Status DumpFile::finish() {
  if (auto s = flush(); !s) return s;
  if (::fsync(fd_) != 0) return last_error();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return last_error();
  return {};
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace tavix_core::dump::detail
