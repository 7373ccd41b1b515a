#pragma once
// The dump's partial file behind a 1 MiB buffer. Every byte the buffer
// accepts is counted in the progress at once. Internal to the dump module.

#include <atomic>
#include <filesystem>
#include <memory>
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
  /// Flushes and closes the file. Not synced to disk: a dump is published
  /// by rename once it is whole, as a plain write of the file would be.
  Status finish();

 private:
  DumpFile(int fd, std::atomic<std::uint64_t>& bytes) : fd_(fd), bytes_(bytes) { buf_.reserve(kBuffer + 4096); }
  int fd_;
  std::atomic<std::uint64_t>& bytes_;
  std::string buf_;
};

}  // namespace tavix_core::dump::detail
