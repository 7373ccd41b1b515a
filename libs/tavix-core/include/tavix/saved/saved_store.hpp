#pragma once
// The saved-query store: saved_queries.json held in memory, reloaded when
// another process changed the file, rewritten whole after every change.

#include <sys/stat.h>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavix/lib/error.hpp"
#include "tavix/saved/saved_query.hpp"

namespace tavix_core::saved {

class FileLock;

/// A name that no query of `queries` in exactly `folder` has, ignoring case:
/// `wanted` trimmed, else "{wanted} {n}" for the first free n from 2
/// ("Report 2" gives "Report 2 2"). The query whose id is `except` is left
/// out. Keeps the case of `wanted`. Pure.
std::string unique_name(const std::vector<SavedQuery>& queries, std::string_view wanted, std::string_view folder,
                        const std::optional<std::string>& except);

/// The saved queries and listed folders of one file. Always used through a
/// shared handle (`SHARED`, or `open_at` in tests). Every changing operation
/// copies the content, changes the copy, writes the whole file through
/// `write_atomic` and only then swaps the copy in, under the exclusive lock
/// and the file's lock against other processes (re-reading the file under
/// it first), and adds one to `revision` (also when nothing changed). Any thread; the
/// views call it on the UI thread, and the writes block on the disk.
class SavedStore {
 public:
  /// The store of `path`: its content when the file reads and parses, else
  /// empty (version 0). Queries that cannot be read are left out: the file
  /// is kept aside and rewritten with the others at once, each one left out
  /// said on standard error. Removes temporaries of killed writers. Never
  /// fails.
  static std::shared_ptr<SavedStore> open_at(const std::filesystem::path& path);

  SavedStore(const SavedStore&) = delete;
  SavedStore& operator=(const SavedStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Reloads the file when its modification time (seconds and nanoseconds)
  /// differs from the one last seen; a file that fails to read or parse is
  /// tried once per change and the content in memory stays. One stat call
  /// when nothing changed. Never fails.
  void sync();

  /// 1 at open, +1 per successful write or reload (acquire load).
  std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

  /// After `sync`: a copy of the first query with this id.
  std::optional<SavedQuery> get(std::string_view id);
  /// After `sync`: copies of all queries in stored order.
  std::vector<SavedQuery> list();
  /// The content as held now (no sync).
  SavedFile content() const;

  // The folder tree.

  /// `unique_name` over the current queries; no sync, `folder` taken as given.
  std::string unique_name(std::string_view wanted, std::string_view folder,
                          const std::optional<std::string>& except) const;
  /// After `sync`: every folder of the tree (listed ones normalised, the
  /// queries' folders, and all their ancestors), each once, sorted by their
  /// case-folded text (paths equal up to case in byte order).
  std::vector<std::string> folders();
  /// The folders of `folders()` whose parent is exactly `folder`.
  std::vector<std::string> children(std::string_view folder);
  /// Queries in or below `folder` ("" counts all) that the connection sees
  /// (its own and those without a connection; every query for none). No sync.
  std::uint64_t count_in(std::string_view folder, const std::optional<std::string>& connection_id) const;
  /// Lists the normalised path (once); "Folder name is empty." for a blank one.
  Result<std::string> create_folder(std::string_view path);
  /// Renames or moves a folder with everything below it, merging into what
  /// exists; nothing happens when both are the same. "Folder name is empty.",
  /// "A folder can't be moved inside itself.".
  Status move_folder(std::string_view from, std::string_view to);
  /// Removes a folder: its queries and subfolders move up one level, or are
  /// deleted with it when `delete_queries`. Returns how many queries were in
  /// or below it. "The top level can't be deleted." for a blank path.
  Result<std::uint64_t> delete_folder(std::string_view folder, bool delete_queries);

  // Single queries.

  /// Stores the query (replacing the one with its id in place, keeping that
  /// one's `created`, else appending it): folder normalised, name trimmed
  /// (blank: the first 40 characters of the first line, else "Untitled
  /// query"), tags trimmed with blank ones dropped, `updated` now. Returns it
  /// as stored.
  Result<SavedQuery> upsert(SavedQuery query);
  /// "A saved query needs a name." for a blank name, "Saved query not found.".
  Status rename(std::string_view id, std::string_view name);
  /// Removes every query with this id; an unknown id still writes.
  Status remove(std::string_view id);
  /// Appends a copy named "{name} copy" (made unique in its folder) with a
  /// fresh id and stamps, never run, not a favourite. "Saved query not found.".
  Result<SavedQuery> duplicate(std::string_view id);
  /// Moves the queries to the normalised folder, stamping `updated` of each
  /// one that moved; returns how many moved.
  Result<std::uint64_t> move_to(const std::vector<std::string>& ids, std::string_view folder);
  Status set_favorite(std::string_view id, bool favorite);
  /// `last_run` now and `run_count` + 1; `updated` stays.
  Status mark_run(std::string_view id);
  /// After `sync`: copies of the queries the connection sees that match the
  /// text, sorted stably by case-folded folder, then case-folded name.
  std::vector<SavedQuery> search(const std::optional<std::string>& connection_id, std::string_view text);

  // Export files.

  /// The bytes of an export file (version 1, laid out as the store's file):
  /// every query and the folder list without `ids`; else the queries whose id
  /// is listed, in stored order, each once, and no folders. No sync; empty
  /// bytes only should writing fail.
  std::string export_bundle(const std::optional<std::vector<std::string>>& ids) const;
  /// Merges an export file: queries equal to one held (normalised folder,
  /// name and SQL) are skipped, the others appended with a fresh id when
  /// theirs is empty or taken and a name made unique in their folder; listed
  /// folders are added once. Returns how many queries were added. "Not a
  /// saved-queries file: {what} at line L column C" leaves the store alone.
  Result<std::uint64_t> import_bundle(std::string_view text);

 private:
  explicit SavedStore(std::filesystem::path path) : path_(std::move(path)) {}

  /// The write cycle, under the file's lock (with_file_lock): a fresh read
  /// of the file (skipped while the lock file's count and the file's status
  /// are as this store last knew them), copy under the exclusive lock,
  /// version 1, `change`, serialise, keep an unreadable file aside,
  /// write_atomic, take the copy in, record the new time, revision + 1. A
  /// failed `change` or write leaves content, time and revision as they were.
  Status write_cycle(const std::function<Status(SavedFile&)>& change);

  /// write_cycle for one query: `change` gets a copy of the first query with
  /// `id` (none when no query has it) and leaves in it the query to store in
  /// its place, or to append; none leaves the queries as they were. Only
  /// that query is copied and serialised again, and only its block made
  /// anew.
  Status write_one(std::string_view id, const std::function<Status(std::optional<SavedQuery>&)>& change);

  /// What both cycles share: under the file's lock the fresh read, then
  /// `write` under the exclusive lock (it writes through write_file and
  /// takes in the new content once written), then the new time and status
  /// and revision + 1 when it succeeded.
  Status locked_write(const std::function<Status(const FileLock*, std::optional<std::uint64_t>& count)>& write);

  /// Writes the file of `version`, the queries' fragments (or runs of them)
  /// and `folders` with writev, keeping an unreadable file aside first;
  /// `count` gets the lock file's count of this write.
  Status write_file(const FileLock* file_lock, std::uint32_t version, std::span<const std::string_view> fragments,
                    const std::vector<std::string>& folders, std::optional<std::uint64_t>& count);
  /// After a write: the file's new time and status, revision + 1.
  void written(const std::optional<std::uint64_t>& count);

  // The file's text of a run of consecutive queries: their fragments
  // (saved_query_fragment) joined, and where each one begins.
  struct Block {
    std::string bytes;
    std::vector<std::size_t> starts;
    std::string_view fragment(std::size_t i) const;
  };
  /// The fragments in blocks of a fixed count, the last one maybe shorter.
  static std::vector<Block> blocks_of(std::span<const std::string_view> fragments);
  /// The fragment of each query of `queries`: the held one where the query
  /// is as held, else made into `made`. Under content_mutex_.
  std::vector<std::string_view> fragments_for(const std::vector<SavedQuery>& queries,
                                              std::vector<std::string>& made) const;
  /// A view of each block's bytes, with room for one more.
  static std::vector<std::string_view> views_of(const std::vector<Block>& blocks);

  void set_unreadable(std::optional<std::string> reason);
  /// sync's reload; `always` reloads whatever the time (the write cycle's
  /// fresh read under the file's lock, `lock`, null when not had) and counts
  /// a revision only for a changed content.
  void reload(bool always, const FileLock* lock = nullptr);

  const std::filesystem::path path_;

  mutable std::shared_mutex content_mutex_;
  SavedFile content_;
  // The fragments of content_'s queries as last written, in blocks; none
  // after a read, until the next write makes them. Under content_mutex_.
  std::vector<Block> blocks_;
  /// Whether blocks_ hold every query of content_.
  bool blocks_held() const;

  std::atomic<std::uint64_t> revision_{1};

  std::mutex mtime_mutex_;
  std::optional<std::timespec> mtime_;
  // The bytes last read, none after a write (the file then holds each
  // query's id, and reads back as the content). Under mtime_mutex_.
  std::optional<std::string> held_;

  // The file as the content holds it, seen under the file's lock: the lock
  // file's count (every writer bumps it) and the file's status then. Under
  // mtime_mutex_.
  struct Known {
    std::uint64_t count = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const Known&) const = default;
  };
  std::optional<Known> known_;
  /// The file's status `st` with `count`; none without one.
  static std::optional<Known> known_of(const std::optional<struct stat>& st, std::uint64_t count);

  // Why the file on disk could not be read, while that is so: the next write
  // keeps it aside first. Its own mutex, never held with the others.
  std::mutex unreadable_mutex_;
  std::optional<std::string> unreadable_;
};

/// The process-wide store of "saved_queries.json" in the data folder, opened
/// by its first use and shared until the process ends.
class SharedStore {
 public:
  std::shared_ptr<SavedStore> get() const;
  SavedStore* operator->() const { return get().get(); }
};

inline constexpr SharedStore SHARED{};

}  // namespace tavix_core::saved
