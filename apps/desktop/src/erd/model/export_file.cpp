/*
 * Builds export file names and writes the bytes in one of two ways. `write_file` replaces its
 * target through a temporary file, while `write_new_file` tries numbered names until one can be
 * created and fills it through `write_all`. Both return the path written or an I/O error, which
 * `export_line` turns into a single log line.
 */
#include "erd/model/export_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "tavix/saved/write_atomic.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix::erd {

namespace {

// Reads `errno`, so it must run before any other call can change it.
tavix_core::Error errno_error() { return tavix_core::Error::io(std::strerror(errno)); }

/// Writes all bytes to an open descriptor, then closes it.
tavix_core::Result<void> write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so each round continues from `done`; a call
    // interrupted by a signal is repeated.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before the close, which could overwrite `errno`.
      auto e = errno_error();
      ::close(fd);
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return errno_error();
  return {};
}

}  // namespace

std::filesystem::path dirs_downloads() {
  const char* home = std::getenv("HOME");
  if (home && *home && tavix_core::chars::is_valid_utf8(home)) return std::filesystem::path(home) / "Downloads";
  return ".";
}

std::string suggested_name(std::string_view schema, bool png) {
  std::string safe(schema);
  // Bytes from 0x80 up pass unchanged, which keeps UTF-8 letters whole. A schema "../a" becomes
  // "_._a".
  for (std::size_t i = 0; i < safe.size(); ++i) {
    auto c = static_cast<unsigned char>(safe[i]);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) safe[i] = '_';
  }
  return fmt::format("{}-diagram.{}", safe, png ? "png" : "svg");
}

tavix_core::Result<std::filesystem::path> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Through a temporary beside it: a failed export leaves the old file whole.
  namespace saved = tavix_core::saved;
  int e = 0;
  auto file = saved::AtomicFile::create(path, 0644, saved::Folders::MustExist, &e);
  // `e` stays 0 when no system error was reported; the text then comes from the result's own
  // error.
  if (!file) return tavix_core::Error::io(e ? std::strerror(e) : file.error().text());
  if (!(*file)->write(bytes) || !(*file)->commit()) {
    e = (*file)->os_error();
    return tavix_core::Error::io(e ? std::strerror(e) : "failed to write whole buffer");
  }
  return path;
}

tavix_core::Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, std::string_view name,
                                                         std::string_view bytes) {
  std::string_view stem = name, ext;
  // A dot in first place starts no extension: ".svg" is all stem, and its second name is ".svg
  // (2)".
  if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  for (int n = 1; n < 10000; ++n) {
    std::string file = n == 1 ? std::string(name) : fmt::format("{} ({}){}", stem, n, ext);
    std::filesystem::path path = folder / file;
    // O_EXCL makes the test for an existing file and the creation one step, so two exports running
    // at once cannot get the same name. Only a taken name moves on to the next number; other
    // errors end the search.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno_error();
    auto r = write_all(fd, bytes);
    if (!r.ok()) return r.error();
    return path;
  }
  return tavix_core::Error::io("no free file name in " + folder.string());
}

std::string export_line(const std::filesystem::path& target, const tavix_core::Result<std::filesystem::path>& outcome) {
  std::string out = "[erd] export " + target.string() + " \xE2\x86\x92 ";
  if (outcome.ok()) return out + "Ok(())\n";
  out += "Err(\"";
  for (unsigned char c : outcome.error().text()) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\")\n";
}

}  // namespace tavix::erd
