#pragma once
// Opening dump files without following links or blocking on special files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tavix/lib/error.hpp"

namespace tavix_core::backup::verify::detail {

/// Size of every read.
inline constexpr std::size_t kReadBlock = 1 << 20;

/// An open regular file; closes on destruction.
class File {
 public:
  /// Opens `path` for reading: links are not followed and a FIFO or device
  /// does not block; anything but a regular file fails ("not a regular file").
  static Result<File> open(const std::filesystem::path& path);
  File(File&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  File& operator=(File&&) = delete;
  ~File();

  /// Up to `size` bytes; 0 at the end; fails with the system's text.
  Result<std::size_t> read(char* out, std::size_t size);
  /// Up to `size` bytes from `offset`, the position unchanged.
  Result<std::size_t> read_at(char* out, std::size_t size, std::uint64_t offset);
  std::uint64_t size() const { return size_; }

 private:
  File(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

/// What lstat says of a path: none when it cannot be read.
struct Entry {
  bool regular = false;
  std::uint64_t size = 0;
};
std::optional<Entry> look(const std::filesystem::path& path);

/// Counts the decoded bytes of a chunk, choosing the decoder by the name's
/// end (".zst", ".gz", else raw); fails with the decoder's or system's text.
Result<std::uint64_t> decoded_size(const std::filesystem::path& path, const std::string& name);

}  // namespace tavix_core::backup::verify::detail
