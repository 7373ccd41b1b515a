#pragma once
// Whole-file replacement that leaves either the old or the new content on
// disk, and the keep-aside of a file that could not be read.

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix_core::saved {

/// Whether write_atomic creates missing parent folders.
enum class Folders { Create, MustExist };

/// Replaces the whole content of `path` with `bytes`, written byte for byte.
///
/// Missing parent folders are created (0700) unless `folders` is MustExist,
/// when a missing folder fails the write. The bytes go to the temporary
/// sibling `temporary_sibling(path)` (a leftover of it is replaced; created
/// with `mode` before the umask: 0600 for the data folder's files, 0666 for
/// files the user keeps elsewhere), which is forced to disk (F_FULLFSYNC
/// where the system has it, else fsync) and renamed over the target; then the
/// folder is synced. A reader sees the old or the new file, never a mixture
/// or an empty one.
///
/// Fails with "Couldn't save {path}: {reason}" (variant Message), the reason
/// being "{system description} (os error {n})" or "failed to write whole
/// buffer"; the temporary file is then removed and the target is untouched.
/// Calls that share a temporary file (one target, or targets that differ only
/// in their extension) are serialised inside the process, so any thread may
/// call it for any target; another process writes through its own temporary
/// file and the last rename wins. Blocks on the disk.
Status write_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600,
                    Folders folders = Folders::Create);
/// The same with mode 0600.
inline Status write_atomic(const std::filesystem::path& path, std::string_view bytes, Folders folders) {
  return write_atomic(path, bytes, 0600, folders);
}
/// write_atomic of the pieces one after another, handed to the system
/// together (writev): a store that keeps its file's text in parts writes
/// them without joining them first.
Status write_atomic(const std::filesystem::path& path, std::span<const std::string_view> pieces, unsigned mode = 0600,
                    Folders folders = Folders::Create);

/// A file written in pieces that replaces its target only once complete, as
/// write_atomic does: the bytes go to `temporary_sibling(target)`, `commit`
/// forces them to disk and renames the temporary over the target. Destroyed
/// without a successful commit (a failed write, a cancel), it removes the
/// temporary and the target stays as it was. Holds the process's lock on its
/// temporary for its life, so it is made, used and destroyed on one thread.
/// Errors read as write_atomic's ("Couldn't save {target}: {reason}").
class AtomicFile {
 public:
  /// Creates the temporary (mode before the umask; parent folders as
  /// write_atomic makes them). On failure `os_error`, when given, gets the
  /// system's error number.
  static Result<std::unique_ptr<AtomicFile>> create(const std::filesystem::path& target, unsigned mode = 0600,
                                                    Folders folders = Folders::Create, int* os_error = nullptr);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  /// Appends all of `bytes`. After a failure every later call fails.
  Status write(std::string_view bytes);
  /// Appends the pieces in order, up to IOV_MAX of them per system call.
  Status write(std::span<const std::string_view> pieces);
  /// Syncs, renames over the target and syncs the folder.
  Status commit();
  /// The system's error number of the failure that closed the file; 0 when
  /// none, or when it was not the system's ("failed to write whole buffer").
  int os_error() const { return os_error_; }

 private:
  struct Held;
  AtomicFile(std::filesystem::path target, std::unique_ptr<Held> held, int fd);
  Error fail(int e);

  std::filesystem::path target_;
  std::filesystem::path tmp_;
  std::unique_ptr<Held> held_;
  int fd_;
  int os_error_ = 0;
};

/// The temporary sibling that write_atomic uses: the target's extension
/// replaced by "tmp-{process id}" (saved_queries.json -> saved_queries.tmp-4242,
/// a.b.json -> a.b.tmp-4242), or ".tmp-{pid}" appended when the name has no
/// extension (notes -> notes.tmp-4242, .prefs -> .prefs.tmp-4242).
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

/// Moves a file that could not be read out of the way, to the sibling
/// "{name}.bad-{local time %Y%m%d-%H%M%S}" (with "-2", "-3", ... appended when
/// that exists), so the next write does not destroy what the user may want
/// back. Prints one line to standard error:
/// "[tavix] couldn't read {path} ({reason}); kept it as {new path}".
/// Returns the new path, or "Couldn't keep {path} aside: {reason}" (variant
/// Message) when the rename fails; nothing is printed then.
Result<std::filesystem::path> keep_aside(const std::filesystem::path& path, std::string_view reason);

}  // namespace tavix_core::saved
