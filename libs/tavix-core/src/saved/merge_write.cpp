/*
 * Writes files that another process may have changed since they were read, doing the read, merge
 * and write under the file's lock. One path compares the file's stamp with the one from the last
 * write and merges only when they differ. The JSON path merges three ways, with the text last
 * noted for that file as the base. Those texts sit in a process-wide map behind their own mutex;
 * without a note from note_seen(), write_json_merged() has no base and writes its own text as it
 * is.
 */
#include "tavix/saved/merge_write.hpp"

#include <ctime>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>

#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/lib/error_convert.hpp"
#include "tavix/platform/os.hpp"
#include "tavix/saved/file_lock.hpp"
#include "tavix/saved/read_file.hpp"

namespace tavix_core::saved {

namespace fs = std::filesystem;

namespace {

struct Seen {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> texts;
};

Seen& seen() {
  static Seen s;
  return s;
}

// Purely lexical: "a/./b" and "a/b" share a key, but a symbolic link and its target don't.
std::string key_of(const fs::path& path) { return path.lexically_normal().native(); }

std::optional<std::string> seen_text(const fs::path& path) {
  std::lock_guard lock(seen().mutex);
  auto it = seen().texts.find(key_of(path));
  if (it == seen().texts.end()) return std::nullopt;
  return it->second;
}

bool same(const json::Value* a, const json::Value* b) { return a == b || (a && b && *a == *b); }

// One member (null: absent) merged; none when it goes.
std::optional<json::Value> merge_member(const json::Value* base, const json::Value* mine, const json::Value* theirs) {
  // Unchanged on this side, so the other side's state wins, a removal included.
  if (same(mine, base)) return theirs ? std::optional<json::Value>(*theirs) : std::nullopt;
  // Removed here: a change the other side made since is kept.
  if (!mine) return same(theirs, base) || !theirs ? std::nullopt : std::optional<json::Value>(*theirs);
  // Changed here: unless all three are objects, this side's value is taken whole, arrays included.
  // With base {"a":1,"b":2}, mine {"a":5,"b":2} and theirs {"a":1,"b":3}, the result is
  // {"a":5,"b":3}.
  if (!base || !theirs || !base->is_object() || !mine->is_object() || !theirs->is_object()) return *mine;
  const json::Object& b = base->as_object();
  const json::Object& m = mine->as_object();
  const json::Object& t = theirs->as_object();
  json::Object out;
  for (const auto& [key, value] : t)
    if (auto v = merge_member(b.find(key), m.find(key), &value)) out.add(key, std::move(*v));
  // These keys are missing on the other side: one it removed stays only if it was changed here,
  // and a new one is added.
  for (const auto& [key, value] : m)
    if (!t.find(key))
      if (auto v = merge_member(b.find(key), &value, nullptr)) out.add(key, std::move(*v));
  return json::Value(std::move(out));
}

}  // namespace

Status write_merged(const fs::path& path, const MergeFn& merge, unsigned mode, Folders folders) {
  return with_file_lock(path, [&]() -> Status {
    FileText on_disk = read_data_file(path);
    TAVIX_TRY_ASSIGN(bytes, merge(on_disk.text));
    return write_atomic(path, bytes, mode, folders);
  });
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto ns = [](const std::timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size), ns(platform::modified_time(st)),
                   ns(platform::changed_time(st))};
}

Status write_merged(const fs::path& path, std::span<const std::string_view> mine, const MergeOrMineFn& merge,
                    std::optional<FileStamp>& seen, unsigned mode, Folders folders) {
  return with_file_lock(path, [&]() -> Status {
    // An empty `seen` or a missing file never matches, so both take the merge path.
    const bool as_seen = seen && file_stamp(path) == seen;
    // Cleared before anything can fail, so that a failed write leaves no stamp and the next call
    // reads the file again.
    seen.reset();
    if (as_seen) {
      TAVIX_TRY(write_atomic(path, mine, mode, folders));
    } else {
      TAVIX_TRY_ASSIGN(merged, merge(read_data_file(path).text));
      if (merged)
        TAVIX_TRY(write_atomic(path, *merged, mode, folders));
      else
        TAVIX_TRY(write_atomic(path, mine, mode, folders));
    }
    // Taken before the lock is let go, so that another locking writer can't get in between the
    // write and its stamp.
    seen = file_stamp(path);
    return {};
  });
}

json::Value merge_json(const json::Value& base, const json::Value& mine, const json::Value& theirs) {
  return merge_member(&base, &mine, &theirs).value_or(json::Value());
}

void note_seen(const fs::path& path, std::string text) {
  std::lock_guard lock(seen().mutex);
  seen().texts.insert_or_assign(key_of(path), std::move(text));
}

Status write_json_merged(const fs::path& path, std::string_view mine, const RereadFn& reread, unsigned mode,
                         Folders folders) {
  const auto merge = [&](const std::optional<std::string>& on_disk) -> Result<std::string> {
    const std::optional<std::string> base = seen_text(path);
    // No merge is needed without a base or a file, when the disk still holds the base, or when it
    // already holds `mine`.
    if (!base || !on_disk || *on_disk == *base || *on_disk == mine) return std::string(mine);
    auto theirs = json::parse(*on_disk);
    auto base_value = json::parse(*base);
    auto mine_value = json::parse(mine);
    if (!theirs || !base_value || !mine_value) return std::string(mine);
    const json::Value merged = merge_json(*base_value, *mine_value, *theirs);
    if (merged == *mine_value) return std::string(mine);
    return reread(json::to_compact(merged)).value_or(std::string(mine));
  };
  TAVIX_TRY(write_merged(path, merge, mode, folders));
  // Notes `mine`, not the merged text: a member the other side added is then still missing from
  // the base, so the next merge keeps it instead of taking its absence here for a removal.
  note_seen(path, std::string(mine));
  return {};
}

}  // namespace tavix_core::saved
