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
  buf_.clear();
  return {};
}

Status DumpFile::finish() {
  if (auto s = flush(); !s) return s;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return last_error();
  return {};
}

}  // namespace tavix_core::dump::detail
