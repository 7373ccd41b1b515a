/*
 * Replaces a file so that readers see either the old content or the new, never a part. The bytes
 * go to a temporary sibling, which is flushed to disk and then renamed over the target; a failure
 * on the way deletes the temporary and leaves the target alone. Threads that would use the same
 * temporary take turns through a lock that an AtomicFile holds from create() until its
 * destruction. The order is create, any number of writes, then commit.
 */
#include "tavix/saved/write_atomic.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/text/utf8.hpp"
#include "tavix/timefmt/timefmt.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

std::string with_number(int e) { return ::fmt::format("{} (os error {})", os_error_text(e), e); }

// The path as UTF-8 text, each malformed byte shown as U+FFFD.
std::string display(const fs::path& p) { return chars::utf8_lossy(p.native(), chars::Lossy::EachByte); }

Error save_error(const fs::path& path, const std::string& reason) {
  return Error::message(::fmt::format("Couldn't save {}: {}", display(path), reason));
}

// Returns 0 or the errno of the failure, and retries calls that a signal interrupted.
int sync_file(int fd) {
#ifdef F_FULLFSYNC
  // macOS: plain fsync leaves the data in the drive's cache.
  while (::fcntl(fd, F_FULLFSYNC) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOTSUP || errno == EINVAL) break;  // file systems without it
    return errno;
  }
#endif
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Makes the rename itself durable. Failures are ignored: the file is written.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// One mutex per temporary file in use, dropped when its last writer leaves.
class TemporaryLocks {
  struct Slot {
    std::mutex mutex;
    int users = 0;
  };

 public:
  class Held {
   public:
    Held(TemporaryLocks& owner, std::string key) : owner_(owner), key_(std::move(key)) {
      Slot* slot;
      {
        std::lock_guard lock(owner_.mutex_);
        slot = &owner_.slots_[key_];  // element references survive rehashing
        // Counted under the owner's mutex before waiting on the slot, so a writer that leaves
        // meanwhile sees users above 0 and keeps the slot.
        ++slot->users;
      }
      // Waits outside the owner's mutex; otherwise one busy file would block the writers of all
      // others, and its holder could not get in to leave.
      slot->mutex.lock();
      slot_ = slot;
    }
    ~Held() {
      slot_->mutex.unlock();
      std::lock_guard lock(owner_.mutex_);
      // The slot is unlocked by now, so the last user can erase it without destroying a held
      // mutex.
      if (--slot_->users == 0) owner_.slots_.erase(key_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    TemporaryLocks& owner_;
    std::string key_;
    Slot* slot_ = nullptr;
  };

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Slot> slots_;
};

TemporaryLocks& temporary_locks() {
  static TemporaryLocks locks;
  return locks;
}

// The same file however the caller spelled the path (relative, "a/../b").
std::string lock_key(const fs::path& tmp) {
  // Works on the text alone and resolves no symbolic links. If the current folder can't be read,
  // the path is used as given.
  std::error_code ec;
  fs::path absolute = fs::absolute(tmp, ec);
  return (ec ? tmp : absolute).lexically_normal().native();
}

}  // namespace

fs::path temporary_sibling(const fs::path& path) {
  std::string name = path.filename().native();
  std::size_t dot = name.rfind('.');
  // "connections.json" becomes "connections.tmp-123" for process 123, while ".profile" keeps its
  // name, as its only dot comes first. Targets that differ only in extension share one temporary,
  // which is why the lock goes by the temporary and not the target.
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  name += ::fmt::format(".tmp-{}", ::getpid());
  return path.parent_path() / name;
}

struct AtomicFile::Held {
  explicit Held(const fs::path& tmp) : lock(temporary_locks(), lock_key(tmp)) {}
  TemporaryLocks::Held lock;
};

AtomicFile::AtomicFile(fs::path target, std::unique_ptr<Held> held, int fd)
    : target_(std::move(target)), tmp_(temporary_sibling(target_)), held_(std::move(held)), fd_(fd) {}

Result<std::unique_ptr<AtomicFile>> AtomicFile::create(const fs::path& target, unsigned mode, Folders folders,
                                                       int* os_error) {
  fs::path folder = target.parent_path();
  if (!folder.empty() && folders == Folders::Create)
    config::ensure_folder(folder);  // a failure shows at the open below
  fs::path tmp = temporary_sibling(target);
  // Taken before the unlink below, which could otherwise delete the file another thread is
  // writing.
  auto held = std::make_unique<Held>(tmp);
  // A leftover of an earlier run with this process id is replaced rather
  // than truncated, so the new file gets `mode` and never follows a link.
  ::unlink(tmp.c_str());
  // The same folder means the same file system in the usual case, which rename needs. The
  // process's umask still applies to `mode`.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    // Saved first, since the calls that build the message may change errno.
    const int e = errno;
    if (os_error) *os_error = e;
    return save_error(target, with_number(e));
  }
  return std::unique_ptr<AtomicFile>(new AtomicFile(target, std::move(held), fd));
}

// An open descriptor here means commit() never succeeded, so the temporary goes. The lock is a
// member and is released only after this body has run.
AtomicFile::~AtomicFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
  }
}

// Ends the file for good: with fd_ at -1, later writes and commits are refused and the destructor
// has nothing left to delete. `e` is a copy, so the close and unlink can't alter the reported
// error; 0 stands for a write that took no bytes.
Error AtomicFile::fail(int e) {
  os_error_ = e;
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
    fd_ = -1;
  }
  return save_error(target_, e ? with_number(e) : std::string("failed to write whole buffer"));
}

Status AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return save_error(target_, "the file was closed after an error");
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) return fail(0);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

Status AtomicFile::write(std::span<const std::string_view> pieces) {
  if (fd_ < 0) return save_error(target_, "the file was closed after an error");
  constexpr std::size_t kMaxPieces = IOV_MAX;
  // Rebuilt on each round from `next` and `skip`, so more pieces than one call accepts, or a short
  // write, just take another round.
  iovec vec[kMaxPieces];
  std::size_t next = 0;  // the first piece not yet in `vec`
  std::size_t skip = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    std::size_t n = 0;
    for (std::size_t i = next; i < pieces.size() && n < kMaxPieces; ++i) {
      const std::string_view p = i == next ? pieces[i].substr(skip) : pieces[i];
      if (p.empty()) continue;
      vec[n].iov_base = const_cast<char*>(p.data());
      vec[n].iov_len = p.size();
      ++n;
    }
    // Only empty pieces are left.
    if (n == 0) break;
    ssize_t wrote = ::writev(fd_, vec, static_cast<int>(n));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (wrote == 0) return fail(0);
    // Past the pieces written whole, into the one written in part.
    auto left = static_cast<std::size_t>(wrote);
    // With pieces of 3, 0 and 4 bytes and 5 written, the first two are passed and 2 bytes remain,
    // so `next` is 2 and `skip` is 2. An empty piece is passed even when nothing remains.
    while (next < pieces.size() && left >= pieces[next].size() - skip) {
      left -= pieces[next].size() - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return {};
}

Status AtomicFile::commit() {
  if (fd_ < 0) return save_error(target_, "the file was closed after an error");
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (int e = sync_file(fd_)) return fail(e);
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) return fail(errno);
  ::close(fd_);
  // Tells the destructor that the temporary's name is gone.
  fd_ = -1;
  sync_folder(target_.parent_path());
  return {};
}

Status write_atomic(const fs::path& path, std::string_view bytes, unsigned mode, Folders folders) {
  TAVIX_TRY_ASSIGN(file, AtomicFile::create(path, mode, folders));
  // An early return destroys `file`, which removes the temporary.
  TAVIX_TRY(file->write(bytes));
  return file->commit();
}

Status write_atomic(const fs::path& path, std::span<const std::string_view> pieces, unsigned mode, Folders folders) {
  TAVIX_TRY_ASSIGN(file, AtomicFile::create(path, mode, folders));
  TAVIX_TRY(file->write(pieces));
  return file->commit();
}

Result<fs::path> keep_aside(const fs::path& path, std::string_view reason) {
  std::string base = path.filename().native() + ".bad-" + timefmt::local_format("%Y%m%d-%H%M%S");
  fs::path target = path.parent_path() / base;
  std::error_code ec;
  // A second file kept within the same second gets "-2", the next "-3".
  for (int n = 2; fs::exists(target, ec) && n < 1000; ++n)
    target = path.parent_path() / ::fmt::format("{}-{}", base, n);
  if (::rename(path.c_str(), target.c_str()) != 0)
    return Error::message(::fmt::format("Couldn't keep {} aside: {}", display(path), with_number(errno)));
  std::string line =
      ::fmt::format("[tavix] couldn't read {} ({}); kept it as {}\n", display(path), reason, display(target));
  std::fputs(line.c_str(), stderr);
  return target;
}

}  // namespace tavix_core::saved
