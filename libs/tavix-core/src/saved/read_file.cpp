/*
 * Reads a whole file into memory up to a byte limit and reports failure as a reason text in the
 * result. open_data_file yields either an open descriptor or a problem, with a missing path
 * flagged apart from other failures. read_data_file takes over that descriptor, closes it before
 * returning, and sets the text only after a complete read. read_data_text reduces the outcome to
 * an optional string and logs failures to stderr.
 */
#include "tavix/saved/read_file.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/lib/error_convert.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

std::string os_reason(int e) { return ::fmt::format("{} (os error {})", os_error_text(e), e); }

// Exact multiples are shortened: 2097152 gives "2 MiB", while 1500000 gives "1500000 bytes".
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes % kMiB == 0) return ::fmt::format("{} MiB", bytes / kMiB);
  return ::fmt::format("{} bytes", bytes);
}

}  // namespace

OpenFile open_data_file(const fs::path& path) {
  OpenFile out;
  int fd;
  do {
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer, and the regular-file
    // check below would never be reached.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    out.missing = errno == ENOENT;
    out.problem = os_reason(errno);
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The reason is built before the close, which may change errno.
    out.problem = os_reason(errno);
    ::close(fd);
    return out;
  }
  // The status comes from the descriptor, so it describes the file that was opened even if the
  // path is replaced meanwhile.
  if (!S_ISREG(st.st_mode)) {
    out.problem = "it is not a regular file";
    ::close(fd);
    return out;
  }
  // From here the caller owns the descriptor and has to close it.
  out.fd = fd;
  out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return out;
}

FileText read_data_file(const fs::path& path, std::uint64_t limit) {
  FileText out;
  OpenFile file = open_data_file(path);
  if (file.fd < 0) {
    out.missing = file.missing;
    out.problem = std::move(file.problem);
    return out;
  }
  const std::string too_large = ::fmt::format("it is larger than {}", size_text(limit));
  // Checked before the reserve below, so an oversized file costs no memory.
  if (file.size > limit) {
    ::close(file.fd);
    out.problem = too_large;
    return out;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(file.size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.problem = os_reason(errno);
      ::close(file.fd);
      return out;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      ::close(file.fd);
      out.problem = too_large;
      return out;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(file.fd);
  out.text = std::move(text);
  return out;
}

std::optional<std::string> read_data_text(const fs::path& path) {
  FileText read = read_data_file(path);
  // A missing file is not logged, yet the caller gets the same empty result as for a failed read.
  if (!read.text && !read.missing) {
    const std::string line = ::fmt::format("[tavix] couldn't read {}: {}\n",
                                           chars::utf8_lossy(path.native(), chars::Lossy::EachByte), read.problem);
    std::fputs(line.c_str(), stderr);
  }
  return std::move(read.text);
}

}  // namespace tavix_core::saved
