#pragma once
// The dump's partial file behind a 1 MiB buffer. Every byte the buffer
// accepts is counted in the progress at once. Internal to the dump module.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix_core::dump::detail {

class DumpFile {
 public:
  static constexpr std::size_t kBuffer = 1u << 20;

  /// Creates (or truncates) the file; "Couldn't write the dump file: ..." on failure.
  static Result<std::unique_ptr<DumpFile>> create(const std::filesystem::path& path, std::atomic<std::uint64_t>& bytes);
  ~DumpFile();
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  /// Buffers the bytes; no I/O.
  void append(std::string_view bytes);
  /// True once the buffer holds a megabyte or more.
  bool full() const { return buf_.size() >= kBuffer; }
  /// Buffers the bytes and writes a full buffer out (blocks on the disk).
  Status write(std::string_view bytes);
  /// Writes the buffer out (blocks on the disk).
  Status flush();
  /// Flushes, forces the file's data to disk and closes it; fails with what
  /// a sync while the file grew reported.
  Status finish();

 private:
  DumpFile(int fd, std::atomic<std::uint64_t>& bytes) : fd_(fd), bytes_(bytes) { buf_.reserve(kBuffer + 4096); }
  int fd_;
  std::atomic<std::uint64_t>& bytes_;
  std::string buf_;
  // Starts the disk write of what the file holds on the blocking pool (a
  // congested disk blocks that call for a second or more), and syncs what
  // it started every kSyncEvery bytes: a disk with a cache of its own (a
  // virtual one) writes on the sync, so one sync at the end would wait for
  // the whole file.
  static constexpr std::uint64_t kSyncEvery = 32u << 20;
  void start_write_back();
  void write_back();
  void wait_write_back();

  std::uint64_t offset_ = 0;  // bytes written to the file so far
  struct {
    std::mutex mutex;
    std::condition_variable idle;
    std::uint64_t wanted = 0;   // bytes to start the disk write of
    std::uint64_t started = 0;  // bytes whose disk write has been started
    std::uint64_t synced = 0;   // bytes the last sync covered
    int error = 0;              // errno of the first failed sync: the system reports it once
    bool busy = false;          // a write-back job runs
  } write_back_;
};

/// Forces a folder's entries to disk; errors are ignored.
void sync_folder(const std::filesystem::path& folder);

}  // namespace tavix_core::dump::detail
