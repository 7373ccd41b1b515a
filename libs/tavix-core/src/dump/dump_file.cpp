/*
 * Collects dump bytes in memory, writes them to one descriptor, and has a background task push
 * each flushed range towards disk while the caller goes on appending. Flushes only raise a target
 * offset under a mutex, and a single task chases it. Errors from that task surface in finish(),
 * which must succeed before the data counts as durable.
 */
#include "dump_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tavix/dump/dump.hpp"
#include "tavix/platform/file_sync.hpp"
#include "tavix/runtime/runtime.hpp"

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
  // The task uses this object and fd_, so it must end before either goes away.
  wait_write_back();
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
  offset_ += done;
  buf_.clear();
  start_write_back();
  return {};
}

void DumpFile::start_write_back() {
  std::lock_guard<std::mutex> lock(write_back_.mutex);
  write_back_.wanted = offset_;
  // A running task rereads wanted under the mutex, so it picks up this range itself.
  if (write_back_.busy) return;
  write_back_.busy = true;
  tavix_core::detail::submit_blocking([this] { write_back(); });
}

void DumpFile::write_back() {
  std::unique_lock<std::mutex> lock(write_back_.mutex);
  // If wanted grows from 100 to 250 during a pass, the next pass covers 100 to 250.
  while (write_back_.started < write_back_.wanted) {
    const std::uint64_t from = write_back_.started, to = write_back_.wanted;
    const bool sync = to - write_back_.synced >= kSyncEvery && write_back_.error == 0;
    lock.unlock();
    platform::start_write_back(fd_, from, to - from);
    const int error = sync && platform::sync_data(fd_) != 0 ? errno : 0;
    lock.lock();
    write_back_.started = to;
    if (sync) write_back_.synced = to;
    if (error != 0 && write_back_.error == 0) write_back_.error = error;
  }
  // Cleared under the same lock as the failed loop test, so no new target slips between them
  // unseen.
  write_back_.busy = false;
  write_back_.idle.notify_all();
}

void DumpFile::wait_write_back() {
  std::unique_lock<std::mutex> lock(write_back_.mutex);
  write_back_.idle.wait(lock, [this] { return !write_back_.busy; });
}

Status DumpFile::finish() {
  if (auto s = flush(); !s) return s;
  wait_write_back();
  if (write_back_.error != 0) return io(std::error_code(write_back_.error, std::system_category()));
  if (platform::sync_data(fd_) != 0) return last_error();
  const int fd = fd_;
  // Reset before closing, so the destructor never closes the descriptor again, even if close
  // fails.
  fd_ = -1;
  if (::close(fd) != 0) return last_error();
  return {};
}

// Best effort: failures are ignored, and an empty path means the current directory.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace tavix_core::dump::detail
