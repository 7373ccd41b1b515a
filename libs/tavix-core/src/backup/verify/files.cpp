/*
 * Gives the dump checks their access to files: opening, reading, hashing, listing and parsing what
 * lies in a dump folder. `File::open` accepts regular files and hands over an owned descriptor,
 * and the whole-file readers loop over `File::read` until it returns 0. `look` asks about a path
 * without opening it. Hashing reports errors as text, while the JSON and index readers turn any
 * failure into an empty optional, leaving the caller to word the problem.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "openssl_calls.hpp"
#include "tavix/backup/verify.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::backup::verify {

namespace detail {

Result<File> File::open(const std::filesystem::path& path) {
  // `O_NOFOLLOW` refuses a link in the last path component, and `O_NONBLOCK` keeps the open from
  // waiting on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error::io(os_error_text(errno));
  struct stat st {};
  // The type is asked of the open descriptor, not the path, so the file can't be swapped between
  // the check and the reads.
  if (::fstat(fd, &st) != 0) {
    // Saved first because `close` may overwrite `errno`.
    const int e = errno;
    ::close(fd);
    return Error::io(os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error::io("not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The size is the one at opening; later growth doesn't change it.
  return File(fd, static_cast<std::uint64_t>(st.st_size));
}

File::~File() {
  // A moved-from `File` holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> File::read(char* out, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, out, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A read interrupted by a signal is tried again; other errors end the call. A short read is
    // returned as it is, so callers must loop.
    if (errno != EINTR) return Error::io(os_error_text(errno));
  }
}

Result<std::size_t> File::read_at(char* out, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error::io(os_error_text(errno));
  }
}

// `lstat` describes a link itself, not its target, so a link comes back as not regular.
std::optional<Entry> look(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return Entry{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace detail

using detail::File;
using detail::kReadBlock;

namespace {

// The whole content of a regular file, or none.
std::optional<std::string> slurp(const std::filesystem::path& path) {
  auto file = File::open(path);
  if (!file.ok()) return std::nullopt;
  std::string out;
  // Just a hint: the loop below reads to the real end even if the size has changed since opening.
  out.reserve(file.value().size());
  std::string block(std::size_t{64} * 1024, '\0');
  for (;;) {
    auto n = file.value().read(block.data(), block.size());
    if (!n.ok()) return std::nullopt;
    if (n.value() == 0) return out;
    out.append(block.data(), n.value());
  }
}

}  // namespace

// Accepts a single path component, so joining it to the dump folder can't lead outside. A NUL is
// refused because system calls would stop reading the path there.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

unsigned worker_count(unsigned threads, std::size_t items) {
  if (threads == 0) return 1;
  // No more workers than items, and at least one: 8 threads for 3 items give 3, and for 0 items
  // give 1, within `kMaxThreads`.
  const std::size_t cap = std::min<std::size_t>({threads, std::max<std::size_t>(items, 1), kMaxThreads});
  return static_cast<unsigned>(cap);
}

Result<std::string> sha256_file(const std::filesystem::path& path) {
  TAVIX_TRY_ASSIGN(file, File::open(path));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return Error::io("SHA-256 is not available");
  auto block = std::make_unique<char[]>(kReadBlock);
  for (;;) {
    TAVIX_TRY_ASSIGN(n, file.read(block.get(), kReadBlock));
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), block.get(), n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(std::size_t{len} * 2);
  // Two lowercase digits per byte, high half first: 0xA7 gives `a7`. SHA-256 has 32 bytes, so the
  // text is 64 characters.
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::optional<std::uint64_t> idx_len(const std::filesystem::path& chunk) {
  // Only the trailer counts: an index holds 8 bytes per row of the chunk.
  auto file = File::open(std::filesystem::path(chunk.native() + ".idx"));
  if (!file.ok() || file.value().size() < 8) return std::nullopt;
  unsigned char tail[8];
  std::size_t got = 0;
  // `read_at` may return fewer bytes than asked, so the loop goes on from `got`. For a 24-byte
  // index it reads bytes 16 to 23.
  while (got < 8) {
    auto n = file.value().read_at(reinterpret_cast<char*>(tail) + got, 8 - got, file.value().size() - 8 + got);
    if (!n.ok() || n.value() == 0) return std::nullopt;
    got += n.value();
  }
  // The trailer is big-endian: six zero bytes followed by 01 00 give 256.
  std::uint64_t n = 0;
  for (unsigned char b : tail) n = (n << 8) | b;
  return n;
}

std::optional<json::Value> read_json(const std::filesystem::path& path) {
  auto bytes = slurp(path);
  if (!bytes) return std::nullopt;
  auto value = json::parse(*bytes);
  if (!value.ok()) return std::nullopt;
  return std::move(value).value();
}

// Lists direct children in no fixed order, so callers that need an order must sort. Links and
// subfolders are left out.
std::vector<std::string> dump_files(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // A separate error code, so an entry whose type can't be read is skipped without ending the
    // listing.
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != std::filesystem::file_type::regular || type_ec) continue;
    std::string name = chars::utf8_lossy(it->path().filename().native());
    // The manifest, and a temporary of its write (a killed one's too).
    if (name == kManifestName || saved::is_temporary_of(dir / std::string(kManifestName), name)) continue;
    out.push_back(std::move(name));
  }
  return out;
}

}  // namespace tavix_core::backup::verify
