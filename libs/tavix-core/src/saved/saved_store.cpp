// SavedStore: opening, change detection, the write cycle, plain reads.

#include "tavix/saved/saved_store.hpp"

#include <cerrno>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tavix/config/data_dir.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/platform/os.hpp"
#include "tavix/saved/file_lock.hpp"
#include "tavix/saved/read_file.hpp"
#include "tavix/saved/salvage.hpp"
#include "tavix/saved/stale_temporaries.hpp"
#include "tavix/saved/write_atomic.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

// The file's status, when it has one with a valid modification time.
std::optional<struct stat> status_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const std::timespec t = platform::modified_time(st);
  if (t.tv_nsec < 0 || t.tv_nsec >= 1'000'000'000) return std::nullopt;
  return st;
}

std::optional<std::timespec> mtime_in(const std::optional<struct stat>& st) {
  if (!st) return std::nullopt;
  return platform::modified_time(*st);
}

std::optional<std::timespec> mtime_of(const fs::path& path) { return mtime_in(status_of(path)); }

// The count of the file's next write, stored before it: none when the lock
// was not had or the count could not be stored.
std::optional<std::uint64_t> bump_count(const FileLock* lock) {
  if (!lock) return std::nullopt;
  const std::uint64_t next = lock->count().value_or(0) + 1;
  if (!lock->set_count(next)) return std::nullopt;
  return next;
}

bool same_time(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file's content with the queries that could be read, or why none could
// be had (missing: nothing at the path).
struct Loaded {
  std::optional<SavedFile> file;
  std::vector<Dropped> dropped;
  std::string problem;
  bool missing = false;
  std::optional<std::string> bytes;  // as read
  bool unchanged = false;            // the bytes of `known`: not parsed
};

// `known`: bytes already held, which need no parse.
Loaded load(const fs::path& path, const std::optional<std::string>* known = nullptr) {
  Loaded out;
  FileText read = read_data_file(path);
  if (!read.text) {
    out.missing = read.missing;
    out.problem = std::move(read.problem);
    return out;
  }
  if (known && *known == read.text) {
    out.unchanged = true;
    return out;
  }
  auto parsed = salvage_saved_file(*read.text);
  out.bytes = std::move(read.text);
  if (!parsed) {
    out.problem = parsed.error().text();
    return out;
  }
  out.file = std::move(parsed->file);
  out.dropped = std::move(parsed->dropped);
  return out;
}

constexpr std::string_view kWhat = "saved query";

std::string first_dropped(const std::vector<Dropped>& dropped) {
  return ::fmt::format("{} {}: {}", kWhat, dropped.front().index, dropped.front().reason);
}

}  // namespace

std::shared_ptr<SavedStore> SavedStore::open_at(const fs::path& path) {
  std::shared_ptr<SavedStore> store(new SavedStore(path));
  remove_stale_temporaries(path);
  Loaded loaded = load(path);
  if (!loaded.dropped.empty()) {
    // Kept aside and rewritten with the good queries at once, under the lock
    // and from a fresh read: another process may have mended it meanwhile.
    (void)with_file_lock(path, [&](const FileLock* lock) -> Status {
      loaded = load(path);
      if (!loaded.file || loaded.dropped.empty()) return {};
      SavedFile copy = *loaded.file;
      copy.version = 1;
      (void)bump_count(lock);
      TAVIX_TRY(replace_salvaged(path, kWhat, loaded.dropped, saved_file_text(copy)));
      loaded.file = std::move(copy);
      loaded.dropped.clear();
      return {};
    });
  }
  if (loaded.file)
    store->content_ = std::move(*loaded.file);
  else if (!loaded.missing)
    store->unreadable_ = std::move(loaded.problem);
  if (!loaded.dropped.empty()) store->unreadable_ = first_dropped(loaded.dropped);
  store->mtime_ = mtime_of(path);
  store->held_ = std::move(loaded.bytes);
  return store;
}

void SavedStore::set_unreadable(std::optional<std::string> reason) {
  std::lock_guard lock(unreadable_mutex_);
  unreadable_ = std::move(reason);
}

std::optional<SavedStore::Known> SavedStore::known_of(const std::optional<struct stat>& st, std::uint64_t count) {
  if (!st) return std::nullopt;
  const std::timespec t = platform::modified_time(*st);
  return Known{count,
               static_cast<std::uint64_t>(st->st_dev),
               static_cast<std::uint64_t>(st->st_ino),
               static_cast<std::uint64_t>(st->st_size),
               static_cast<std::int64_t>(t.tv_sec),
               static_cast<std::int64_t>(t.tv_nsec)};
}

void SavedStore::sync() { reload(false); }

void SavedStore::reload(bool always, const FileLock* file_lock) {
  const auto status = status_of(path_);
  const auto current = mtime_in(status);
  if (!current && !always) return;
  std::lock_guard lock(mtime_mutex_);
  if (!always && mtime_ && same_time(*mtime_, *current)) return;
  // Under the file's lock: no writer of the store wrote since the count was
  // seen, and nothing else replaced or changed the file since its status was.
  std::optional<Known> now;
  if (always && file_lock)
    if (auto count = file_lock->count()) now = known_of(status, *count);
  if (now && known_ && *now == *known_) {
    if (current) mtime_ = current;
    return;
  }
  known_.reset();
  // The bytes last read or written are not parsed again: that would only
  // hand out new ids for queries stored without one.
  Loaded loaded = load(path_, always ? &held_ : nullptr);
  if (loaded.unchanged || (loaded.file && loaded.dropped.empty())) known_ = now;
  if (loaded.unchanged) {
    if (current) mtime_ = current;
    return;
  }
  if (loaded.file) {
    bool changed;
    {
      std::unique_lock content(content_mutex_);
      changed = !(content_ == *loaded.file);
      content_ = std::move(*loaded.file);
      hold({});
      spare_current_ = false;
    }
    if (loaded.dropped.empty()) {
      set_unreadable(std::nullopt);
    } else {
      // The next write keeps the damaged file aside before it replaces it.
      for (const auto& d : loaded.dropped) {
        const std::string line = ::fmt::format("[tavix] {}\n", dropped_sentence(path_, kWhat, d));
        std::fputs(line.c_str(), stderr);
      }
      set_unreadable(first_dropped(loaded.dropped));
    }
    if (changed || !always) revision_.fetch_add(1);
  } else if (!loaded.file && !loaded.missing) {
    set_unreadable(std::move(loaded.problem));
  }
  if (current) mtime_ = current;
  if (loaded.bytes) held_ = std::move(loaded.bytes);
}

std::vector<std::shared_ptr<const std::string>> SavedStore::fragments_for(const std::vector<SavedQuery>& queries,
                                                                          std::vector<bool>* kept) const {
  const bool cached = fragments_.size() == content_.queries.size();
  if (kept) kept->assign(queries.size(), false);
  // Where a change moved queries: the held ones by id, made on first need.
  std::unordered_map<std::string_view, std::size_t> held_at;
  std::vector<std::shared_ptr<const std::string>> out;
  out.reserve(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const SavedQuery& q = queries[i];
    std::shared_ptr<const std::string> f;
    if (cached) {
      std::size_t at = i;
      if (at >= content_.queries.size() || content_.queries[at].id != q.id) {
        if (held_at.empty())
          for (std::size_t j = 0; j < content_.queries.size(); ++j) held_at.emplace(content_.queries[j].id, j);
        auto it = held_at.find(q.id);
        at = it == held_at.end() ? content_.queries.size() : it->second;
      }
      if (at < content_.queries.size() && content_.queries[at] == q) {
        f = fragments_[at];
        if (kept && at == i) (*kept)[i] = true;
      }
    }
    out.push_back(f ? std::move(f) : std::make_shared<const std::string>(saved_query_fragment(q)));
  }
  return out;
}

void SavedStore::hold(std::vector<std::shared_ptr<const std::string>> fragments) {
  fragments_ = std::move(fragments);
  views_.clear();
  id_hashes_.clear();
  text_.clear();
  offsets_.clear();
  if (fragments_.empty()) return;
  views_.reserve(fragments_.size());
  id_hashes_.reserve(fragments_.size());
  for (const auto& f : fragments_) views_.emplace_back(*f);
  for (const auto& q : content_.queries) id_hashes_.push_back(std::hash<std::string_view>{}(q.id));
}

void SavedStore::splice(std::size_t at, std::string_view now) {
  // The first query's view stands in the file without its separator.
  const std::size_t cut = at == 0 ? kQuerySeparator.size() : 0;
  const std::string_view was = views_[at].substr(cut);
  now.remove_prefix(cut);
  text_.replace(offsets_[at], was.size(), now);
  const auto delta = static_cast<std::ptrdiff_t>(now.size()) - static_cast<std::ptrdiff_t>(was.size());
  for (std::size_t i = at + 1; i < offsets_.size(); ++i) offsets_[i] += static_cast<std::size_t>(delta);
}

Status SavedStore::write_pieces(const FileLock* file_lock, std::span<const std::string_view> pieces,
                                std::optional<std::uint64_t>& count) {
  std::optional<std::string> unreadable;
  {
    std::lock_guard bad(unreadable_mutex_);
    unreadable = unreadable_;
  }
  // Before anything on disk changes: a write that fails halfway still
  // makes the other stores read the file again.
  count = bump_count(file_lock);
  if (unreadable) {
    // What the user may want back is never overwritten.
    auto kept = keep_aside(path_, *unreadable);
    std::error_code ec;
    if (!kept && fs::exists(path_, ec)) return std::move(kept).error();
    set_unreadable(std::nullopt);
  }
  return write_atomic(path_, pieces);
}

void SavedStore::written(const std::optional<std::uint64_t>& count) {
  const auto status = status_of(path_);
  {
    std::lock_guard time(mtime_mutex_);
    mtime_ = mtime_in(status);
    held_.reset();
    known_ = count ? known_of(status, *count) : std::nullopt;
  }
  revision_.fetch_add(1);
}

Status SavedStore::write_cycle(const std::function<Status(SavedFile&)>& change) {
  // Another process may write between a reload and the rename: the file's
  // lock spans the fresh read, the change and the write.
  return with_file_lock(path_, [&](const FileLock* file_lock) -> Status {
    reload(true, file_lock);
    std::unique_lock lock(content_mutex_);
    // Assigned element by element, the spare's strings keep their storage:
    // no allocation for the queries that are as they were.
    if (!spare_current_) spare_ = content_;
    spare_current_ = false;
    SavedFile& copy = spare_;
    copy.version = 1;
    TAVIX_TRY(change(copy));
    std::vector<bool> kept;
    std::vector<std::shared_ptr<const std::string>> fragments = fragments_for(copy.queries, &kept);
    std::vector<std::string_view> texts;
    texts.reserve(fragments.size());
    for (const auto& f : fragments) texts.emplace_back(*f);
    std::string outer;
    const std::vector<std::string_view> pieces = saved_file_pieces(copy.version, texts, copy.folders, outer);
    std::optional<std::uint64_t> count;
    TAVIX_TRY(write_pieces(file_lock, pieces, count));
    std::swap(content_, spare_);  // the old content is the next spare
    hold(std::move(fragments));
    // The spare made equal to the content again: only the queries that are
    // not the held ones at their place are copied.
    spare_.version = content_.version;
    spare_.folders = content_.folders;
    spare_.queries.resize(content_.queries.size());
    for (std::size_t i = 0; i < content_.queries.size(); ++i)
      if (!kept[i]) spare_.queries[i] = content_.queries[i];
    spare_current_ = true;
    lock.unlock();
    written(count);
    return {};
  });
}

Status SavedStore::write_one(std::string_view id, const std::function<Status(std::optional<SavedQuery>&)>& change) {
  return with_file_lock(path_, [&](const FileLock* file_lock) -> Status {
    reload(true, file_lock);
    std::unique_lock lock(content_mutex_);
    std::vector<SavedQuery>& queries = content_.queries;
    if (fragments_.size() != queries.size()) hold(fragments_for(queries));
    // The ids' hashes lie side by side: only a query whose hash matches is read.
    const std::size_t wanted = std::hash<std::string_view>{}(id);
    std::size_t at = 0;
    while (at < queries.size() && (id_hashes_[at] != wanted || queries[at].id != id)) ++at;
    std::optional<SavedQuery> query;
    if (at < queries.size()) query = queries[at];
    TAVIX_TRY(change(query));
    std::shared_ptr<const std::string> fragment;
    if (query) fragment = std::make_shared<const std::string>(saved_query_fragment(*query));
    std::optional<std::uint64_t> count;
    if (!text_.empty() && fragment && at < queries.size()) {
      // In place in the bytes last written: one contiguous write.
      splice(at, *fragment);
      const std::string_view whole = text_;
      if (auto wrote = write_pieces(file_lock, std::span(&whole, 1), count); !wrote.ok()) {
        splice(at, views_[at]);
        return wrote;
      }
    } else {
      // The held views with this query's put in, then joined once written.
      std::optional<std::string_view> was;
      if (fragment && at < queries.size()) {
        was = views_[at];
        views_[at] = *fragment;
      } else if (fragment) {
        views_.emplace_back(*fragment);
      }
      std::string outer;
      const std::vector<std::string_view> pieces = saved_file_pieces(1, views_, content_.folders, outer);
      Status wrote = write_pieces(file_lock, pieces, count);
      text_.clear();
      offsets_.clear();
      if (wrote.ok() && fragment && !views_.empty()) {
        // pieces: the head, "\n    ", one per query, then two more.
        std::size_t size = 0;
        for (const auto p : pieces) size += p.size();
        text_.reserve(size + size / 8);
        offsets_.reserve(views_.size() + views_.size() / 8);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          if (i >= 2 && i < 2 + views_.size()) offsets_.push_back(text_.size());
          text_ += pieces[i];
        }
      }
      if (was)
        views_[at] = *was;
      else if (fragment)
        views_.pop_back();
      if (!wrote.ok()) return wrote;
    }
    content_.version = 1;
    spare_.version = 1;
    if (query) {
      if (at == queries.size()) {
        queries.push_back(std::move(*query));
        fragments_.push_back(nullptr);
        views_.emplace_back();
        id_hashes_.push_back(0);
        if (spare_current_) spare_.queries.push_back(queries.back());
      } else {
        queries[at] = std::move(*query);
        if (spare_current_) spare_.queries[at] = queries[at];
      }
      views_[at] = *fragment;
      fragments_[at] = std::move(fragment);
      id_hashes_[at] = std::hash<std::string_view>{}(queries[at].id);
    }
    lock.unlock();
    written(count);
    return {};
  });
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
