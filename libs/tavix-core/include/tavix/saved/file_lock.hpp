#pragma once
// An exclusive advisory lock (flock) on a lock file, shared by the processes
// that rewrite one store file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix_core::saved {

/// The step of taking a lock that failed.
enum class LockStep { Open, Lock };

/// The sentence of a failed step, from the lock file (as UTF-8 text) and the
/// reason ("{system description} (os error {n})").
using LockSentence = std::string (*)(LockStep step, std::string_view file, std::string_view reason);

/// How a FileLock makes its file and words its failures.
struct LockOptions {
  unsigned mode = 0600;             ///< of a lock file it creates, before the umask
  LockSentence sentence = nullptr;  ///< none: "Couldn't lock {file}: {reason}" for both steps
};

/// Holds an exclusive flock on one lock file until it is destroyed or moved
/// from. The lock file is created (mode 0600) when missing and never deleted,
/// so every process locks the same inode. Two FileLocks on one file exclude
/// each other also within one process. Move-only; any thread.
class FileLock {
 public:
  /// Waits until the lock is had. Fails with the options' sentence
  /// ("Couldn't lock {path}: {reason}" by default) when the file cannot be
  /// opened or locked (a missing folder, say).
  static Result<FileLock> acquire(const std::filesystem::path& lock_file, const LockOptions& options = {});
  /// Takes the lock only when no one holds it: none when another holder has
  /// it, else the lock; fails as acquire does.
  static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& lock_file,
                                                     const LockOptions& options = {});

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  /// The count the writers of the lock's store keep in the lock file (decimal
  /// digits and a line feed), bumped under the lock by every write: none when
  /// the file holds no such count (new, or written to by older writers only).
  std::optional<std::uint64_t> count() const;
  /// Stores `value` as that count; false when it could not be written.
  bool set_count(std::uint64_t value) const;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

/// The lock file beside a store file: its name with ".lock" appended
/// ("backup-history.json" -> "backup-history.json.lock").
std::filesystem::path lock_file_for(const std::filesystem::path& file);

/// Runs `work` while holding the FileLock of lock_file_for(file): the one
/// guard of every read-modify-write of a data file that two app instances
/// or the headless runner may do at once. `work` re-reads the file itself.
/// The file's folder is created (0700) first; when the lock still cannot be
/// had, `work` runs unlocked and its write fails or succeeds on its own.
/// Blocks while another holder has the lock; any thread.
Status with_file_lock(const std::filesystem::path& file, const std::function<Status()>& work);
/// The same, handing `work` the lock held (null when it could not be had).
Status with_file_lock(const std::filesystem::path& file, const std::function<Status(const FileLock*)>& work);

}  // namespace tavix_core::saved
