/*
 * Holds an exclusive flock for as long as the object that owns the descriptor lives.
 * with_file_lock() locks a file beside the data file, not the data file itself, so the lock still
 * holds when the data file is replaced. The lock file can also carry a decimal count, read and
 * written through the locked descriptor. The lock is advisory: it only holds off others that lock
 * the same path.
 */
#include "tavix/saved/file_lock.hpp"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

Error lock_error(const fs::path& path, LockStep step, int e, const LockOptions& options) {
  const std::string file = chars::utf8_lossy(path.native(), chars::Lossy::EachByte);
  const std::string reason = ::fmt::format("{} (os error {})", os_error_text(e), e);
  if (options.sentence) return Error::message(options.sentence(step, file, reason));
  return Error::message(::fmt::format("Couldn't lock {}: {}", file, reason));
}

// The descriptor of the lock file, locked (waiting or not): none when `wait`
// is false and another holder has it.
Result<std::optional<int>> lock_file(const fs::path& path, bool wait, const LockOptions& options) {
  int fd;
  do {
    // O_NOFOLLOW makes the open fail when the lock path is a symbolic link; O_CLOEXEC keeps a
    // program started later from holding the lock open.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(options.mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return lock_error(path, LockStep::Open, errno, options);
  while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first, since close() may change errno.
    const int e = errno;
    ::close(fd);
    if (!wait && e == EWOULDBLOCK) return std::optional<int>();
    return lock_error(path, LockStep::Lock, e, options);
  }
  return std::optional<int>(fd);
}

}  // namespace

Result<FileLock> FileLock::acquire(const fs::path& lock_file_path, const LockOptions& options) {
  TAVIX_TRY_ASSIGN(fd, lock_file(lock_file_path, true, options));
  // The optional is filled here: lock_file() gives none only when it isn't waiting.
  return FileLock(*fd);
}

Result<std::optional<FileLock>> FileLock::try_acquire(const fs::path& lock_file_path, const LockOptions& options) {
  TAVIX_TRY_ASSIGN(fd, lock_file(lock_file_path, false, options));
  if (!fd) return std::optional<FileLock>();
  return std::optional<FileLock>(FileLock(*fd));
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

// Example: "42\n" reads 3 bytes and parses the two digits before the newline. A newly created,
// empty file reads 0 bytes and gives none, as do a sign, a blank or a value past 64 bits.
std::optional<std::uint64_t> FileLock::count() const {
  char buf[32];
  ssize_t n;
  do {
    n = ::pread(fd_, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  // Whole, so a longer text (not ours) is no count.
  if (n < 2 || n >= static_cast<ssize_t>(sizeof buf) || buf[n - 1] != '\n') return std::nullopt;
  std::uint64_t value = 0;
  const char* end = buf + n - 1;
  auto [at, ec] = std::from_chars(buf, end, value);
  if (ec != std::errc() || at != end) return std::nullopt;
  return value;
}

// Example: writing 9 over "10\n" leaves "9\n\n", 3 bytes where the text has 2, so the file is cut
// to 2.
bool FileLock::set_count(std::uint64_t value) const {
  const std::string text = ::fmt::format("{}\n", value);
  ssize_t n;
  do {
    n = ::pwrite(fd_, text.data(), text.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(text.size())) return false;
  // Cut only what a longer text left after it: a count that grew never
  // leaves any, and a truncate costs more than the status.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_size == static_cast<off_t>(text.size())) return true;
  return ::ftruncate(fd_, static_cast<off_t>(text.size())) == 0;
}

fs::path lock_file_for(const fs::path& file) {
  fs::path out = file;
  // Appended, not swapped for the extension: "a.json" gives "a.json.lock", apart from the lock of
  // "a.txt".
  out += ".lock";
  return out;
}

Status with_file_lock(const fs::path& file, const std::function<Status()>& work) {
  return with_file_lock(file, [&](const FileLock*) { return work(); });
}

Status with_file_lock(const fs::path& file, const std::function<Status(const FileLock*)>& work) {
  if (file.has_parent_path()) (void)config::ensure_folder(file.parent_path());
  auto held = FileLock::acquire(lock_file_for(file));
  // The work runs even when the lock couldn't be had; the null pointer tells it so. The lock is
  // held until the work returns.
  return work(held ? &*held : nullptr);
}

}  // namespace tavix_core::saved
