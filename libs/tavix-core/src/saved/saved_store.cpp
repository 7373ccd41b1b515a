// SavedStore: opening, change detection, the write cycle, plain reads.

#include "tavix/saved/saved_store.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/platform/os.hpp"
#include "tavix/saved/write_atomic.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

std::optional<std::timespec> mtime_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const std::timespec t = platform::modified_time(st);
  if (t.tv_nsec < 0 || t.tv_nsec >= 1'000'000'000) return std::nullopt;
  return t;
}

bool same_time(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file's content, or why it could not be had (ENOENT: it does not exist).
struct Loaded {
  std::optional<SavedFile> file;
  std::string problem;
  bool missing = false;
};

Loaded load(const fs::path& path) {
  Loaded out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.missing = errno == ENOENT;
    out.problem = ::fmt::format("{} (os error {})", os_error_text(errno), errno);
    return out;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.problem = ::fmt::format("{} (os error {})", os_error_text(errno), errno);
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  auto parsed = read_saved_file(text);
  if (!parsed) {
    out.problem = parsed.error().text();
    return out;
  }
  out.file = std::move(parsed).value();
  return out;
}

}  // namespace

std::shared_ptr<SavedStore> SavedStore::open_at(const fs::path& path) {
  std::shared_ptr<SavedStore> store(new SavedStore(path));
  Loaded loaded = load(path);
  if (loaded.file)
    store->content_ = std::move(*loaded.file);
  else if (!loaded.missing)
    store->unreadable_ = std::move(loaded.problem);
  store->mtime_ = mtime_of(path);
  return store;
}

void SavedStore::set_unreadable(std::optional<std::string> reason) {
  std::lock_guard lock(unreadable_mutex_);
  unreadable_ = std::move(reason);
}

void SavedStore::sync() {
  const auto current = mtime_of(path_);
  if (!current) return;
  std::lock_guard lock(mtime_mutex_);
  if (mtime_ && same_time(*mtime_, *current)) return;
  Loaded loaded = load(path_);
  if (loaded.file) {
    {
      std::unique_lock content(content_mutex_);
      content_ = std::move(*loaded.file);
    }
    set_unreadable(std::nullopt);
    revision_.fetch_add(1);
  } else if (!loaded.missing) {
    set_unreadable(std::move(loaded.problem));
  }
  mtime_ = current;
}

Status SavedStore::write_cycle(const std::function<Status(SavedFile&)>& change) {
  sync();
  std::unique_lock lock(content_mutex_);
  SavedFile copy = content_;
  copy.version = 1;
  TAVIX_TRY(change(copy));
  const std::string bytes = saved_file_text(copy);

  std::optional<std::string> unreadable;
  {
    std::lock_guard bad(unreadable_mutex_);
    unreadable = unreadable_;
  }
  if (unreadable) {
    // What the user may want back is never overwritten.
    auto kept = keep_aside(path_, *unreadable);
    std::error_code ec;
    if (!kept && fs::exists(path_, ec)) return std::move(kept).error();
    set_unreadable(std::nullopt);
  }
  TAVIX_TRY(write_atomic(path_, bytes));
  content_ = std::move(copy);
  lock.unlock();

  const auto written = mtime_of(path_);
  {
    std::lock_guard time(mtime_mutex_);
    mtime_ = written;
  }
  revision_.fetch_add(1);
  return {};
}

std::optional<SavedQuery> SavedStore::get(std::string_view id) {
  sync();
  std::shared_lock lock(content_mutex_);
  for (const auto& q : content_.queries)
    if (q.id == id) return q;
  return std::nullopt;
}

std::vector<SavedQuery> SavedStore::list() {
  sync();
  std::shared_lock lock(content_mutex_);
  return content_.queries;
}

SavedFile SavedStore::content() const {
  std::shared_lock lock(content_mutex_);
  return content_;
}

std::shared_ptr<SavedStore> SharedStore::get() const {
  static const std::shared_ptr<SavedStore> shared = SavedStore::open_at(config::data_dir() / "saved_queries.json");
  return shared;
}

}  // namespace tavix_core::saved
