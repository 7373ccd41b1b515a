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

// Appends the text as search compares it: lower-cased with full Unicode
// mapping, ASCII folded byte by byte.
void append_lowered(std::string& out, std::string_view text) {
  if (!is_ascii(text)) {
    out += chars::unicode_lower(text);
    return;
  }
  const std::size_t from = out.size();
  out += text;
  for (auto c = out.begin() + static_cast<std::ptrdiff_t>(from); c != out.end(); ++c) *c = chars::lower(*c);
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
      if (auto entry = HistoryEntry::from_line(lines[i])) {
        h->fold(entry->sql);
        h->entries_.push_back(std::move(*entry));
      }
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

void History::fold(std::string_view sql) {
  starts_.push_back(folded_.size());
  append_lowered(folded_, sql);
  folded_ += '\0';
}

std::string_view History::folded_text(std::size_t i) const {
  const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : folded_.size();
  return std::string_view(folded_).substr(starts_[i], end - starts_[i] - 1);
}

History::~History() {
  if (fd_ >= 0) ::close(fd_);
}

void History::add_line(std::string& lines, const HistoryEntry& entry, Driver dialect) const {
  // fd_ is fixed once open returns.
  if (fd_ < 0 || carries_password(entry.sql, dialect)) return;
  entry.append_line(lines);
  lines.push_back('\n');
}

void History::write_lines(std::string& lines) {
  if (lines.size() <= 1) return;
  lines[0] = '\n';
  std::lock_guard lock(file_mutex_);
  // After a failed write the file may end mid-line.
  torn_ = !write_all(fd_, torn_ ? std::string_view(lines) : std::string_view(lines).substr(1));
}

void History::record(HistoryEntry entry, Driver dialect) {
  // Only torn_ needs the file lock, so the line is built before it, after a
  // spare byte for the line feed that follows a torn line.
  std::string line(1, '\n');
  add_line(line, entry, dialect);
  write_lines(line);
  remember(std::move(entry));
}

void History::remember(HistoryEntry entry) {
  std::lock_guard lock(entries_mutex_);
  fold(entry.sql);
  entries_.push_back(std::move(entry));
  while (entries_.size() > kMemoryLimit) {
    entries_.pop_front();
    starts_.pop_front();
  }
  // The texts of entries gone are dropped once they are half of the bytes.
  if (!starts_.empty() && starts_.front() > folded_.size() / 2) {
    const std::size_t gone = starts_.front();
    folded_.erase(0, gone);
    for (auto& at : starts_) at -= gone;
  }
  revision_.fetch_add(1, std::memory_order_release);
}

HistoryBatch::HistoryBatch(std::shared_ptr<History> history) : history_(std::move(history)), lines_(1, '\n') {}

HistoryBatch::~HistoryBatch() { write(); }

void HistoryBatch::record(HistoryEntry entry, Driver dialect) {
  history_->add_line(lines_, entry, dialect);
  history_->remember(std::move(entry));
}

void HistoryBatch::record_later(HistoryEntry entry, Driver dialect) { later_.emplace_back(std::move(entry), dialect); }

void HistoryBatch::settle() {
  for (auto& [entry, dialect] : later_) record(std::move(entry), dialect);
  later_.clear();
}

void HistoryBatch::write() {
  settle();
  history_->write_lines(lines_);
  lines_.resize(1);
}

std::vector<HistoryEntry> History::search(const std::optional<std::string>& connection_id, std::string_view text,
                                          std::size_t limit) const {
  std::vector<HistoryEntry> found;
  if (limit == 0) return found;
  const std::string needle = chars::unicode_lower(text);
  std::lock_guard lock(entries_mutex_);
  const auto take = [&](std::size_t i) {
    if (connection_id && entries_[i].connection_id != *connection_id) return false;
    found.push_back(entries_[i]);
    return found.size() >= limit;
  };
  const std::size_t count = entries_.size();
  if (needle.empty() || needle.find('\0') != std::string::npos) {
    for (std::size_t i = count; i-- > 0;)
      if ((needle.empty() || folded_text(i).find(needle) != std::string_view::npos) && take(i)) break;
    return found;
  }
  // Newest first, a block of entries at a time: one memmem runs over the
  // block's texts (each ends in a NUL, which the needle does not hold).
  constexpr std::size_t kBlock = 256;
  std::vector<std::size_t> hits;
  for (std::size_t end = count; end > 0;) {
    const std::size_t begin = end > kBlock ? end - kBlock : 0;
    hits.clear();
    const char* const base = folded_.data();
    std::size_t at = starts_[begin];
    const std::size_t stop = end == count ? folded_.size() : starts_[end];
    while (at < stop) {
      const void* p = ::memmem(base + at, stop - at, needle.data(), needle.size());
      if (!p) break;
      const auto offset = static_cast<std::size_t>(static_cast<const char*>(p) - base);
      const auto next = std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(begin),
                                         starts_.begin() + static_cast<std::ptrdiff_t>(end), offset);
      const auto i = static_cast<std::size_t>(next - starts_.begin()) - 1;
      hits.push_back(i);
      at = i + 1 < count ? starts_[i + 1] : folded_.size();
    }
    for (auto h = hits.rbegin(); h != hits.rend(); ++h)
      if (take(*h)) return found;
    end = begin;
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
