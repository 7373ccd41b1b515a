#pragma once
// The read-modify-write of a file that a store keeps in memory and writes
// whole: under the file's lock, what another process wrote since this one
// last read it is merged with this process's change before the write.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tavix/json/value.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/saved/write_atomic.hpp"

namespace tavix_core::saved {

/// Makes the bytes to write from the file's text as it is on disk now: none
/// when it is missing or cannot be read (read_data_file refused it).
using MergeFn = std::function<Result<std::string>(const std::optional<std::string>& on_disk)>;

/// Under with_file_lock(path): reads the file again, writes with
/// write_atomic what `merge` makes of it. Fails with `merge`'s error or the
/// write's. Blocks while another holder has the lock; any thread.
Status write_merged(const std::filesystem::path& path, const MergeFn& merge, unsigned mode = 0600,
                    Folders folders = Folders::Create);

/// What tells one version of a file from the next: its identity, size and
/// times. Every write_atomic makes a new file, so a rename by another writer
/// changes it. Plain value.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// The stamp of the file at `path`; none when it has no status.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

/// Makes the bytes to write from the file's text on disk (none: missing or
/// unreadable), or none to write the caller's own bytes as they are.
using MergeOrMineFn = std::function<Result<std::optional<std::string>>(const std::optional<std::string>& on_disk)>;

/// write_merged that skips the read while the file is as this process last
/// wrote it: when its stamp under the lock is `seen`, `mine` (pieces written
/// one after another, with one writev) is written. Otherwise `merge` gets
/// the file as it is now, and `mine` is written when it gives none.
/// Afterwards `seen` is the written file's stamp, or none when the write
/// failed.
Status write_merged(const std::filesystem::path& path, std::span<const std::string_view> mine,
                    const MergeOrMineFn& merge, std::optional<FileStamp>& seen, unsigned mode = 0600,
                    Folders folders = Folders::Create);

/// A three-way merge of JSON values. Where `base`, `mine` and `theirs` are
/// all objects, the merge goes key by key (again for values that are
/// objects): a key this process added or changed since `base` takes mine, a
/// key it removed goes unless `theirs` changed it, every other key keeps
/// theirs; theirs' key order, then mine's new keys. Any other value is
/// `mine` when it differs from `base`, else `theirs`. Pure.
json::Value merge_json(const json::Value& base, const json::Value& mine, const json::Value& theirs);

/// Notes `text` as what this process holds of the JSON document at `path`
/// (the store's own text of what it read, or of its defaults when it read
/// nothing): the base of the next write_json_merged. Any thread.
void note_seen(const std::filesystem::path& path, std::string text);

/// Turns a merged document (compact JSON) into the store's own text, none
/// when the store cannot read it.
using RereadFn = std::function<std::optional<std::string>(std::string_view json_text)>;

/// write_merged for a store held as one JSON document: the text on disk is
/// merged with merge_json(the noted base, mine, on disk) and passed through
/// `reread` (the store's reader and writer, so the file keeps its layout).
/// `mine` is written as it is when no base was noted, the file is missing or
/// is not JSON, or `reread` refuses the merge. Notes `mine` as the new base
/// once written, so a change another process made stays theirs at the next
/// write too. Fails as write_merged does.
Status write_json_merged(const std::filesystem::path& path, std::string_view mine, const RereadFn& reread,
                         unsigned mode = 0600, Folders folders = Folders::Create);

}  // namespace tavix_core::saved
