#pragma once
// The one reader of the data folder's files: it never blocks on a special
// file, never reads without bound and never throws.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavix/lib/error.hpp"

namespace tavix_core::saved {

/// The most read_data_file reads of one file: 256 MiB.
inline constexpr std::uint64_t kMaxDataFile = std::uint64_t{256} << 20;

/// What read_data_file found at a path. Plain value.
struct FileText {
  std::optional<std::string> text;  // the whole content
  bool missing = false;             // nothing at the path
  std::string problem;              // why an existing path gave no text
};

/// A data file opened for reading: the descriptor (the caller closes it) and
/// the size fstat gave, or, with no descriptor, why not.
struct OpenFile {
  int fd = -1;
  std::uint64_t size = 0;
  bool missing = false;  // nothing at the path (ENOENT)
  std::string problem;   // "it is not a regular file", "{system description} (os error {n})"
};

/// Opens `path` for reading without waiting (O_NONBLOCK|O_CLOEXEC, so a FIFO
/// never blocks) and refuses what fstat says is not a regular file (a FIFO,
/// a device through a link, a folder). Any thread.
OpenFile open_data_file(const std::filesystem::path& path);

/// Reads the whole regular file at `path` (through open_data_file). A file
/// over `limit` bytes is refused with "it is larger than 256 MiB" (the limit
/// as it is). Never throws; blocks only on the disk; any thread.
FileText read_data_file(const std::filesystem::path& path, std::uint64_t limit = kMaxDataFile);

/// read_data_file's text, for files that are only read (preferences): none
/// when the file is missing or was refused, and then, unless it was missing,
/// one line on standard error: "[tavix] couldn't read {path}: {problem}".
std::optional<std::string> read_data_text(const std::filesystem::path& path);

}  // namespace tavix_core::saved
