// History: loading the tail of history.jsonl, appending lines, searching.

#include "tavix/history/history.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/unicode.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::history {

namespace fs = std::filesystem;

namespace {

bool pread_all(int fd, char* to, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t got = ::pread(fd, to, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

// The end of the file from the start of its last `max_lines` lines: only
// that much is read, however long the file has grown.
std::optional<std::string> read_tail(const fs::path& path, std::size_t max_lines) {
  saved::OpenFile file = saved::open_data_file(path);
  if (file.fd < 0) {
    if (!file.missing)
      std::fputs(::fmt::format("[tavix] couldn't read {}: {}\n",
                               chars::utf8_lossy(path.native(), chars::Lossy::EachByte), file.problem)
                     .c_str(),
                 stderr);
    return std::nullopt;
  }
  const int fd = file.fd;
  const off_t size = static_cast<off_t>(file.size);
  constexpr off_t kChunk = 1 << 20;
  // Never more than the data-file bound: a torn first line costs only itself.
  constexpr off_t kMost = static_cast<off_t>(saved::kMaxDataFile);
  const off_t floor = size > kMost ? size - kMost : 0;
  std::string chunk;
  off_t start = floor;
  std::size_t breaks = 0;
  // A line feed as the very last byte ends the last line; it starts none.
  off_t pos = size > 0 ? size - 1 : 0;
  while (pos > floor && breaks < max_lines) {
    const off_t from = pos - floor > kChunk ? pos - kChunk : floor;
    chunk.resize(static_cast<std::size_t>(pos - from));
    if (!pread_all(fd, chunk.data(), chunk.size(), from)) {
      ::close(fd);
      return std::nullopt;
    }
    std::size_t end = chunk.size();
    while (end > 0) {
      const void* nl = ::memrchr(chunk.data(), '\n', end);
      if (!nl) break;
      end = static_cast<std::size_t>(static_cast<const char*>(nl) - chunk.data());
      if (++breaks == max_lines) {
        start = from + static_cast<off_t>(end) + 1;
        break;
      }
    }
    pos = from;
  }
  std::string text(static_cast<std::size_t>(size - start), '\0');
  const bool ok = pread_all(fd, text.data(), text.size(), start);
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

// Lines split at "\n" with a closing "\r" removed; text after the last
// "\n" is a line only when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

bool is_ascii(std::string_view s) {
  unsigned char all = 0;
  for (unsigned char c : s) all |= c;  // no early exit: the loop vectorises
  return all < 0x80;
}

// Whether the lower-cased `hay` contains `needle` (already lower-cased).
// ASCII text is folded on the fly, without a copy per entry.
bool contains_lowered(std::string_view hay, std::string_view needle) {
  if (!is_ascii(hay)) return chars::unicode_lower(hay).find(needle) != std::string::npos;
  const std::size_t n = needle.size();
  if (n > hay.size()) return false;
  const char first = needle[0];
  const char first_upper = chars::upper(first);
  const char* const base = hay.data();
  const std::size_t last = hay.size() - n;  // last possible start
  auto next = [&](char c, std::size_t from) -> std::size_t {
    if (from > last) return std::string_view::npos;
    const void* p = std::memchr(base + from, c, last - from + 1);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - base) : std::string_view::npos;
  };
  std::size_t lo = next(first, 0);
  std::size_t up = first_upper == first ? std::string_view::npos : next(first_upper, 0);
  while (lo != std::string_view::npos || up != std::string_view::npos) {
    const std::size_t at = std::min(lo, up);
    std::size_t k = 1;
    while (k < n && chars::lower(base[at + k]) == needle[k]) ++k;
    if (k == n) return true;
    if (at == lo) lo = next(first, at + 1);
    if (at == up) up = next(first_upper, at + 1);
  }
  return false;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::shared_ptr<History> History::open(const fs::path& path) {
  std::shared_ptr<History> h(new History());
  auto text = read_tail(path, kMemoryLimit);
  if (text) {
    // Lines are decoded one by one: a torn or corrupt line costs only itself.
    const auto lines = split_lines(*text);
    const std::size_t first = lines.size() > kMemoryLimit ? lines.size() - kMemoryLimit : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
      if (auto entry = HistoryEntry::from_line(lines[i])) h->entries_.push_back(std::move(*entry));
    }
  }
  // Statements are kept verbatim: the file is private to the user.
  // Without waiting for a FIFO's reader; anything but a regular file is
  // never written.
  h->fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  h->torn_ = text && !text->empty() && text->back() != '\n';
  if (h->fd_ >= 0) {
    struct stat st {};
    if (::fstat(h->fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(h->fd_);
      h->fd_ = -1;
    } else if ((st.st_mode & 077) != 0) {
      ::fchmod(h->fd_, st.st_mode & 0700);
    }
  }
  return h;
}

History::~History() {
  if (fd_ >= 0) ::close(fd_);
}

void History::record(HistoryEntry entry, Driver dialect) {
  if (!carries_password(entry.sql, dialect)) {
    std::lock_guard lock(file_mutex_);
    if (fd_ >= 0) {
      std::string line = torn_ ? "\n" : "";
      line += entry.to_line();
      line.push_back('\n');
      // After a failed write the file may end mid-line.
      torn_ = !write_all(fd_, line);
    }
  }
  std::lock_guard lock(entries_mutex_);
  entries_.push_back(std::move(entry));
  while (entries_.size() > kMemoryLimit) entries_.pop_front();
  revision_.fetch_add(1, std::memory_order_release);
}

std::vector<HistoryEntry> History::search(const std::optional<std::string>& connection_id, std::string_view text,
                                          std::size_t limit) const {
  std::vector<HistoryEntry> found;
  if (limit == 0) return found;
  const std::string needle = chars::unicode_lower(text);
  std::lock_guard lock(entries_mutex_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (connection_id && it->connection_id != *connection_id) continue;
    if (!needle.empty() && !contains_lowered(it->sql, needle)) continue;
    found.push_back(*it);
    if (found.size() >= limit) break;
  }
  return found;
}

std::size_t History::size() const {
  std::lock_guard lock(entries_mutex_);
  return entries_.size();
}

bool History::has_file() const {
  std::lock_guard lock(file_mutex_);
  return fd_ >= 0;
}

std::shared_ptr<History> SharedHistory::get() const {
  static const std::shared_ptr<History> shared = History::open(config::data_dir() / "history.jsonl");
  return shared;
}

}  // namespace tavix_core::history
