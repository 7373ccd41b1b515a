// SavedStore: opening, change detection, the write cycle, plain reads.

#include "tavix/saved/saved_store.hpp"

#include <algorithm>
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

// Queries per block of held fragments: an edit of one query copies its
// block, a write hands the system one piece per block.
constexpr std::size_t kBlock = 64;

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
      blocks_.clear();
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

std::string_view SavedStore::Block::fragment(std::size_t i) const {
  const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
  return std::string_view(bytes).substr(starts[i], end - starts[i]);
}

std::vector<SavedStore::Block> SavedStore::blocks_of(std::span<const std::string_view> fragments) {
  std::vector<Block> out;
  out.reserve(fragments.size() / kBlock + 2);
  for (std::size_t first = 0; first < fragments.size(); first += kBlock) {
    const auto run = fragments.subspan(first, std::min(kBlock, fragments.size() - first));
    Block& b = out.emplace_back();
    std::size_t size = 0;
    for (const auto f : run) size += f.size();
    b.bytes.reserve(size);
    b.starts.reserve(kBlock);
    for (const auto f : run) {
      b.starts.push_back(b.bytes.size());
      b.bytes += f;
    }
  }
  return out;
}

bool SavedStore::blocks_held() const {
  const std::size_t held = blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + blocks_.back().starts.size();
  return held == content_.queries.size();
}

std::vector<std::string_view> SavedStore::views_of(const std::vector<Block>& blocks) {
  std::vector<std::string_view> out;
  out.reserve(blocks.size() + 1);
  for (const auto& b : blocks) out.emplace_back(b.bytes);
  return out;
}

std::vector<std::string_view> SavedStore::fragments_for(const std::vector<SavedQuery>& queries,
                                                        std::vector<std::string>& made) const {
  const std::vector<SavedQuery>& held = content_.queries;
  const bool cached = blocks_held();
  // Where a change moved queries: the held ones by id, made on first need.
  std::unordered_map<std::string_view, std::size_t> held_at;
  made.assign(queries.size(), {});
  std::vector<std::string_view> out;
  out.reserve(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const SavedQuery& q = queries[i];
    if (cached) {
      std::size_t at = i;
      if (at >= held.size() || held[at].id != q.id) {
        if (held_at.empty())
          for (std::size_t j = 0; j < held.size(); ++j) held_at.emplace(held[j].id, j);
        auto it = held_at.find(q.id);
        at = it == held_at.end() ? held.size() : it->second;
      }
      if (at < held.size() && held[at] == q) {
        out.push_back(blocks_[at / kBlock].fragment(at % kBlock));
        continue;
      }
    }
    made[i] = saved_query_fragment(q);
    out.emplace_back(made[i]);
  }
  return out;
}

Status SavedStore::write_file(const FileLock* file_lock, std::uint32_t version,
                              std::span<const std::string_view> fragments, const std::vector<std::string>& folders,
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
  std::string outer;
  const std::vector<std::string_view> pieces = saved_file_pieces(version, fragments, folders, outer);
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

Status SavedStore::locked_write(
    const std::function<Status(const FileLock*, std::optional<std::uint64_t>& count)>& write) {
  // Another process may write between a reload and the rename: the file's
  // lock spans the fresh read, the change and the write.
  return with_file_lock(path_, [&](const FileLock* file_lock) -> Status {
    reload(true, file_lock);
    std::optional<std::uint64_t> count;
    {
      std::unique_lock lock(content_mutex_);
      TAVIX_TRY(write(file_lock, count));
    }
    written(count);
    return {};
  });
}

Status SavedStore::write_cycle(const std::function<Status(SavedFile&)>& change) {
  return locked_write([&](const FileLock* file_lock, std::optional<std::uint64_t>& count) -> Status {
    SavedFile copy = content_;
    copy.version = 1;
    TAVIX_TRY(change(copy));
    std::vector<std::string> made;
    std::vector<Block> blocks = blocks_of(fragments_for(copy.queries, made));
    TAVIX_TRY(write_file(file_lock, copy.version, views_of(blocks), copy.folders, count));
    content_ = std::move(copy);
    blocks_ = std::move(blocks);
    return {};
  });
}

Status SavedStore::write_one(std::string_view id, const std::function<Status(std::optional<SavedQuery>&)>& change) {
  return locked_write([&](const FileLock* file_lock, std::optional<std::uint64_t>& count) -> Status {
    std::vector<SavedQuery>& queries = content_.queries;
    if (!blocks_held()) {
      std::vector<std::string> made;
      blocks_ = blocks_of(fragments_for(queries, made));
    }
    const auto found = std::find_if(queries.begin(), queries.end(), [&](const SavedQuery& q) { return q.id == id; });
    const auto at = static_cast<std::size_t>(found - queries.begin());
    std::optional<SavedQuery> query;
    if (found != queries.end()) query = *found;
    TAVIX_TRY(change(query));
    std::vector<std::string_view> views = views_of(blocks_);
    if (!query) {
      TAVIX_TRY(write_file(file_lock, 1, views, content_.folders, count));
      content_.version = 1;
      return {};
    }
    // The query's block made again with its fragment in its place, or
    // after the last one; the other blocks are written as they stand.
    const std::string fragment = saved_query_fragment(*query);
    const std::size_t b = at / kBlock;
    const std::size_t i = at % kBlock;
    Block block;
    if (b < blocks_.size()) {
      const Block& was = blocks_[b];
      const std::size_t from = i < was.starts.size() ? was.starts[i] : was.bytes.size();
      const std::size_t to = i < was.starts.size() ? from + was.fragment(i).size() : from;
      block.bytes.reserve(was.bytes.size() - (to - from) + fragment.size());
      block.bytes.append(was.bytes, 0, from);
      block.bytes += fragment;
      block.bytes.append(was.bytes, to);
      block.starts = was.starts;
      if (i == block.starts.size()) block.starts.push_back(from);
      const std::size_t grown = fragment.size() - (to - from);  // modulo 2^64 when it shrank
      for (std::size_t j = i + 1; j < block.starts.size(); ++j) block.starts[j] += grown;
      views[b] = block.bytes;
    } else {
      block.bytes = fragment;
      block.starts.push_back(0);
      views.emplace_back(block.bytes);
    }
    TAVIX_TRY(write_file(file_lock, 1, views, content_.folders, count));
    content_.version = 1;
    if (at < queries.size())
      queries[at] = std::move(*query);
    else
      queries.push_back(std::move(*query));
    if (b < blocks_.size())
      blocks_[b] = std::move(block);
    else
      blocks_.push_back(std::move(block));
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
